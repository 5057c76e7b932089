// The PC's second engine: DOSBox runs, on the machine's own folders, the DOS programs
// that the x86 core cannot run, and the PC takes back what it left.
//
// While DOSBox runs, the drives' bookkeeping files (.hvdos-order, .hvdos-alias, ...)
// wait outside the drives, in <machine>/dosbox/<pid>/aside/: DOSBox shows every host
// file, under its own ~ names, so a DEL *.* there would take them too. They come back
// when DOSBox ends, and the directories it changed get what DOS calls would have
// written: the files it made take their places in the directory order (by their time,
// then name), and what it made or wrote gets the archive bit. A hand-over that did not come back
// (the host went down) is put right at the machine's next boot or hand-over. No host name is
// changed: a long host name shows in DOSBox under DOSBox's own alias, which may not be ours.
#include "host/dosbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "bios/keyboard.h"
#include "dos/dos_path.h"
#include "dos/process.h"
#include "dosrules/paths.h"
#include "host/directory_index.h"
#include "host/host_drive.h"
#include "host/launcher.h"
#include "host/machine.h"
#include "host/session.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

extern char** environ;

namespace fs = std::filesystem;

namespace dos {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// "c:/app/draw.com" as exec sees it: "C:\APP\DRAW.COM".
std::optional<std::string> normal_dos_path(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return std::nullopt;
  auto resolved = resolve_path(path, drive_c, [](int) { return std::string("\\"); });
  if (!resolved || resolved->components.empty()) return std::nullopt;
  return resolved->text();
}

std::string read_host_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_host_file(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return !out.fail();
}

fs::path list_file() {
  return machine_folder() / "dosbox-programs.cfg";
}

// The dosbox to start: HVDOS_DOSBOX (a host path or a name), else "dosbox" on the host
// PATH.
std::optional<std::string> dosbox_executable() {
  const char* named = std::getenv("HVDOS_DOSBOX");
  std::string name = named && *named ? named : "dosbox";
  if (name.find('/') != std::string::npos)
    return ::access(name.c_str(), X_OK) == 0 ? std::optional<std::string>(name) : std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

bool nonempty_variable(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// ------------------------------------------------------------ the drives' bookkeeping

// What one directory of a drive holds: its shown host names and their times.
using Listing = std::map<std::string, int64_t>;
using Tree = std::map<std::string, Listing>;  // by folder relative to the drive's root

int64_t time_ns(const struct ::stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Lists the tree below `root` without following links; the bookkeeping files met on
// the way go to `bookkeeping` (relative paths).
void list_tree(const std::string& root, const std::string& rel, Tree& tree,
               std::vector<std::string>* bookkeeping) {
  const std::string dir = rel.empty() ? root : root + "/" + rel;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  Listing& listing = tree[rel];
  std::vector<std::string> folders;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
    const std::string path = rel.empty() ? name : rel + "/" + name;
    if (DirectoryIndex::is_bookkeeping(name)) {
      if (bookkeeping && S_ISREG(st.st_mode)) bookkeeping->push_back(path);
      continue;
    }
    listing[name] = time_ns(st);
    if (S_ISDIR(st.st_mode)) folders.push_back(path);
  }
  ::closedir(d);
  for (const auto& f : folders) list_tree(root, f, tree, bookkeeping);
}

// Moves a file, across file systems too.
bool move_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  return ::unlink(from.c_str()) == 0;
}

struct MountedDrive {
  char letter;
  std::string root;
};

// The roots of a hand-over, kept beside its aside folder for the one that puts it
// right after a crash: "C /host/folder" lines.
std::string roots_text(const std::vector<MountedDrive>& drives) {
  std::string text;
  for (const auto& d : drives) text += std::string(1, d.letter) + " " + d.root + "\n";
  return text;
}

std::vector<MountedDrive> parse_roots(const std::string& text) {
  std::vector<MountedDrive> drives;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.size() > 2 && line[1] == ' ' && line[2] == '/')
      drives.push_back({line[0], line.substr(2)});
  return drives;
}

// Puts every file of `aside` back into its directory of `root`; a file whose directory
// is gone (the program removed it) goes with it.
void restore_aside(const std::string& aside, const std::string& root, const std::string& rel) {
  const std::string dir = rel.empty() ? aside : aside + "/" + rel;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::string, bool>> entries;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
    entries.emplace_back(name, S_ISDIR(st.st_mode));
  }
  ::closedir(d);
  struct stat target {};
  const std::string target_dir = rel.empty() ? root : root + "/" + rel;
  const bool target_there = ::lstat(target_dir.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
  for (const auto& [name, folder] : entries) {
    const std::string path = rel.empty() ? name : rel + "/" + name;
    if (folder) {
      restore_aside(aside, root, path);
    } else if (target_there && DirectoryIndex::is_bookkeeping(name)) {
      move_file(aside + "/" + path, target_dir + "/" + name);
    }
  }
}

// Puts right the hand-over kept in `exchange`: its bookkeeping back, the folder gone.
void put_back(const fs::path& exchange) {
  for (const auto& d : parse_roots(read_host_file(exchange / "roots")))
    restore_aside((exchange / "aside" / std::string(1, d.letter)).string(), d.root, "");
  std::error_code ec;
  fs::remove_all(exchange, ec);
}

}  // namespace

