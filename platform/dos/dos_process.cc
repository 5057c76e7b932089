// Program start and end, the command tail, the DOS environment, exec.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bios/keyboard.h"
#include "dos/process.h"
#include "dosrules/paths.h"
#include "host/host_programs.h"
#include "host/launcher.h"
#include "host/machine.h"
#include "host/session.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "terminal/console.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

extern char** environ;

namespace dos {

namespace {

struct ProgramState {
  bool started = false;
  bool owns_session = false;  // started from a host shell: this process made the session
  std::string tail;
  std::string program;
  std::vector<std::string> environment;
  uint16_t last_exit_word = 0;
  int depth = 0;                         // programs this one runs inside
  bool parent_listens = false;           // started by a program of the session, sharing it
  std::optional<uint16_t> memory;        // the largest free block it was started in
  std::optional<uint16_t> child_memory;  // what it leaves for the next child
};

ProgramState& program() {
  static ProgramState state;
  return state;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::optional<std::string> read_dos_file(std::string_view path) {
  auto h = open(path, Access::read);
  if (!h) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    auto n = read(*h, buffer, sizeof buffer);
    if (!n || *n == 0) break;
    text.append(buffer, *n);
  }
  close(*h);
  return text;
}

// A command tail split at blanks and TABs.
std::vector<std::string> tail_words_of(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A program that will not start: the reason on a line of its own, the exit code word
// of a failed start.
uint16_t refuse_start(const std::string& message) {
  session().run_incomplete = 1;
  if (session().cursor_column != 0) bios::write_tty("\r\n");
  tell_user(message);
  program().last_exit_word = 1;
  return 1;
}

// A number from a host variable of the start-up data, when it holds one in range.
std::optional<long> number_variable(const char* name, long most) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != 0 || v < 0 || v > most) return std::nullopt;
  return v;
}

// What a program that is no DOS executable of the x86 core needs of the memory left
// for it: its environment, and the file's size as DOS loads a .COM (64 KB, or the file
// and a little stack when less is left).
bool fits_in_memory(uint16_t memory, const std::vector<std::string>& env, const std::string& path,
                    off_t file_size) {
  uint32_t image = 0x10 + static_cast<uint32_t>((std::min<off_t>(file_size, 0xFF00) + 15) / 16);
  uint32_t need =
      1u + detail::environment_paragraphs(env, path) + std::min<uint32_t>(0x1000, image + 0x20);
  return need <= memory;
}

// A DOS executable (an MZ header, or a .COM of machine code) runs in the PC's x86
// real-mode core, a program of the PC in the libexec folder like the others.
std::optional<std::string> dos_executable_core() {
  auto core = libexec_folder() / "realmode";
  if (::access(core.c_str(), X_OK) != 0) return std::nullopt;
  return core.string();
}

// The host working folder of a child: the DOS current directory. Starting a program
// reads no disk, so a floppy drive without one is not asked for (no critical error);
// the child keeps its parent's host working folder then.
std::optional<std::string> working_folder_of_child() {
  int drive = current_drive();
  if (drive == drive_a || drive == drive_b) {
    auto disk = inserted_disk(drive);
    if (!disk || disk->folder.empty()) return std::nullopt;
  }
  return host_path(std::string(1, drive_letter(drive)) + ":" + current_directory(drive));
}

void finish_process() {
  detail::write_out_gathered_at_end();
  auto& p = program();
  if (session().screen_started) detail::screen().frame();
  detail::restore_keyboard_mode();
  if (p.owns_session) {
    detail::screen().finish();
    detail::remove_session_files();
    p.owns_session = false;
  }
}

// A program started from a host shell: the host working folder is the DOS current
// directory when it lies on a drive of the machine.
void take_host_working_folder(const std::filesystem::path& machine) {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  auto root = std::filesystem::canonical(machine, ec);
  if (ec) return;
  auto rel = cwd.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return;
  auto it = rel.begin();
  std::string drive_folder = it->string();
  int drive = -1;
  if (drive_folder == "C") {
    drive = drive_c;
    ++it;
  } else if (drive_folder == "A" || drive_folder == "B") {
    drive = drive_folder == "A" ? drive_a : drive_b;
    auto disk = inserted_disk(drive);
    ++it;
    if (!disk || disk->folder.empty() || it == rel.end() || it->string() != disk->folder) return;
    ++it;
  } else {
    return;
  }
  std::string dir;
  for (; it != rel.end(); ++it) {
    if (it->string() == ".") continue;
    dir += "\\" + upper(it->string());
  }
  if (dir.empty()) dir = "\\";
  if (!directory_fits(dir)) return;
  auto& s = session();
  s.current_drive = static_cast<uint8_t>(drive);
  std::strcpy(s.current_dir[drive], dir.c_str());
}

void remove_stale_sessions(const std::filesystem::path& sessions) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(sessions, ec)) {
    auto name = e.path().filename().string();
    auto dot = name.find('.');
    if (dot == std::string::npos) continue;
    int pid = std::atoi(name.substr(0, dot).c_str());
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove(e.path(), ec);
  }
}

