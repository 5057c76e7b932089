// The machine folder: drives, floppy disk sets, settings, and a fresh machine's files.
#include "host/machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "dos/dos_path.h"
#include "dosrules/names.h"
#include "host/dosbox.h"
#include "host/fat_volume.h"
#include "host/host_drive.h"
#include "host/host_programs.h"
#include "host/session.h"

namespace fs = std::filesystem;

namespace dos {

namespace {

fs::path& machine_override() {
  static fs::path p;
  return p;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes a small file in one step, so a reader never sees half of it.
bool write_text(const fs::path& file, std::string_view text) {
  fs::path tmp = file;
  tmp += ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, file, ec);
  return !ec;
}

// A small settings file as it is now. Every file service asks for the disk in a
// floppy drive, on any thread, so the text is kept while the file is unchanged: the
// same inode, time and size (settings are written whole and renamed into place). The
// host's file times are coarse, so a file changed within a second of being read is
// read again the next time too.
std::string settings_text(const fs::path& file) {
  struct Seen {
    ino_t inode = 0;
    struct timespec time {};
    off_t size = -1;
    bool settled = false;  // read more than a second after it was written
    std::string text;
  };
  static std::mutex lock;
  static std::map<std::string, Seen> seen;
  struct stat st {};
  bool exists = ::stat(file.c_str(), &st) == 0;
  std::lock_guard<std::mutex> hold(lock);
  Seen& s = seen[file.string()];
  if (!exists) {
    s = Seen{};
    return {};
  }
  if (!s.settled || s.size != st.st_size || s.inode != st.st_ino ||
      s.time.tv_sec != st.st_mtim.tv_sec || s.time.tv_nsec != st.st_mtim.tv_nsec) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    s.text = read_text(file);
    s.inode = st.st_ino;
    s.time = st.st_mtim;
    s.size = st.st_size;
    s.settled = now.tv_sec > st.st_mtim.tv_sec + 1;
  }
  return s.text;
}

std::string setting_in(const std::string& text, std::string_view key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string k = line.substr(0, eq);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    if (k != key) continue;
    std::string v = line.substr(eq + 1);
    while (!v.empty() && v.front() == ' ') v.erase(0, 1);
    return v;
  }
  return {};
}

fs::path drive_folder(int drive) {
  return machine_folder() / std::string(1, drive_letter(drive));
}

// A disk of a set is a folder DISK1, DISK2, ... or an image file DISK1.img, DISK2.img,
// ...: their number orders them.
bool disk_name(const std::string& n) {
  std::string base = n;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".img") == 0)
    base.resize(base.size() - 4);
  return base.size() > 4 && base.compare(0, 4, "DISK") == 0 &&
         base.find_first_not_of("0123456789", 4) == std::string::npos;
}

bool image_name(const std::string& n) {
  return n.size() > 4 && n.compare(n.size() - 4, 4, ".img") == 0;
}

int disk_number(const std::string& n) {
  return std::atoi(n.c_str() + 4);
}

// A new image file holding an empty disk of `format`, as FORMAT leaves it.
Result<void, std::string> make_empty_image(const fs::path& path, FloppyFormat format) {
  std::string why;
  if (!make_image_file(path.string(), FatVolume::image_bytes(format), &why))
    return "cannot make " + path.string() + ": " + why;
  auto image = open_image_file(path.string(), &why, ImageHold::exclusive);
  if (!image) return "cannot open " + path.string() + ": " + why;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  auto made =
      FatVolume::format(*image, format, "", uint32_t(ns ^ (ns >> 32)), DateTime::from_utc_ns(ns));
  if (!made) {
    std::error_code ec;
    fs::remove(path, ec);
    return made;
  }
  return {};
}