namespace detail {

void put_back_abandoned_hand_overs(const fs::path& machine) {
  const fs::path folder = machine / "dosbox";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::atoi(name.c_str());
    if (pid == ::getpid() || (pid > 0 && ::kill(pid, 0) == 0) || errno != ESRCH) continue;
    put_back(e.path());
  }
}

}  // namespace detail

namespace {

// What DOS calls would have written for the files DOSBox made or wrote: the new ones
// take their places in their directory's order, as a DOS create gives them (by their
// time, then name), and both get the archive bit. Deleted files drop out of the order
// as the index is loaded.
void take_back_entries(const std::string& root, const Tree& before) {
  Tree after;
  list_tree(root, "", after, nullptr);
  HostDrive drive(root);
  for (const auto& [rel, listing] : after) {
    auto was = before.find(rel);
    const std::string dir = rel.empty() ? root : root + "/" + rel;
    std::vector<std::pair<int64_t, std::string>> fresh;
    for (const auto& [name, time] : listing) {
      const bool made = was == before.end() || !was->second.count(name);
      if (made) fresh.emplace_back(time, name);
      struct stat st {};
      if ((made || was->second.at(name) != time) && ::lstat((dir + "/" + name).c_str(), &st) == 0 &&
          S_ISREG(st.st_mode))
        drive.mark_archive(dir + "/" + name);
    }
    if (fresh.empty()) continue;
    std::sort(fresh.begin(), fresh.end());
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) continue;
    DirectoryIndex index;
    if (!index.load(dir, st)) continue;
    std::map<std::string, std::string> dos_by_host;
    for (const auto& e : index.entries()) dos_by_host.emplace(e.host_name, e.dos_name);
    for (const auto& [time, name] : fresh) {
      auto it = dos_by_host.find(name);
      if (it != dos_by_host.end()) index.added(name, it->second);
    }
  }
}

std::string last_line_of(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
  size_t nl = t.find_last_of('\n');
  return std::string(nl == std::string_view::npos ? t : t.substr(nl + 1));
}

}  // namespace

namespace detail {

std::vector<std::string> parse_dosbox_programs(std::string_view text) {
  std::vector<std::string> programs;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (auto path = normal_dos_path(line)) programs.push_back(*path);
  }
  return programs;
}

std::optional<DosboxDisplay> dosbox_display(std::string_view setting, bool has_display,
                                            bool screen_is_terminal, bool& valid) {
  std::string s;
  for (char c : trim(setting)) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  valid = true;
  if (s == "window") return DosboxDisplay::window;
  if (s == "terminal") return DosboxDisplay::terminal;
  if (s == "headless") return DosboxDisplay::headless;
  if (s == "off") return std::nullopt;
  if (!s.empty() && s != "auto") {
    valid = false;
    return std::nullopt;
  }
  if (has_display) return DosboxDisplay::window;
  return screen_is_terminal ? DosboxDisplay::terminal : DosboxDisplay::headless;
}