Result<void, std::string> make_session(const std::filesystem::path& machine) {
  auto sessions = machine / "sessions";
  std::error_code ec;
  std::filesystem::create_directories(sessions, ec);
  remove_stale_sessions(sessions);
  auto file = sessions / (std::to_string(getpid()) + ".session");
  uint8_t mode = bios::adapter() == bios::Adapter::mda ? 7 : 3;
  return detail::create_session(file.string(), mode);
}

std::vector<std::string> autoexec_environment() {
  auto text = read_dos_file("C:\\AUTOEXEC.BAT");
  return detail::environment_from_autoexec(text.value_or(""));
}

// The owner's way out through a signal: the terminal's scroll region and colours back,
// the session's files gone. Plain writes and unlinks only.
char owned_session_file[4096];
char owned_console_file[4096];
int owned_terminal_fd = -1;

void owner_signal_cleanup() {
  if (session().screen_started && owned_terminal_fd >= 0) {
    static const char reset[] = "\x1b[r\x1b[?7h\x1b[0m\x1b[?25h\r\n";
    ssize_t n = ::write(owned_terminal_fd, reset, sizeof reset - 1);
    (void)n;
  }
  if (session().title_saved && owned_terminal_fd >= 0) {
    static const char title_back[] = "\x1b[23;0t";
    ssize_t n = ::write(owned_terminal_fd, title_back, sizeof title_back - 1);
    (void)n;
  }
  if (owned_session_file[0]) ::unlink(owned_session_file);
  if (owned_console_file[0]) ::unlink(owned_console_file);
}

void prepare_owner_cleanup() {
  const std::string& file = detail::session_file();
  if (file.size() + 5 >= sizeof owned_session_file) return;
  std::strcpy(owned_session_file, file.c_str());
  std::strcpy(owned_console_file, (file + ".con").c_str());
  const char* screen_file = std::getenv("HVDOS_SCREEN");
  owned_terminal_fd = screen_file && *screen_file
                          ? ::open(screen_file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
                          : ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  detail::set_signal_cleanup(owner_signal_cleanup);
}

void common_start() {
  if (program().owns_session) prepare_owner_cleanup();
  detail::install_signal_handlers();
  std::atexit(finish_process);
}

}  // namespace

namespace detail {

uint16_t environment_paragraphs(const std::vector<std::string>& env, std::string_view path) {
  size_t bytes = 0;
  for (const auto& e : env) {
    if (bytes + e.size() + 1 > 32000) break;
    bytes += e.size() + 1;
  }
  if (bytes == 0) bytes = 1;
  bytes += 1 + 2 + path.size() + 1;
  return static_cast<uint16_t>((bytes + 15) / 16);
}

std::string encode_environment(const std::vector<std::string>& env) {
  std::string out;
  for (size_t i = 0; i < env.size(); ++i) {
    if (i) out += '\n';
    for (char c : env[i]) {
      if (c == '%')
        out += "%25";
      else if (c == '\n')
        out += "%0A";
      else
        out += c;
    }
  }
  return out;
}

std::vector<std::string> decode_environment(std::string_view text) {
  std::vector<std::string> env;
  if (text.empty()) return env;
  std::string entry;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      env.push_back(entry);
      entry.clear();
    } else if (c == '%' && i + 2 < text.size()) {
      std::string hex(text.substr(i + 1, 2));
      entry += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
      i += 2;
    } else {
      entry += c;
    }
  }
  env.push_back(entry);
  return env;
}

