/*
 * Gives each test a throw-away DOS machine on disk and runs programs against it, with files as the
 * standard handles or on a pseudo-terminal. A Machine turns DOS paths into host paths, builds the
 * environment that points a program at its folder, and collects exit code, output and recording
 * after the program has ended. A TerminalRun takes the same environment but stays interactive: the
 * test types, reads and waits while hvdos runs, and what the terminal receives gathers in seen_.
 * The functions at the end search /proc for processes that carry a machine's folder in their
 * environment.
 */
#include "tests/harness/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Declared outside the namespace, because inside it the name would mean a variable of hvtest and
// not the one of the C library.
extern char** environ;

namespace hvtest {

namespace fs = std::filesystem;

namespace {

// toupper takes only EOF or the value of an unsigned char, so a byte from 0x80 up, negative where
// char is signed, is cast first.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Runs `argv` with `env`, stdin from `input`, stdout and stderr to files.
int run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const fs::path& input, const fs::path& out, const fs::path& err) {
  // Both arrays are built before the fork and only borrow the strings' memory, so `argv` and `env`
  // must stay unchanged until the exec. The null pointer at the end of each is what execve stops
  // at.
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open(input.c_str(), O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int r = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(o, 1);
    dup2(r, 2);
    // The program gets only its three standard handles from us.
    for (int fd : {in, o, r})
      if (fd > 2) ::close(fd);
    // No controlling terminal: the screen goes to HVDOS_SCREEN only.
    setsid();
    execve(a[0], a.data(), e.data());
    // Reached only when execve fails. _exit leaves the stdio buffers copied from the test process
    // unflushed, so that nothing of the test's own output is written twice.
    _exit(127);
  }
  int status = 0;
  // A signal to the test process can interrupt the wait. Only that case is tried again, and there
  // is no time limit: a program that never ends holds the test here.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // A death by signal becomes 128 plus its number, as shells report it: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

fs::path hvdos_path() {
  return HVTEST_HVDOS;
}
fs::path libexec_folder() {
  return HVTEST_LIBEXEC;
}

// folder_ is computed from temp_, so temp_ has to stay declared before it in the class.
Machine::Machine() : folder_(temp_.path() / "machine") {
  // The first run of hvdos makes the fresh machine.
  auto r = hvdos({"disk", "A"});
  if (r.exit_code != 0) throw std::runtime_error("cannot make a machine: " + r.stderr_bytes);
}

Machine::~Machine() = default;

fs::path Machine::drive(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter == 'C') return folder_ / "C";
  // The disk now in the drive, as <drive>/drive.cfg records it ("disk=DISK2").
  fs::path folder = folder_ / std::string(1, letter);
  std::istringstream lines(slurp(folder / "drive.cfg"));
  std::string line;
  // The first line that names a disk decides. A bare "disk=" has just 5 characters and counts as
  // no disk, which the caller sees as an empty path.
  while (std::getline(lines, line))
    if (line.rfind("disk=", 0) == 0 && line.size() > 5) return folder / line.substr(5);
  return {};
}

// Walks the path one part at a time, replacing each with the name really on the host. A path
// without a drive letter is taken from the root of C:, so "HV\X" and "C:\HV\X" give the same
// result.
fs::path Machine::host(const std::string& dos_path) const {
  std::string p = dos_path;
  char letter = 'C';
  if (p.size() >= 2 && p[1] == ':') {
    letter = p[0];
    p = p.substr(2);
  }
  fs::path at = drive(letter);
  // No disk in the drive: a path that exists nowhere.
  if (at.empty()) at = folder_ / std::string(1, letter) / "(no disk)";
  std::istringstream parts(p);
  std::string part;
  while (std::getline(parts, part, '\\')) {
    // A leading or doubled backslash yields an empty part, which names nothing.
    if (part.empty()) continue;
    fs::path found;
    // With the error code, a folder that does not exist lists as empty instead of throwing. So
    // after the first missing part the remaining ones are simply appended in upper case: with
    // C:\HV present but empty, "c:\hv\new\a.txt" ends in HV/NEW/A.TXT.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(at, ec))
      if (upper(e.path().filename().string()) == upper(part)) found = e.path();
    at = found.empty() ? at / upper(part) : found;
  }
  return at;
}

void Machine::write_file(const std::string& dos_path, const std::string& bytes) const {
  auto h = host(dos_path);
  fs::create_directories(h.parent_path());
  spit(h, bytes);
}

std::string Machine::read_file(const std::string& dos_path) const {
  return slurp(host(dos_path));
}

bool Machine::exists(const std::string& dos_path) const {
  return fs::exists(host(dos_path));
}

void Machine::make_dir(const std::string& dos_path) const {
  fs::create_directories(host(dos_path));
}

void Machine::list_host_program(const std::string& dos_path,
                                const std::string& host_program) const {
  write_file(dos_path, "#!/bin/sh\n# A host program of this machine: " + host_program + "\n");
  // The stream is a temporary, closed at the end of the statement, so the line is on disk before a
  // later run reads the file. Appending keeps the programs listed earlier.
  std::ofstream(folder_ / "host-programs.cfg", std::ios::app)
      << dos_path << " = " << host_program << "\n";
}

// Copies the test process's environment except for the names set here, then adds this machine's
// values and `extra`. The inherited HVDOS_ variables listed below are dropped even when nothing
// replaces them, so that a test started from within a session does not pass that session's
// settings on.
std::vector<std::string> Machine::environment(const std::vector<std::string>& extra) const {
  std::vector<std::string> env;
  auto overridden = [&](std::string_view entry) {
    auto name = entry.substr(0, entry.find('='));
    if (name == "HVDOS_MACHINE" || name == "HVDOS_LIBEXEC" || name == "HVDOS_SCREEN" ||
        name == "HVDOS_STDOUT" || name == "HVDOS_VIDEO" || name == "HVDOS_SESSION" ||
        name == "HVDOS_TAIL" || name == "HVDOS_DOSENV" || name == "HVDOS_PROGRAM")
      return true;
    for (const auto& x : extra)
      if (x.substr(0, x.find('=')) == name) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) env.emplace_back(*e);
  env.push_back("HVDOS_MACHINE=" + folder_.string());
  env.push_back("HVDOS_LIBEXEC=" + libexec_folder().string());
  // An entry that ends at its first "=" removes the variable: "HVDOS_SCREEN=" has already kept the
  // inherited one out and is not added itself, so the program finds it unset, not empty.
  for (const auto& x : extra)
    if (x.find('=') != x.size() - 1) env.push_back(x);
  return env;
}

RunResult Machine::run_program(const fs::path& program, const std::vector<std::string>& args,
                               const std::string& keys, const std::vector<std::string>& extra) {
  // Shared by all machines of the test process and counted up without a lock, so runs must not be
  // started from several threads at once.
  static int counter = 0;
  // The files lie beside the machine's folder, not in it, so that the programs of the machine do
  // not meet them: a first run uses run1.keys, run1.out, run1.err and run1.screen.
  fs::path base = folder_.parent_path() / ("run" + std::to_string(++counter));
  fs::path screen = base.string() + ".screen", in = base.string() + ".keys",
           out = base.string() + ".out", err = base.string() + ".err";
  spit(in, keys);
  std::vector<std::string> env_extra;
  const bool screen_given = std::any_of(extra.begin(), extra.end(), [](const std::string& x) {
    return x.rfind("HVDOS_SCREEN=", 0) == 0;
  });
  if (!screen_given) env_extra.push_back("HVDOS_SCREEN=" + screen.string());
  env_extra.insert(env_extra.end(), extra.begin(), extra.end());
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r;
  r.exit_code = run_process(argv, environment(env_extra), in, out, err);
  r.stdout_bytes = slurp(out);
  r.stderr_bytes = slurp(err);
  // This is the run's own file whatever HVDOS_SCREEN the caller gave; a recording sent elsewhere
  // has to be read by the caller.
  r.screen = slurp(screen);
  return r;
}

RunResult Machine::run(const std::string& line, const std::string& keys, bool stdout_to_screen) {
  std::vector<std::string> extra;
  // Otherwise the variable stays unset, as environment() drops an inherited one.
  if (stdout_to_screen) extra.push_back("HVDOS_STDOUT=screen");
  return run_program(hvdos_path(), {"/C", line}, keys, extra);
}

RunResult Machine::hvdos(const std::vector<std::string>& args, const std::string& keys) {
  return run_program(hvdos_path(), args, keys);
}

TerminalRun::TerminalRun(const Machine& machine, const std::vector<std::string>& args, int rows,
                         int columns, const std::vector<std::string>& extra_env) {
  // Makes environment() leave the variable out.
  std::vector<std::string> extra = {"HVDOS_SCREEN="};
  extra.insert(extra.end(), extra_env.begin(), extra_env.end());
  std::vector<std::string> env = machine.environment(extra);
  std::vector<std::string> argv = {hvdos_path().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a, e;
  for (auto& x : argv) a.push_back(x.data());
  a.push_back(nullptr);
  for (auto& x : env) e.push_back(x.data());
  e.push_back(nullptr);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // hvdos runs below a stand-in for the user's shell, which leads the terminal's
  // session (so hvdos is a job of it, as from a shell), reports hvdos's end and stays
  // until the run is destroyed, as a shell stays after its job.
  int report[2], ended[2];
  if (pipe2(report, O_CLOEXEC) != 0 || pipe2(ended, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  shell_ = forkpty(&master_, nullptr, nullptr, &size);
  if (shell_ < 0) throw std::runtime_error("forkpty failed");
  if (shell_ == 0) {
    // Closing the master sends SIGHUP to the session leader. Its default action would end the
    // shell before it could report how hvdos ended.
    signal(SIGHUP, SIG_IGN);
    // The cooked mode a shell leaves for its jobs.
    struct termios mode {};
    tcgetattr(STDIN_FILENO, &mode);
    mode.c_lflag |= ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    mode.c_iflag |= ICRNL;
    mode.c_oflag |= OPOST | ONLCR;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    // Read back, because tcsetattr may succeed without taking over every setting. The mode is sent
    // before the fork, so it is the one hvdos starts with.
    tcgetattr(STDIN_FILENO, &mode);
    (void)!::write(report[1], &mode, sizeof mode);
    pid_t child = fork();
    if (child == 0) {
      // An ignored signal stays ignored across execve, so hvdos would otherwise start deaf to
      // SIGHUP.
      signal(SIGHUP, SIG_DFL);
      execve(a[0], a.data(), e.data());
      _exit(127);
    }
    (void)!::write(report[1], &child, sizeof child);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    (void)!::write(ended[1], &status, sizeof status);
    // Staying alive keeps the terminal's other side open, so the master can still be read after
    // hvdos has ended. The destructor kills this process.
    for (;;) pause();
  }
  ::close(report[1]);
  ::close(ended[1]);
  ended_fd_ = ended[0];
  // Works only because the parent has closed its own write ends: if the shell dies early, read
  // gives 0 and this throws instead of blocking forever.
  auto read_all = [&](void* to, size_t size) {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
      ssize_t n = ::read(report[0], p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("the terminal's shell gave no report");
      p += n;
      size -= static_cast<size_t>(n);
    }
  };
  // The same order as the shell writes them: mode, then process number.
  read_all(&initial_mode_, sizeof initial_mode_);
  read_all(&pid_, sizeof pid_);
  ::close(report[0]);
}

TerminalRun::~TerminalRun() {
  // After wait() the shell has reaped hvdos and its number may belong to another process, so it is
  // not signalled then. Only the shell is a child of the test process and can be waited for here.
  if (!ended_ && pid_ > 0) ::kill(pid_, SIGKILL);
  ::kill(shell_, SIGKILL);
  int status;
  waitpid(shell_, &status, 0);
  if (master_ >= 0) ::close(master_);
  ::close(ended_fd_);
}

bool TerminalRun::read_until(const std::string& text, size_t from, int timeout_ms) {
  // Searches all the text gathered so far, so a match split over two reads is found, and one that
  // came earlier returns at once. The timeout starts anew with each read: it limits the silence,
  // not the whole wait.
  while (seen_.find(text, from) == std::string::npos) {
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

int TerminalRun::wait() {
  if (ended_) return status_;
  // Read the terminal meanwhile, so that the run never blocks on a full one.
  for (;;) {
    pollfd p[2] = {{ended_fd_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(p, master_ >= 0 ? 2 : 1, 60000) <= 0) throw std::runtime_error("hvdos does not end");
    // The status pipe is looked at first; output still in the terminal is fetched after the loop.
    if (p[0].revents) break;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(master_);
      // From here on only the status pipe is polled, as after hang_up().
      master_ = -1;
      continue;
    }
    seen_.append(buffer, static_cast<size_t>(n));
  }
  // Fails when the shell is gone without a report, since the pipe then gives 0 bytes. The value is
  // a raw wait status, to be taken apart with WIFEXITED and its kin, unlike RunResult's exit code.
  if (::read(ended_fd_, &status_, sizeof status_) != sizeof status_)
    throw std::runtime_error("hvdos's end is not known");
  ended_ = true;
  // What hvdos wrote last is in the terminal already.
  while (master_ >= 0) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    seen_.append(buffer, static_cast<size_t>(n));
  }
  return status_;
}

// A write may take only part of the keys, so the rest is sent until none is left.
void TerminalRun::type(const std::string& keys) {
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot type on the terminal");
    done += static_cast<size_t>(n);
  }
}

struct termios TerminalRun::mode() const {
  struct termios t {};
  tcgetattr(master_, &t);
  return t;
}

bool TerminalRun::wait_for_raw_mode() {
  // The mode is set by hvdos without a word on the terminal: look until it is.
  for (int i = 0; i < 20000; ++i) {
    // The constructor's shell switched ECHO on, so finding it off means that hvdos has changed the
    // mode. With 1 ms between looks, the loop gives up after 20 seconds or a little more.
    if (!(mode().c_lflag & ECHO)) return true;
    usleep(1000);
  }
  return false;
}

void TerminalRun::resize(int rows, int columns) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel tells the terminal's foreground processes of a changed size with SIGWINCH.
  ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalRun::hang_up() {
  ::close(master_);
  // Tells wait() to poll the status pipe alone and keeps the destructor from closing the number
  // again.
  master_ = -1;
}

// Children inherit the variable, so programs started by hvdos are found too. A TerminalRun's shell
// is not: it never execs and still shows the test process's environment.
std::vector<pid_t> processes_of(const Machine& machine) {
  std::string mark = "HVDOS_MACHINE=" + machine.folder().string();
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::string env = slurp(e.path() / "environ");
    size_t at = 0;
    while (at < env.size()) {
      size_t end = env.find('\0', at);
      if (end == std::string::npos) end = env.size();
      // Entries are separated by NUL and compared whole, so a folder whose path merely begins with
      // this one does not match.
      if (env.compare(at, end - at, mark) == 0) {
        // A zombie is gone already, only not yet waited for by its parent.
        std::string stat = slurp(e.path() / "stat");
        // The state letter stands two places after the parenthesis that closes the program's name,
        // as in "12 (sh) Z". The last one is searched for, because the name may hold parentheses
        // itself.
        auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z')
          found.push_back(std::stoi(name));
        break;
      }
      at = end + 1;
    }
  }
  return found;
}

bool no_processes_within(const Machine& machine, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Looked at before the clock, so even a timeout of 0 gets one real check.
    if (processes_of(machine).empty()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace hvtest