std::vector<std::string> disk_folders(const fs::path& folder) {
  std::vector<std::string> disks;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec)) {
    std::string n = e.path().filename().string();
    if (!disk_name(n) || !(image_name(n) ? e.is_regular_file() : e.is_directory())) continue;
    // One disk to a number: the folder wins over an image of the same number.
    bool taken = false;
    for (auto& d : disks) taken = taken || disk_number(d) == disk_number(n);
    if (taken && image_name(n)) continue;
    if (taken)
      std::erase_if(disks, [&](const std::string& d) { return disk_number(d) == disk_number(n); });
    disks.push_back(n);
  }
  std::sort(disks.begin(), disks.end(), [](const std::string& a, const std::string& b) {
    return disk_number(a) < disk_number(b);
  });
  return disks;
}

bool disk_is_empty(const fs::path& disk) {
  std::error_code ec;
  if (image_name(disk.filename().string())) {
    std::string why;
    auto image = open_image_file(disk.string(), &why, ImageHold::shared);
    if (!image) return !fs::exists(disk, ec);
    auto v = FatVolume::open(*image);
    if (!v) return false;  // a damaged disk is no empty one
    auto root = (*v)->list({});
    return root && root->empty();
  }
  for (auto& e : fs::directory_iterator(disk, ec)) {
    std::string n = e.path().filename().string();
    if (n.rfind(".hvdos-", 0) != 0) return false;
  }
  return true;
}

std::string stub_text(const std::string& libexec_name) {
  return std::string("#!/bin/sh\n# A program of our PC: starts the package's ") + libexec_name +
         ".\nexec \"${HVDOS_LIBEXEC:?started outside our PC}/" + libexec_name + "\" \"$@\"\n";
}
constexpr std::string_view stub_mark = "#!/bin/sh\n# A program of our PC:";

Result<void, std::string> write_dos_file(HostDrive& c, const DrivePath& path,
                                         std::string_view text) {
  // The directories on the way, as DOS would have made them.
  for (size_t depth = 1; depth < path.size(); ++depth) {
    DrivePath dir(path.begin(), path.begin() + static_cast<long>(depth));
    if (!c.stat(dir))
      if (Error e = c.make_directory(dir); e != Error::none)
        return "cannot make C:" + join_directory(dir) + ": " + error_text(e);
  }
  auto fd = c.create(path, 0, false);
  if (!fd)
    return std::string("cannot create C:") + join_directory(path) + ": " + error_text(fd.error());
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(*fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(*fd);
  if (done != text.size()) return "cannot write C:" + join_directory(path);
  return {};
}

constexpr std::string_view host_programs_head =
    "# The host programs of this machine: the program files on its drives that run as\n"
    "# host programs, one a line, the DOS path = the host program it starts. A bare name\n"
    "# is a program of the package (its libexec folder), else give an absolute host path:\n"
    "#   C:\\TOOLS\\MYTOOL.EXE = /home/me/bin/mytool\n"
    "# Every other host program file (\"#!\" or ELF) on a drive is refused when started.\n";

// The package's program files listed in the machine's host programs, other lines kept.
Result<void, std::string> list_machine_programs(const fs::path& folder, const MachineImage& image) {
  fs::path file = folder / "host-programs.cfg";
  std::error_code ec;
  bool exists = fs::exists(file, ec);
  std::string old = exists ? read_text(file) : std::string(host_programs_head);
  std::string text = list_host_programs(old, image.programs());
  if (text == old && exists) return {};
  if (!write_text(file, text)) return "cannot write " + file.string();
  return {};
}

DrivePath dos_path_components(std::string_view dos_path) {
  return split_directory(dos_path.substr(2));  // after "C:"
}

// The entries of `image` that lie in one of its application directories.
bool in_application(const MachineImage& image, const std::string& dos_path) {
  for (const auto& e : image.entries)
    if (e.kind == ImageEntry::Kind::application && dos_path.size() > e.dos_path.size() &&
        dos_path.compare(0, e.dos_path.size() + 1, e.dos_path + "\\") == 0)
      return true;
  return false;
}

Result<void, std::string> write_program(HostDrive& c, const DrivePath& path,
                                        std::string_view text) {
  if (auto r = write_dos_file(c, path, text); !r) return r;
  if (auto h = c.host_path(path)) ::chmod(h->c_str(), 0755);
  return {};
}

// A fresh machine's drive C:, entry by entry.
Result<void, std::string> make_fresh_drive(HostDrive& c, const MachineImage& image) {
  for (const auto& e : image.entries) {
    DrivePath path = dos_path_components(e.dos_path);
    switch (e.kind) {
      case ImageEntry::Kind::program:
        if (auto r = write_program(c, path, stub_text(e.program)); !r) return r;
        break;
      case ImageEntry::Kind::file:
        if (auto r = write_dos_file(c, path, e.bytes); !r) return r;
        break;
      case ImageEntry::Kind::directory:
      case ImageEntry::Kind::application:
        if (c.stat(path)) break;
        if (Error err = c.make_directory(path); err != Error::none)
          return "cannot make " + e.dos_path + ": " + error_text(err);
        break;
    }
  }
  return {};
}

// An existing machine: our own stubs brought up to date, a program missing from a
// directory that is there put back (a program the package has gained); a file the
// user put in a program's place stays, and so do applications zipped away.
Result<void, std::string> refresh_programs(HostDrive& c, const MachineImage& image) {
  std::error_code ec;
  for (const auto& e : image.entries) {
    if (e.kind != ImageEntry::Kind::program) continue;
    DrivePath path = dos_path_components(e.dos_path);
    std::string text = stub_text(e.program);
    auto host = c.host_path(path);
    if (host && fs::exists(*host, ec)) {
      std::string old = read_text(*host);
      if (old.compare(0, stub_mark.size(), stub_mark) != 0 || old == text) continue;
    } else {
      if (in_application(image, e.dos_path)) continue;
      DrivePath dir(path.begin(), path.end() - 1);
      if (!dir.empty() && !c.stat(dir)) continue;
    }
    if (auto r = write_program(c, path, text); !r) return r;
  }
  return {};
}

}  // namespace