std::vector<std::string> environment_from_autoexec(std::string_view text) {
  std::vector<std::string> env;
  auto set = [&](const std::string& name, const std::string& value) {
    auto it = std::find_if(env.begin(), env.end(), [&](const std::string& e) {
      return e.size() > name.size() && e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (value.empty()) {
      if (it != env.end()) env.erase(it);
      return;
    }
    if (it != env.end())
      *it = name + "=" + value;
    else
      env.push_back(name + "=" + value);
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty() && line[0] == '@') line = trim(line.substr(1));
    std::string word;
    size_t i = 0;
    while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) word += line[i++];
    word = upper(word);
    std::string rest = line.substr(i);
    // The command word ends at a blank or "=" (PATH=C:\DOS); SET needs its blank.
    bool separated = !rest.empty() && (rest[0] == ' ' || rest[0] == '\t');
    std::optional<Setting> setting;
    if (word == "PATH" && (separated || (!rest.empty() && rest[0] == '=')))
      setting = path_setting(rest);
    else if (word == "PROMPT" && (rest.empty() || separated || rest[0] == '='))
      setting = prompt_setting(rest);
    else if (word == "SET" && separated)
      setting = set_setting(rest);
    if (setting) set(setting->name, setting->value);
  }
  bool has_comspec = std::any_of(env.begin(), env.end(),
                                 [](const std::string& e) { return e.rfind("COMSPEC=", 0) == 0; });
  if (!has_comspec) env.insert(env.begin(), "COMSPEC=C:\\COMMAND.COM");
  return env;
}

std::string tail_from_arguments(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    tail += ' ';
    if (a.find_first_of(" \t") != std::string::npos)
      tail += "\"" + a + "\"";
    else
      tail += a;
  }
  return tail;
}

std::optional<std::string> find_program(std::string_view name, std::string_view path_value,
                                        const std::vector<std::string>& extensions,
                                        const std::function<bool(const std::string&)>& exists) {
  if (name.empty()) return std::nullopt;
  std::string base(name);
  const std::string last_part = file_part(base);
  std::vector<std::string> candidates;
  auto dot = last_part.find('.');
  if (dot != std::string::npos) {
    std::string ext = upper(last_part.substr(dot));
    if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
      candidates.push_back(base);
  } else {
    for (const auto& ext : extensions) candidates.push_back(base + ext);
  }
  auto try_in = [&](const std::string& folder) -> std::optional<std::string> {
    for (const auto& c : candidates) {
      std::string full = folder + c;
      if (exists(full)) return full;
    }
    return std::nullopt;
  };
  if (auto hit = try_in("")) return hit;
  // A name with a drive or a directory is looked for there only.
  if (base.find_first_of("\\:") != std::string::npos) return std::nullopt;
  for (const auto& entry : path_entries(path_value))
    if (auto hit = try_in(entry)) return hit;
  return std::nullopt;
}

uint16_t exit_word(bool signaled, int code, uint8_t termination_type) {
  if (signaled) {
    // Ended by the interrupt signal: as Ctrl-C. Another signal: a crash, code 255.
    if (code == SIGINT) return 0x0100;
    return 0x00FF;
  }
  return static_cast<uint16_t>(termination_type << 8 | (code & 0xFF));
}

Result<void, std::string> boot_session(const std::string& folder) {
  settle_screen_file();
  auto& p = program();
  if (auto made = make_session(folder); !made) return made;
  p.owns_session = true;
  p.started = true;
  p.program = "C:\\HVDOS";
  p.environment = autoexec_environment();
  // DOS standard output and error are the screen when hvdos's own are a terminal (or
  // when asked for); otherwise what hvdos got, so "hvdos /C DIR > LIST.TXT" works.
  const char* mode = std::getenv("HVDOS_STDOUT");
  bool to_screen = mode && std::string_view(mode) == "screen";
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (!to_screen && !isatty(fd)) continue;
    int con = open_console_fd();
    if (con >= 0) {
      dup2(con, fd);
      ::close(con);
    }
  }
  common_start();
  enter_keyboard_mode();
  return {};
}

void end_session() {
  finish_process();
}

}  // namespace detail

void start(int argc, char** argv) {
  auto& p = program();
  if (p.started) return;
  p.started = true;
  // Without TZ the C library looks at /etc/localtime again at every time conversion (a
  // host call for each entry of a zipfile); naming the same zone once spares them.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  if (const char* tail = std::getenv(detail::tail_variable)) {
    // Started by a program of our PC.
    p.tail = tail;
    const char* prog = std::getenv(detail::program_variable);
    p.program = prog ? prog : "";
    const char* env = std::getenv(detail::environment_variable);
    p.environment = detail::decode_environment(env ? env : "");
    const char* file = std::getenv(detail::session_variable);
    if (!file || !detail::attach_session(file)) {
      // The session is gone (its hvdos ended): carry on with a state of our own.
      detail::init_session_state(session(), bios::adapter() == bios::Adapter::mda ? 7 : 3);
    } else {
      p.parent_listens = true;
    }
    p.depth = static_cast<int>(number_variable(detail::depth_variable, 1 << 20).value_or(0));
    if (auto m = number_variable(detail::memory_variable, 0xFFFF))
      p.memory = static_cast<uint16_t>(*m);
    p.child_memory = p.memory;
    common_start();
    return;
  }
  // Started from a host shell.
  detail::settle_screen_file();
  p.tail = detail::tail_from_arguments(argc, argv);
  std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "";
  auto machine = machine_folder();
  auto image = load_machine_image(installed_machine_image());
  auto prepared =
      image ? prepare_machine(machine, *image) : Result<void, std::string>(image.error());
  if (!prepared) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), prepared.error().c_str());
    std::exit(1);
  }
  if (make_session(machine)) p.owns_session = true;
  take_host_working_folder(machine);
  p.program = upper(name);
  p.environment = autoexec_environment();
  common_start();
}

