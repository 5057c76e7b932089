// The machine folder: drives, floppy disk sets, settings, and a fresh machine's files.
#include "machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "dos_names.h"
#include "dos_path.h"
#include "host_drive.h"
#include "host_programs.h"
#include "session.h"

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

// Disk folders are DISK1, DISK2, ...: their number orders them.
std::vector<std::string> disk_folders(const fs::path& folder) {
  std::vector<std::string> disks;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() > 4 && n.compare(0, 4, "DISK") == 0 &&
        n.find_first_not_of("0123456789", 4) == std::string::npos && e.is_directory())
      disks.push_back(n);
  }
  std::sort(disks.begin(), disks.end(),
            [](const std::string& a, const std::string& b) { return numeric_name_less(a, b); });
  return disks;
}

bool disk_is_empty(const fs::path& disk) {
  std::error_code ec;
  for (auto& e : fs::directory_iterator(disk, ec)) {
    std::string n = e.path().filename().string();
    if (n.rfind(".hvdos-", 0) != 0) return false;
  }
  return true;
}

std::string stub_text(const char* libexec_name) {
  return std::string("#!/bin/sh\n# A program of our PC: starts the package's ") + libexec_name +
         ".\nexec \"${HVDOS_LIBEXEC:?started outside our PC}/" + libexec_name + "\" \"$@\"\n";
}
constexpr std::string_view stub_mark = "#!/bin/sh\n# A program of our PC:";

std::optional<std::string> write_dos_file(HostDrive& c, const DrivePath& path,
                                          std::string_view text) {
  auto fd = c.create(path, 0, false);
  if (!fd) return std::string("cannot create ") + join_directory(path) + ": " + error_text(fd.error());
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(*fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(*fd);
  if (done != text.size()) return "cannot write " + join_directory(path);
  return std::nullopt;
}

constexpr std::string_view host_programs_head =
    "# The host programs of this machine: the program files on its drives that run as\n"
    "# host programs, one a line, the DOS path = the host program it starts. A bare name\n"
    "# is a program of the package (its libexec folder), else give an absolute host path:\n"
    "#   C:\\TOOLS\\MYTOOL.EXE = /home/me/bin/mytool\n"
    "# Every other host program file (\"#!\" or ELF) on a drive is refused when started.\n";

// The package's program files listed in the machine's host programs, other lines kept.
std::optional<std::string> list_machine_programs(const fs::path& folder) {
  fs::path file = folder / "host-programs.cfg";
  std::error_code ec;
  std::string old = fs::exists(file, ec) ? read_text(file) : std::string(host_programs_head);
  std::vector<HostProgram> programs;
  for (const auto& p : machine_programs()) programs.push_back({p.dos_path, p.libexec_name});
  std::string text = list_host_programs(old, programs);
  if (text == old && fs::exists(file, ec)) return std::nullopt;
  if (!write_text(file, text)) return "cannot write " + file.string();
  return std::nullopt;
}

DrivePath dos_path_components(const char* dos_path) {
  return split_directory(std::string_view(dos_path).substr(2));  // after "C:"
}

}  // namespace