std::string dosbox_obstacle(const DosboxRun& run) {
  for (const std::string* folder : {&run.drive_c, &run.drive_a, &run.drive_b, &run.exchange})
    if (folder->find_first_of("\"\r\n") != std::string::npos)
      return "DOSBox cannot mount the folder " + *folder + " (a quote or line break in its name)";
  if (run.tail.find_first_of("<>|\r\n") != std::string::npos)
    return "DOSBox's command line would read the tail of " + run.program +
           " otherwise (it holds <, >, | or a line break)";
  if (run.program.find_first_of("<>| \r\n") != std::string::npos)
    return "DOSBox's command line cannot name " + run.program;
  return {};
}

std::string dosbox_config(const DosboxRun& run) {
  const bool headless = run.display == DosboxDisplay::headless;
  std::string c;
  c += "[sdl]\nfullscreen=false\noutput=surface\nautolock=false\n";
  // The colour-text driver gives keys without the keyboard's scan codes: DOSBox reads
  // them by their symbols.
  if (run.display == DosboxDisplay::terminal) c += "usescancodes=false\n";
  c += "[dosbox]\nmachine=svga_s3\nmemsize=16\n";
  // Headless, nobody watches: the program runs as fast as the host goes.
  c += std::string("[cpu]\ncore=auto\ncycles=") + (headless ? "max" : "auto") + "\n";
  if (headless) c += "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n";
  c += "[autoexec]\n@echo off\n";
  auto mount = [&](char letter, const std::string& folder, bool image, const char* kind) {
    if (folder.empty()) return;
    c += std::string(image ? "imgmount " : "mount ") + letter + " \"" + folder + "\"" + kind +
         " >nul\n";
  };
  mount('a', run.drive_a, run.image_a, " -t floppy");
  mount('b', run.drive_b, run.image_b, " -t floppy");
  mount('c', run.drive_c, false, "");
  mount(static_cast<char>(std::tolower(exchange_drive)), run.exchange, false, "");
  c += std::string("call ") + exchange_drive + ":\\" + exchange_batch + "\nexit\n";
  return c;
}

std::string dosbox_batch(const DosboxRun& run) {
  auto in_batch = [](std::string_view text) {
    std::string out;
    for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
  };
  std::string b = "@echo off\r\n";
  bool has_path = false;
  for (const auto& e : run.environment) {
    size_t eq = e.find('=');
    if (eq == 0 || eq == std::string::npos) continue;
    std::string name = e.substr(0, eq), value = e.substr(eq + 1);
    // DOSBox's own COMMAND.COM stays the interpreter: ours is a host program.
    if (name == "COMSPEC") continue;
    if (e.find_first_of("<>|\r\n") != std::string::npos) continue;
    if (name == "PATH") {
      has_path = true;
      value += value.empty() || value.back() == ';' ? "Z:\\" : ";Z:\\";
    }
    b += "set " + in_batch(name) + "=" + in_batch(value) + "\r\n";
  }
  if (!has_path) b += "set PATH=Z:\\\r\n";
  const std::string* folders[3] = {&run.drive_a, &run.drive_b, &run.drive_c};
  for (int d = 0; d < 3; ++d) {
    if (folders[d]->empty()) continue;
    b += std::string(1, static_cast<char>('A' + d)) + ":\r\ncd " +
         (run.current_directory[d].empty() ? std::string("\\") : run.current_directory[d]) + "\r\n";
  }
  b += std::string(1, static_cast<char>('A' + run.current_drive)) + ":\r\ncls\r\n";
  // DOSBox's command line ends the program's name at a blank: a tail that starts with
  // none (an EXEC may pass one so) gets it.
  const bool blank_first = run.tail.empty() || run.tail[0] == ' ' || run.tail[0] == '\t';
  b += in_batch(run.program) + (blank_first ? "" : " ") + in_batch(run.tail) +
       (run.input.empty() ? "" : " < " + run.input) +
       (run.output.empty() ? "" : " > " + run.output) + "\r\n";
  const std::string exit_file = std::string(1, exchange_drive) + ":\\" + exchange_exit;
  // IF ERRORLEVEL n holds for every code from n up: from the top down.
  for (int n = 255; n >= 1; --n)
    b += "if errorlevel " + std::to_string(n) + " goto e" + std::to_string(n) + "\r\n";
  b += "echo 0>" + exit_file + "\r\ngoto end\r\n";
  for (int n = 255; n >= 1; --n)
    b += ":e" + std::to_string(n) + "\r\necho " + std::to_string(n) + ">" + exit_file +
         "\r\ngoto end\r\n";
  b += ":end\r\n";
  return b;
}