const std::string& command_tail() {
  return program().tail;
}

std::vector<std::string> tail_words() {
  return tail_words_of(program().tail);
}

const std::string& program_path() {
  return program().program;
}

void exit(uint8_t code, Termination how) {
  // The platform's own ends (an abort at the critical-error prompt) set the type first.
  if (how != Termination::normal) session().termination_type = static_cast<uint8_t>(how);
  bios::flush_screen();
  finish_process();
  std::exit(code);
}

void exit_ctrl_c() {
  bios::write_tty("^C\r\n");
  exit(0, Termination::ctrl_c);
}

void exit_not_loaded(Error e, std::string_view program_file) {
  if (program().parent_listens) {
    session().exec_error = static_cast<uint8_t>(e);
  } else {
    if (session().cursor_column != 0) bios::write_tty("\r\n");
    bios::write_tty("Cannot run " + std::string(program_file) + ": " + error_text(e) + "\r\n");
  }
  exit(1);
}

std::optional<uint16_t> memory_given() {
  return program().memory;
}

void set_memory_for_child(std::optional<uint16_t> paragraphs) {
  program().child_memory = paragraphs;
}

std::optional<std::string> getenv(std::string_view name) {
  for (const auto& e : program().environment)
    if (e.size() > name.size() && e[name.size()] == '=' && e.compare(0, name.size(), name) == 0)
      return e.substr(name.size() + 1);
  return std::nullopt;
}