FloppyGeometry geometry(FloppyFormat f) {
  switch (f) {
    case FloppyFormat::k360: return {512, 2, 354, 112};
    case FloppyFormat::k720: return {512, 2, 713, 112};
    case FloppyFormat::m1_2: return {512, 1, 2371, 224};
    case FloppyFormat::m1_44: break;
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
    case FloppyFormat::k360: return "360K";
    case FloppyFormat::k720: return "720K";
    case FloppyFormat::m1_2: return "1.2M";
    case FloppyFormat::m1_44: break;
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

void use_machine(const fs::path& folder) { machine_override() = folder; }

std::string machine_setting(std::string_view key) {
  return setting_in(read_text(machine_folder() / "machine.cfg"), key);
}

const std::vector<MachineProgram>& machine_programs() {
  static const std::vector<MachineProgram> programs = {
      {"C:\\COMMAND.COM", "command"},    {"C:\\DOS\\XCOPY.EXE", "xcopy"},
      {"C:\\DOS\\ATTRIB.EXE", "attrib"}, {"C:\\DOS\\FIND.EXE", "find"},
      {"C:\\DOS\\PKZIP.EXE", "pkzip"},   {"C:\\DOS\\PKUNZIP.EXE", "pkunzip"},
      {"C:\\HV\\HV.EXE", "hv"},          {"C:\\HV\\HVSPLIT.EXE", "hvsplit"},
      {"C:\\HV\\INSTALL.COM", "install-launcher"},
      {"C:\\HV\\INSTALL.EXE", "install"}, {"C:\\GAME\\PLAY.EXE", "play"},
  };
  return programs;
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

std::optional<std::string> prepare_machine(const fs::path& folder) {
  std::error_code ec;
  bool fresh = !fs::exists(folder / "C", ec);
  fs::create_directories(folder / "C", ec);
  if (ec) return "cannot make the machine folder " + folder.string() + ": " + ec.message();
  if (!fs::exists(folder / "machine.cfg"))
    write_text(folder / "machine.cfg", "video=VGA\nfloppy_a=1.44M\nfloppy_b=1.44M\n");
  if (auto m = list_machine_programs(folder)) return m;

  HostDrive c((folder / "C").string());
  if (fresh) {
    // As a PC's disk lists: COMMAND.COM, AUTOEXEC.BAT, then the directories.
    if (auto m = write_dos_file(c, {"COMMAND.COM"}, stub_text(machine_programs()[0].libexec_name)))
      return m;
    if (auto h = c.host_path({"COMMAND.COM"})) ::chmod(h->c_str(), 0755);
    if (auto m = write_dos_file(c, {"AUTOEXEC.BAT"},
                                "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\HV\r\n"
                                "SET COMSPEC=C:\\COMMAND.COM\r\n"))
      return m;
    for (const char* dir : {"DOS", "HV", "GAME"})
      if (Error e = c.make_directory({dir}); e != Error::none)
        return std::string("cannot make C:\\") + dir + ": " + error_text(e);
    if (auto m = write_dos_file(c, {"GAME", "GAME.BAT"}, "@echo off\r\nplay\r\n")) return m;
  }
  for (const auto& p : machine_programs()) {
    DrivePath path = dos_path_components(p.dos_path);
    std::string text = stub_text(p.libexec_name);
    auto host = c.host_path(path);
    bool exists = host && fs::exists(*host, ec);
    if (exists) {
      // Only our own stubs are brought up to date; a file the user put there stays.
      std::string old = read_text(*host);
      if (old.compare(0, stub_mark.size(), stub_mark) != 0 || old == text) continue;
    } else if (!fresh && path.front() == "GAME") {
      continue;  // the demo may be zipped away by now
    } else if (!fresh) {
      DrivePath dir(path.begin(), path.end() - 1);
      if (!dir.empty() && !c.stat(dir)) continue;
    }
    if (auto m = write_dos_file(c, path, text)) return m;
    if (auto h = c.host_path(path)) ::chmod(h->c_str(), 0755);
  }
  if (fresh)
    if (auto m = write_dos_file(c, {"GAME", "SCORES.TXT"},
                                "HIGH SCORES\r\n1. ACE      9000\r\n2. BOB      7500\r\n"
                                "3. CAT      5000\r\n"))
      return m;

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
  return std::nullopt;
}

Result<DiskSet> disk_set(int drive) {
  if (drive != drive_a && drive != drive_b) return Error::invalid_drive;
  fs::path folder = drive_folder(drive);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Error::invalid_drive;
  DiskSet set;
  set.disks = disk_folders(folder);
  // The set always ends with an empty disk, so it grows as it is written.
  if (set.disks.empty() || !disk_is_empty(folder / set.disks.back())) {
    int n = 1;
    if (!set.disks.empty()) n = std::atoi(set.disks.back().c_str() + 4) + 1;
    std::string name = "DISK" + std::to_string(n);
    fs::create_directory(folder / name, ec);
    if (!ec) set.disks.push_back(name);
  }
  std::string cfg = read_text(folder / "drive.cfg");
  std::string key = drive == drive_a ? "floppy_a" : "floppy_b";
  auto format = parse_floppy_format(machine_setting(key));
  if (!format) format = parse_floppy_format(setting_in(cfg, "format"));
  set.format = format.value_or(FloppyFormat::m1_44);
  std::string disk = setting_in(cfg, "disk");
  for (size_t i = 0; i < set.disks.size(); ++i)
    if (set.disks[i] == disk) set.inserted = static_cast<int>(i);
  return set;
}

Error insert_disk(int drive, int index) {
  auto set = disk_set(drive);
  if (!set) return set.error();
  if (index < -1 || index >= static_cast<int>(set->disks.size())) return Error::invalid_data;
  std::string text = std::string("format=") + floppy_format_name(set->format) + "\ndisk=" +
                     (index >= 0 ? set->disks[index] : std::string()) + "\n";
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

}  // namespace dos