FloppyGeometry geometry(FloppyFormat f) {
  switch (f) {
    case FloppyFormat::k360:
      return {512, 2, 354, 112};
    case FloppyFormat::k720:
      return {512, 2, 713, 112};
    case FloppyFormat::m1_2:
      return {512, 1, 2371, 224};
    case FloppyFormat::m1_44:
      break;
  }
  return {512, 1, 2847, 224};
}

std::optional<FloppyFormat> parse_floppy_format(std::string_view text) {
  std::string t = dos_upper(text);
  if (t == "360K" || t == "360") return FloppyFormat::k360;
  if (t == "720K" || t == "720") return FloppyFormat::k720;
  if (t == "1.2M" || t == "1200K" || t == "1.2") return FloppyFormat::m1_2;
  if (t == "1.44M" || t == "1440K" || t == "1.44") return FloppyFormat::m1_44;
  return std::nullopt;
}

const char* floppy_format_name(FloppyFormat f) {
  switch (f) {
    case FloppyFormat::k360:
      return "360K";
    case FloppyFormat::k720:
      return "720K";
    case FloppyFormat::m1_2:
      return "1.2M";
    case FloppyFormat::m1_44:
      break;
  }
  return "1.44M";
}

fs::path machine_folder() {
  if (!machine_override().empty()) return machine_override();
  if (const char* m = std::getenv("HVDOS_MACHINE"); m && *m) return m;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
    return fs::path(x) / "hvdos" / "machine";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "hvdos" / "machine";
}

std::string machine_folder_source() {
  std::string source = machine_override().native();
  for (const char* name : {"HVDOS_MACHINE", "XDG_DATA_HOME", "HOME"}) {
    source += '\0';
    if (const char* v = std::getenv(name)) source += v;
  }
  return source;
}

void use_machine(const fs::path& folder) {
  machine_override() = folder;
}

std::string machine_setting(std::string_view key) {
  return setting_in(settings_text(machine_folder() / "machine.cfg"), key);
}

fs::path libexec_folder() {
  if (const char* l = std::getenv("HVDOS_LIBEXEC"); l && *l) return l;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  fs::path dir = exe.parent_path();
  fs::path beside = dir.parent_path() / "libexec" / "hvdos";
  if (fs::is_directory(beside, ec)) return beside;
  return dir;
}