void setenv(std::string_view name, std::string_view value) {
  auto& env = program().environment;
  std::string prefix = std::string(name) + "=";
  auto it = std::find_if(env.begin(), env.end(),
                         [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  if (value.empty()) {
    if (it != env.end()) env.erase(it);
    return;
  }
  if (it != env.end())
    *it = prefix + std::string(value);
  else
    env.push_back(prefix + std::string(value));
}

const std::vector<std::string>& environment() {
  return program().environment;
}

uint16_t last_exit_word() {
  return program().last_exit_word;
}

std::optional<std::string> search_program(std::string_view name, std::string_view path_value,
                                          const std::vector<std::string>& extensions) {
  // A device (CON, NUL.EXE) answers every name but is no program file: nothing can be
  // loaded from it, so the search goes on past it.
  auto exists = [](const std::string& candidate) {
    if (device_name(file_part(candidate))) return false;
    auto a = get_attributes(candidate);
    return a.ok() && !(*a & (attr::directory | attr::volume_label));
  };
  auto hit = detail::find_program(name, path_value, extensions, exists);
  if (!hit) return std::nullopt;
  auto full = full_path(*hit);
  return full ? *full : *hit;
}

namespace {

// Whether the file starts as a host program does ("#!" or ELF's magic); nullopt when
// it cannot be read.
std::optional<bool> starts_as_host_program(const std::string& host) {
  char magic[4] = {0, 0, 0, 0};
  FILE* f = std::fopen(host.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  size_t n = std::fread(magic, 1, sizeof magic, f);
  (void)n;
  std::fclose(f);
  static constexpr char elf[4] = {0x7f, 'E', 'L', 'F'};
  return (magic[0] == '#' && magic[1] == '!') || std::memcmp(magic, elf, 4) == 0;
}

// The child's host process: `listed` with the tail's words as a host shell would give
// them, and the host environment with the child's start-up data in place of ours.
detail::LaunchRequest child_request(const std::string& listed, const std::string& full,
                                    std::string_view tail,
                                    const std::vector<std::string>& child_env) {
  const auto& p = program();
  std::vector<std::string> words = tail_words_of(tail);
  detail::LaunchRequest request;
  request.file = listed;
  request.argv = {listed};
  request.argv.insert(request.argv.end(), words.begin(), words.end());
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    if (name == detail::tail_variable || name == detail::environment_variable ||
        name == detail::program_variable || name == detail::session_variable ||
        name == detail::libexec_variable || name == detail::depth_variable ||
        name == detail::memory_variable)
      continue;
    request.environment.emplace_back(entry);
  }
  auto set = [&](std::string_view variable, const std::string& value) {
    request.environment.push_back(std::string(variable) + "=" + value);
  };
  set(detail::tail_variable, std::string(tail));
  set(detail::environment_variable, detail::encode_environment(child_env));
  set(detail::depth_variable, std::to_string(p.depth + 1));
  if (p.child_memory) set(detail::memory_variable, std::to_string(*p.child_memory));
  set(detail::program_variable, full);
  if (!detail::session_file().empty()) set(detail::session_variable, detail::session_file());
  set(detail::libexec_variable, libexec_folder().string());
  if (auto folder = working_folder_of_child()) request.working_folder = *folder;
  return request;
}

// What the child's run gives its parent: DOS's EXEC error when it could not be
// loaded, else its exit code word.
Result<uint16_t> outcome_of_child(const detail::LaunchOutcome& outcome, const std::string& full) {
  if (!outcome.started) return refuse_start("Cannot start " + full + ": " + outcome.error);
  if (uint8_t e = session().exec_error; e != 0) {
    session().exec_error = 0;
    session().termination_type = 0;
    return static_cast<Error>(e);
  }
  uint16_t word = detail::exit_word(outcome.signaled, outcome.code, session().termination_type);
  session().termination_type = 0;
  if ((word >> 8) == static_cast<uint8_t>(Termination::critical_abort)) report_run_incomplete();
  if (outcome.signaled && outcome.code == SIGINT) bios::write_tty("^C\r\n");
  program().last_exit_word = word;
  return word;
}

}  // namespace

Result<uint16_t> exec(std::string_view program_path, std::string_view tail,
                      const std::vector<std::string>* env) {
  detail::drop_read_ahead();     // the child may change what this program read ahead
  detail::write_out_gathered();  // and sees every byte written
  auto& p = program();
  auto full = full_path(program_path);
  if (!full) return full.error();
  if (auto a = get_attributes(*full); !a) return a.error();  // file or path not found
  auto host = host_path(*full);
  if (!host) return Error::file_not_found;
  struct stat st {};
  if (::stat(host->c_str(), &st) != 0) return Error::file_not_found;
  if (S_ISDIR(st.st_mode)) return Error::access_denied;
  const std::optional<bool> host_program_file = starts_as_host_program(*host);
  if (!host_program_file) return Error::access_denied;

  // Programs one inside another: each is a host process, so the session bounds them.
  if (p.depth + 1 >= max_nested_programs)
    return refuse_start("Too many programs running (" + std::to_string(max_nested_programs) +
                        " nested): " + *full + " not started");

  // A host program runs only when the machine lists it, and then what runs is the
  // host program the list names, never the bytes of the file on the drive. Every other
  // program file is a DOS program for the x86 core.
  const std::vector<std::string>& child_env = env ? *env : p.environment;
  if (p.child_memory) {
    // The child is loaded into what this program left free; a DOS program's core
    // checks its own image there, the rest is checked here.
    bool fits = *host_program_file ? fits_in_memory(*p.child_memory, child_env, *full, st.st_size)
                                   : 1u + detail::environment_paragraphs(child_env, *full) + 0x10 <=
                                         *p.child_memory;
    if (!fits) return Error::insufficient_memory;
  }
  std::optional<std::string> listed;
  if (!*host_program_file) {
    listed = dos_executable_core();
    if (!listed) return refuse_start("This PC cannot run the DOS executable " + *full);
  } else {
    listed = listed_host_program(*full);
    if (!listed)
      return refuse_start(
          *full + " is a host program; this PC runs only the host programs its machine lists");
  }
  detail::LaunchRequest request = child_request(*listed, *full, tail, child_env);

  bios::flush_screen();
  auto& s = session();
  s.termination_type = 0;
  s.exec_error = 0;
  detail::hold_break(true);
  detail::LaunchOutcome outcome = detail::launcher().run(request);
  detail::hold_break(false);
  detail::screen().others_drew();
  return outcome_of_child(outcome, *full);
}

bool take_run_incomplete() {
  bool was = session().run_incomplete != 0;
  session().run_incomplete = 0;
  return was;
}

void report_run_incomplete() {
  session().run_incomplete = 1;
}

void tell_user(std::string_view line) {
  bios::write_tty(std::string(line) + "\r\n");
  if (!detail::screen_terminal().seen()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
}

}  // namespace dos