std::optional<int> dosbox_exit_code(std::string_view text) {
  text = trim(text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.remove_suffix(1);
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int code = std::atoi(std::string(text).c_str());
  if (code > 255) return std::nullopt;
  return code;
}

}  // namespace detail

DosboxUse dosbox_use() {
  bool valid = true;
  std::string setting = machine_setting("dosbox");
  if (!detail::dosbox_display(setting, false, false, valid) && valid) return DosboxUse::off;
  if (!dosbox_executable()) return DosboxUse::missing;
  return DosboxUse::ready;
}

bool listed_for_dosbox(std::string_view program) {
  auto path = normal_dos_path(program);
  if (!path) return false;
  for (const auto& p : detail::parse_dosbox_programs(read_host_file(list_file())))
    if (p == *path) return true;
  return false;
}

Error list_for_dosbox(std::string_view program, std::string_view asked) {
  auto path = normal_dos_path(program);
  if (!path) return Error::file_not_found;
  if (listed_for_dosbox(*path)) return Error::none;
  const fs::path file = list_file();
  std::string text;
  std::error_code ec;
  if (!fs::exists(file, ec))
    text +=
        "# The programs of this machine that run in DOSBox, one full DOS path a line.\n"
        "# The PC adds a program that asked for what its x86 core lacks; delete the\n"
        "# line to run it in the core again, add one to send a program to DOSBox.\n";
  const std::string name = file_part(*path);
  text += "# " + name + " " + std::string(asked) + "\n" + *path + "\n";
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Error::access_denied;
  // A file that does not end its last line (edited by hand) gets the line break first.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    std::string old = read_host_file(file);
    if (!old.empty() && old.back() != '\n') text = "\n" + text;
  }
  ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
  return n == static_cast<ssize_t>(text.size()) ? Error::none : Error::access_denied;
}

void tell_dosbox_missing() {
  if (session().dosbox_missing_told) return;
  session().dosbox_missing_told = 1;
  if (bios::cursor_column() != 0) bios::write_tty("\r\n");
  tell_user("Such programs run in DOSBox, which is not installed here (apt install dosbox)");
}

namespace {

// What DOSBox is to run and on what: the drives, the current directories, the
// environment, and where it draws.
detail::DosboxRun describe_run(const fs::path& machine, const std::string& program,
                               std::string_view tail) {
  detail::DosboxRun run;
  run.drive_c = (machine / "C").string();
  for (int d : {drive_a, drive_b}) {
    auto disk = inserted_disk(d);
    if (!disk || disk->folder.empty()) continue;
    std::string folder = (machine / std::string(1, drive_letter(d)) / disk->folder).string();
    (d == drive_a ? run.drive_a : run.drive_b) = folder;
    // An image disk (DISKn.img) is a file DOSBox mounts as the floppy image it is.
    std::string name = disk->folder;
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".img") == 0)
      (d == drive_a ? run.image_a : run.image_b) = true;
  }
  for (int d : {drive_a, drive_b, drive_c}) run.current_directory[d] = current_directory(d);
  run.current_drive = current_drive();
  if ((run.current_drive == drive_a && run.drive_a.empty()) ||
      (run.current_drive == drive_b && run.drive_b.empty()))
    run.current_drive = drive_c;
  run.environment = environment();
  run.program = program;
  run.tail = std::string(tail);
  bool valid = true;
  const bool has_display = nonempty_variable("DISPLAY") || nonempty_variable("WAYLAND_DISPLAY");
  int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) ::close(tty);
  const bool screen_is_terminal = tty >= 0 && !nonempty_variable("HVDOS_SCREEN");
  auto display =
      detail::dosbox_display(machine_setting("dosbox"), has_display, screen_is_terminal, valid);
  run.display = display.value_or(detail::DosboxDisplay::headless);
  if (run.display == detail::DosboxDisplay::terminal && tty < 0)
    run.display = detail::DosboxDisplay::headless;
  return run;
}