Result<void, std::string> prepare_machine(const fs::path& folder, const MachineImage& image) {
  std::error_code ec;
  bool fresh = !fs::exists(folder / "C", ec);
  fs::create_directories(folder / "C", ec);
  if (ec) return "cannot make the machine folder " + folder.string() + ": " + ec.message();
  if (!fs::exists(folder / "machine.cfg"))
    write_text(folder / "machine.cfg", "video=VGA\nfloppy_a=1.44M\nfloppy_b=1.44M\n");
  if (auto r = list_machine_programs(folder, image); !r) return r;
  detail::put_back_abandoned_hand_overs(folder);

  HostDrive c((folder / "C").string());
  if (auto r = fresh ? make_fresh_drive(c, image) : refresh_programs(c, image); !r) return r;

  fs::path saved = machine_override();
  use_machine(folder);
  for (int drive : {drive_a, drive_b}) {
    fs::path df = folder / std::string(1, drive_letter(drive));
    bool new_drive = !fs::exists(df / "drive.cfg", ec);
    fs::create_directories(df, ec);
    if (ec) {
      use_machine(saved);
      return "cannot make " + df.string() + ": " + ec.message();
    }
    auto set = disk_set(drive);
    if (new_drive && set && !set->disks.empty()) insert_disk(drive, 0);
  }
  use_machine(saved);
  return {};
}

namespace {

FloppyFormat drive_format(int drive, const std::string& cfg) {
  auto format = parse_floppy_format(machine_setting(drive == drive_a ? "floppy_a" : "floppy_b"));
  if (!format) format = parse_floppy_format(setting_in(cfg, "format"));
  return format.value_or(FloppyFormat::m1_44);
}

}  // namespace

Result<InsertedDisk> inserted_disk(int drive) {
  if (drive != drive_a && drive != drive_b) return Error::invalid_drive;
  std::string cfg = settings_text(drive_folder(drive) / "drive.cfg");
  InsertedDisk disk;
  disk.format = drive_format(drive, cfg);
  std::string name = setting_in(cfg, "disk");
  std::error_code ec;
  if (disk_name(name) && (image_name(name) ? fs::is_regular_file(drive_folder(drive) / name, ec)
                                           : fs::is_directory(drive_folder(drive) / name, ec)))
    disk.folder = name;
  return disk;
}

Result<DiskSet> disk_set(int drive) {
  if (drive != drive_a && drive != drive_b) return Error::invalid_drive;
  fs::path folder = drive_folder(drive);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Error::invalid_drive;
  DiskSet set;
  set.disks = disk_folders(folder);
  // The set always ends with an empty disk, so it grows as it is written; its folder
  // is made when it is put in.
  // A set of images grows by images, a set of folders by folders.
  if (set.disks.empty() || !disk_is_empty(folder / set.disks.back())) {
    int n = 1;
    if (!set.disks.empty()) n = disk_number(set.disks.back()) + 1;
    bool image = !set.disks.empty() && image_name(set.disks.back());
    set.disks.push_back("DISK" + std::to_string(n) + (image ? ".img" : ""));
  }
  std::string cfg = settings_text(folder / "drive.cfg");
  set.format = drive_format(drive, cfg);
  std::string disk = setting_in(cfg, "disk");
  for (size_t i = 0; i < set.disks.size(); ++i)
    if (set.disks[i] == disk) set.inserted = static_cast<int>(i);
  return set;
}

Error insert_disk(int drive, int index) {
  auto set = disk_set(drive);
  if (!set) return set.error();
  if (index < -1 || index >= static_cast<int>(set->disks.size())) return Error::invalid_data;
  if (index >= 0) {
    std::error_code ec;
    fs::path disk = drive_folder(drive) / set->disks[index];
    if (!image_name(set->disks[index])) {
      fs::create_directory(disk, ec);
      if (ec) return Error::write_fault;
    } else if (!fs::exists(disk, ec)) {
      if (!make_empty_image(disk, set->format).ok()) return Error::write_fault;
    }
  }
  std::string text = std::string("format=") + floppy_format_name(set->format) +
                     "\ndisk=" + (index >= 0 ? set->disks[index] : std::string()) + "\n";
  if (!write_text(drive_folder(drive) / "drive.cfg", text)) return Error::write_fault;
  if (index != set->inserted) {
    // Another disk: DOS starts again in its root directory.
    SessionState& s = session();
    if (s.magic == session_magic) {
      s.current_dir[drive][0] = '\\';
      s.current_dir[drive][1] = 0;
    }
  }
  return Error::none;
}

