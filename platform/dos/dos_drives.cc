// The machine in use and its drive map: the session state (current drive and
// directories, verify), the drives made for the machine's folders and disk images, DOS's
// question for a floppy drive without a disk, and a call's path resolved to its drive.

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bios/keyboard.h"
#include "dos/dos_path.h"
#include "dos/drive.h"
#include "dos/file_services.h"
#include "dosrules/names.h"
#include "host/host_drive.h"
#include "host/image_drive.h"
#include "host/machine.h"
#include "host/session.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace dos {

namespace file_services {

namespace {

CriticalErrorMode critical_mode = CriticalErrorMode::ask;
CriticalAbortHandler abort_handler = nullptr;

std::filesystem::path machine_path() {
  std::lock_guard<std::mutex> g(machine_lock);
  return machine_held().folder;
}

// The disk in a folder, or in an image file (DISK3.img: its own boot sector gives its
// format). A drive made here lives as long as its machine is in use.
Drive* drive_held(Machine& m, const std::string& root, std::optional<FloppyGeometry> g) {
  bool image = root.size() > 4 && root.compare(root.size() - 4, 4, ".img") == 0;
  std::string key = root + (g && !image ? "|" + std::to_string(g->total_clusters) : std::string());
  auto& slot = m.drives[key];
  if (!slot && image) slot = std::make_unique<ImageDrive>(root);
  if (!slot) slot = std::make_unique<HostDrive>(root, g);
  return slot.get();
}

Drive* hard_disk() {
  std::lock_guard<std::mutex> lock(machine_lock);
  Machine& m = machine_held();
  if (m.drive_c == nullptr) m.drive_c = drive_held(m, (m.folder / "C").string(), std::nullopt);
  return m.drive_c;
}

// DOS's own question for a drive without a disk. Gives true to try again.
bool ask_not_ready(int drive) {
  std::string question =
      std::string("\r\nNot ready reading drive ") + drive_letter(drive) + "\r\nAbort, Retry, Fail?";
  for (;;) {
    bios::write_tty(question);
    uint8_t key = read_key_raw();
    if (key == 0) {
      read_key_raw();  // an extended key: no answer
      continue;
    }
    uint8_t upper = dos_upper(key);
    if (upper == 'A' || upper == 'R' || upper == 'F' || key == 3) {
      bios::write_tty(std::string(1, key == 3 ? '^' : static_cast<char>(key)) +
                      (key == 3 ? "C\r\n" : "\r\n"));
    }
    if (upper == 'A' || key == 3) {
      if (abort_handler != nullptr) abort_handler();
      state().termination_type = 2;
      dos::exit(0);
    }
    if (upper == 'R') return true;
    if (upper == 'F') return false;
  }
}

}  // namespace

SessionState& state() {
  SessionState& s = session();
  if (s.magic != session_magic) {
    // No session yet: drive C: in its root, as a PC boots.
    s.magic = session_magic;
    s.version = session_version;
    s.current_drive = drive_c;
    for (auto& dir : s.current_dir) {
      dir[0] = '\\';
      dir[1] = 0;
    }
  }
  return s;
}

std::string current_dir_of(int drive) {
  const char* d = state().current_dir[drive];
  std::string dir(d, strnlen(d, max_path));
  return dir.empty() || dir[0] != '\\' ? std::string("\\") : dir;
}

// Never destroyed: a program's end does not wait for its drives' indexes of thousands of
// names to be taken apart, and nothing that runs at its end finds them gone.
Machine& the_machine = *new Machine;
std::mutex machine_lock;

// The machine in use, with machine_lock held by the caller.
Machine& machine_held() {
  Machine& m = the_machine;
  // Every DOS call that names a path comes here: the folder's name is made again only
  // when what it is made from changed.
  std::string source = machine_folder_source();
  if (source == m.source && !m.folder.empty()) return m;
  m.source = std::move(source);
  auto folder = machine_folder();
  if (m.folder != folder) {
    // Another machine (tests switch): drives and handle records start over.
    m.drive_c = nullptr;
    m.drives.clear();
    forget_handles();
    m.folder = folder;
    std::error_code ec;
    auto canon = std::filesystem::weakly_canonical(m.folder, ec);
    m.real_folder = ec ? m.folder.string() : canon.string();
  }
  return m;
}

Drive* drive_at(const std::string& root, std::optional<FloppyGeometry> g) {
  std::lock_guard<std::mutex> lock(machine_lock);
  return drive_held(machine_held(), root, g);
}

// The drive to work on, with its disk; a floppy drive without one meets the
// critical error (asked or failed). Every call that names a path or a drive reaches its
// drive here, so the bytes write-behind gathered go to the host first: whatever the call
// does by name (open, create, search, rename, remove, attributes, stamps, directories,
// free space, the host file behind a DOS path) sees every byte written so far.
Result<Drive*> mount(int drive) {
  settle_files();
  if (!drive_exists(drive)) return Error::invalid_drive;
  if (drive == drive_c) return hard_disk();
  const auto folder = machine_path();
  for (;;) {
    auto disk = inserted_disk(drive);
    if (disk && !disk->folder.empty()) {
      auto root = folder / std::string(1, drive_letter(drive)) / disk->folder;
      return drive_at(root.string(), geometry(disk->format));
    }
    if (critical_mode == CriticalErrorMode::fail || !ask_not_ready(drive)) return Error::not_ready;
  }
}

Result<Target> target(std::string_view path, bool wildcards) {
  auto p = resolve_path(path, current_drive(), current_dir_of, wildcards, max_drives);
  if (!p) return p.error();
  auto d = mount(p->drive);
  if (!d) return d.error();
  return Target{*d, std::move(*p)};
}

}  // namespace file_services

using namespace file_services;

// ---------------------------------------------------------------- drives and directories

int current_drive() {
  return state().current_drive;
}

bool drive_exists(int drive) {
  return drive >= 0 && drive < max_drives;
}

Error set_current_drive(int drive) {
  if (!drive_exists(drive)) return Error::invalid_drive;
  state().current_drive = static_cast<uint8_t>(drive);
  return Error::none;
}

void set_critical_error_mode(CriticalErrorMode mode) {
  critical_mode = mode;
}
CriticalErrorMode critical_error_mode() {
  return critical_mode;
}

void set_critical_abort_handler(CriticalAbortHandler handler) {
  abort_handler = handler;
}

namespace detail {

bool on_image_disk(std::string_view path) {
  auto t = target(path);
  return t && dynamic_cast<ImageDrive*>(t->drive) != nullptr;
}

}  // namespace detail

}  // namespace dos