// The hand-over folder of this process (<machine>/dosbox/PID) with DOSBox's settings
// and the batch file it runs; its drive Y: is `run.exchange`. Empty, or why not.
std::string prepare_hand_over(const fs::path& machine, const fs::path& exchange,
                              detail::DosboxRun& run) {
  std::error_code ec;
  fs::create_directories(machine / "dosbox", ec);
  detail::put_back_abandoned_hand_overs(machine);
  fs::remove_all(exchange, ec);
  fs::create_directories(exchange / "home", ec);
  fs::create_directories(exchange / "y", ec);
  if (ec) return "cannot make the hand-over folder " + exchange.string() + ": " + ec.message();
  run.exchange = (exchange / "y").string();
  if (auto why = detail::dosbox_obstacle(run); !why.empty()) return why;
  if (!write_host_file(exchange / "y" / detail::exchange_batch, detail::dosbox_batch(run)) ||
      !write_host_file(exchange / "dosbox.conf", detail::dosbox_config(run)))
    return "cannot write the hand-over files in " + exchange.string();
  return {};
}

// The folder drives DOSBox mounts (an image keeps its own FAT, and is not among them).
std::vector<MountedDrive> folder_drives(const detail::DosboxRun& run) {
  std::vector<MountedDrive> drives;
  if (!run.drive_a.empty() && !run.image_a) drives.push_back({'A', run.drive_a});
  if (!run.drive_b.empty() && !run.image_b) drives.push_back({'B', run.drive_b});
  drives.push_back({'C', run.drive_c});
  return drives;
}

// Notes what each drive holds and moves its bookkeeping aside, out of DOSBox's sight;
// the roots are written down first, so that a crash can be put right at the next boot.
std::map<char, Tree> set_bookkeeping_aside(const fs::path& exchange,
                                           const std::vector<MountedDrive>& drives) {
  write_host_file(exchange / "roots", roots_text(drives));
  std::map<char, Tree> before;
  std::error_code ec;
  for (const auto& d : drives) {
    std::vector<std::string> bookkeeping;
    list_tree(d.root, "", before[d.letter], &bookkeeping);
    const fs::path aside = exchange / "aside" / std::string(1, d.letter);
    for (const auto& rel : bookkeeping) {
      fs::create_directories((aside / rel).parent_path(), ec);
      move_file(d.root + "/" + rel, (aside / rel).string());
    }
  }
  return before;
}

// DOSBox started on the hand-over's settings, with a home of its own (so the host
// user's dosbox.conf changes nothing here) and its video and sound as it draws.
detail::LaunchRequest dosbox_request(const std::string& exe, const fs::path& exchange,
                                     detail::DosboxDisplay display) {
  detail::LaunchRequest request;
  request.file = exe;
  request.argv = {exe, "-conf", (exchange / "dosbox.conf").string(), "-noconsole"};
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    std::string_view name = entry.substr(0, entry.find('='));
    if (name == "HOME") continue;
    if (display != detail::DosboxDisplay::window &&
        (name == "SDL_VIDEODRIVER" || name == "SDL_AUDIODRIVER"))
      continue;
    request.environment.emplace_back(entry);
  }
  request.environment.push_back("HOME=" + (exchange / "home").string());
  const std::string log = (exchange / "dosbox.log").string();
  request.output_file = log;
  request.error_file = log;
  switch (display) {
    case detail::DosboxDisplay::window:
      break;
    case detail::DosboxDisplay::terminal:
      request.environment.push_back("SDL_VIDEODRIVER=caca");
      request.input_file = "/dev/tty";
      request.output_file = "/dev/tty";
      break;
    case detail::DosboxDisplay::headless:
      request.environment.push_back("SDL_VIDEODRIVER=dummy");
      request.environment.push_back("SDL_AUDIODRIVER=dummy");
      break;
  }
  request.working_folder = exchange.string();
  return request;
}