Error insert_next_disk(int drive) {
  auto set = disk_set(drive);
  if (!set) return set.error();
  int next = set->inserted + 1;
  if (next >= static_cast<int>(set->disks.size())) next = 0;
  return insert_disk(drive, next);
}

std::string disk_label(int drive) {
  std::string head = std::string(1, drive_letter(drive)) + ": ";
  auto set = disk_set(drive);
  if (!set || set->inserted < 0) return head + "no disk";
  return head + "disk " + std::to_string(set->inserted + 1) + " of " +
         std::to_string(set->disks.size());
}

std::string cpu_core(std::string* problem) {
  const char* given = std::getenv("HVDOS_CPU");
  std::string value = given && *given ? given : machine_setting("cpu");
  std::string where = given && *given ? "HVDOS_CPU=" : "machine.cfg's cpu=";
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (value == "ours" || value == "unicorn") return value;
  if (!value.empty() && problem) *problem = where + value + " is no x86 core (ours, unicorn)";
  return "ours";
}

namespace {

// The number a new image disk takes: that of the set's empty last disk, whose empty
// folder (when it was made) gives way to it, and an empty image too when
// `replaces_image` (a user's image put in). The error says why there is none.
Result<int, std::string> last_disk_number(int drive, const DiskSet& set, bool replaces_image) {
  const std::string& last = set.disks.back();
  fs::path folder = drive_folder(drive);
  std::error_code ec;
  if (image_name(last) && fs::exists(folder / last)) {
    if (!replaces_image) return "the set already ends with an empty image disk, " + last;
    fs::remove(folder / last, ec);  // empty, as the set's last disk always is
    if (ec) return "cannot take the empty disk " + last + " out of the set: " + ec.message();
  }
  if (!image_name(last) && fs::is_directory(folder / last, ec)) {
    fs::remove_all(folder / last, ec);  // empty but for the drive's bookkeeping
    if (ec) return "cannot take the empty disk " + last + " out of the set: " + ec.message();
  }
  return disk_number(last);
}

}  // namespace

Result<int, std::string> add_image_disk(int drive, const fs::path* copy_of) {
  auto set = disk_set(drive);
  if (!set) return std::string("no such floppy drive");
  std::string why;
  if (copy_of) {
    // Checked before the set changes: a file that is no floppy image is refused whole.
    auto image = open_image_file(copy_of->string(), &why, ImageHold::shared);
    if (!image) return copy_of->string() + ": " + why;
    auto v = FatVolume::open(*image);
    if (!v) return copy_of->string() + ": " + v.error();
  }
  auto n = last_disk_number(drive, *set, copy_of != nullptr);
  if (!n) return n.error();
  std::string name = "DISK" + std::to_string(*n) + ".img";
  fs::path path = drive_folder(drive) / name;
  if (!copy_of) {
    auto made = make_empty_image(path, set->format);
    if (!made) return made.error();
  } else {
    std::error_code ec;
    fs::path partial = drive_folder(drive) / (".hvdos-" + name);
    fs::copy_file(*copy_of, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec)
      fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::add, ec);
    if (!ec) fs::rename(partial, path, ec);
    if (ec) {
      fs::remove(partial, ec);
      return "cannot copy " + copy_of->string() + " into the set: " + ec.message();
    }
  }
  bool was_in = set->inserted == static_cast<int>(set->disks.size()) - 1;
  auto after = disk_set(drive);
  if (after && (copy_of || was_in)) {
    for (size_t i = 0; i < after->disks.size(); ++i)
      if (after->disks[i] == name) insert_disk(drive, static_cast<int>(i));
  }
  return *n;
}

}  // namespace dos