// Whether the program's standard input is a host file or a device that is no terminal
// (NUL), not a pipe.
bool standard_input_is_a_file() {
  struct ::stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(STDIN_FILENO) == 0);
}

// What is left of the standard input from where its handle stands; the handle stays
// where it is.
std::string rest_of_input() {
  std::string bytes;
  off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (at < 0) return bytes;
  char block[65536];
  for (;;) {
    ssize_t n = ::pread(STDIN_FILENO, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(block, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

}  // namespace

Result<uint16_t, std::string> run_in_dosbox(std::string_view program, std::string_view tail) {
  auto exe = dosbox_executable();
  if (!exe) return std::string("dosbox is not installed here (Debian: apt install dosbox)");
  auto full = normal_dos_path(program);
  if (!full) return "DOSBox cannot run " + std::string(program) + ": not a full DOS path";

  const fs::path machine = machine_folder();
  detail::DosboxRun run = describe_run(machine, *full, tail);
  // Standard output that goes elsewhere than the screen (a file, NUL, the host's pipe)
  // is written into a file on Y: by DOSBox's own redirection, and handed on from there:
  // DOSBox's screen is no one's to read.
  const bool to_screen = is_console(1);
  if (!to_screen)
    run.output = std::string(1, detail::exchange_drive) + ":\\" + detail::exchange_output;
  // Standard input from a file or a device (NUL) is what is left of it, in a file on Y:
  // that DOSBox's redirection reads: DOSBox's own keyboard gets no keys without a
  // window. A pipe or the console stays DOSBox's keyboard.
  const bool from_file = !is_console(0) && standard_input_is_a_file();
  if (from_file)
    run.input = std::string(1, detail::exchange_drive) + ":\\" + detail::exchange_input;
  const fs::path exchange = machine / "dosbox" / std::to_string(::getpid());
  std::error_code ec;
  if (std::string why = prepare_hand_over(machine, exchange, run); !why.empty()) {
    fs::remove_all(exchange, ec);
    return why;
  }
  if (from_file && !write_host_file(exchange / "y" / detail::exchange_input, rest_of_input())) {
    fs::remove_all(exchange, ec);
    return "cannot write the program's standard input for DOSBox into " + exchange.string();
  }

  // Every byte this program wrote is on the host before DOSBox looks.
  detail::write_out_gathered();
  detail::drop_read_ahead();
  bios::flush_screen();
  const std::vector<MountedDrive> drives = folder_drives(run);
  const std::map<char, Tree> before = set_bookkeeping_aside(exchange, drives);

  detail::hold_break(true);
  detail::LaunchOutcome outcome =
      detail::launcher().run(dosbox_request(*exe, exchange, run.display));
  detail::hold_break(false);
  // Drawn in the terminal, DOSBox leaves its own lines there (its banner): the PC's
  // screen is drawn whole again. In a window or headless the terminal is as it was.
  if (run.display == detail::DosboxDisplay::terminal)
    detail::screen().redraw();
  else
    detail::screen().others_drew();

  // What DOSBox left: the bookkeeping back, the new files in the order.
  for (const auto& d : drives) {
    restore_aside((exchange / "aside" / std::string(1, d.letter)).string(), d.root, "");
    take_back_entries(d.root, before.at(d.letter));
  }
  const auto code =
      detail::dosbox_exit_code(read_host_file(exchange / "y" / detail::exchange_exit));
  const std::string said = last_line_of(read_host_file(exchange / "dosbox.log"));
  const std::string output =
      to_screen ? std::string() : read_host_file(exchange / "y" / detail::exchange_output);
  fs::remove_all(exchange, ec);
  if (!output.empty()) write(1, output);
  if (!outcome.started) return "cannot start " + *exe + ": " + outcome.error;
  if (!code)
    return std::string("DOSBox ended without its exit code") +
           (said.empty() ? std::string() : " (DOSBox said: " + said + ")");
  return static_cast<uint16_t>(*code);
}

}  // namespace dos
