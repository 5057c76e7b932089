#include "harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace hvtest {

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Runs `argv` with `env`, stdin from `input`, stdout and stderr to files.
int run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const fs::path& input, const fs::path& out, const fs::path& err) {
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
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

fs::path hvdos_path() { return HVTEST_HVDOS; }
fs::path libexec_folder() { return HVTEST_LIBEXEC; }

Machine::Machine() {
  std::string pattern = (fs::temp_directory_path() / "hvtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = fs::path(pattern) / "machine";
  // The first run of hvdos makes the fresh machine.
  auto r = hvdos({"disk", "A"});
  if (r.exit_code != 0) throw std::runtime_error("cannot make a machine: " + r.stderr_bytes);
}

Machine::~Machine() {
  std::error_code ec;
  fs::remove_all(folder_.parent_path(), ec);
}

fs::path Machine::drive(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter == 'C') return folder_ / "C";
  // The disk now in the drive, as <drive>/drive.cfg records it ("disk=DISK2").
  fs::path folder = folder_ / std::string(1, letter);
  std::istringstream lines(slurp(folder / "drive.cfg"));
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("disk=", 0) == 0 && line.size() > 5) return folder / line.substr(5);
  return {};
}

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
    if (part.empty()) continue;
    fs::path found;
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

std::string Machine::read_file(const std::string& dos_path) const { return slurp(host(dos_path)); }

bool Machine::exists(const std::string& dos_path) const { return fs::exists(host(dos_path)); }

void Machine::make_dir(const std::string& dos_path) const { fs::create_directories(host(dos_path)); }

void Machine::list_host_program(const std::string& dos_path, const std::string& host_program) const {
  write_file(dos_path, "#!/bin/sh\n# A host program of this machine: " + host_program + "\n");
  std::ofstream(folder_ / "host-programs.cfg", std::ios::app) << dos_path << " = " << host_program
                                                              << "\n";
}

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
  for (const auto& x : extra)
    if (x.find('=') != x.size() - 1) env.push_back(x);
  return env;
}

RunResult Machine::run_program(const fs::path& program, const std::vector<std::string>& args,
                               const std::string& keys, const std::vector<std::string>& extra) {
  static int counter = 0;
  fs::path base = folder_.parent_path() / ("run" + std::to_string(++counter));
  fs::path screen = base.string() + ".screen", in = base.string() + ".keys",
           out = base.string() + ".out", err = base.string() + ".err";
  spit(in, keys);
  std::vector<std::string> env_extra = {"HVDOS_SCREEN=" + screen.string()};
  env_extra.insert(env_extra.end(), extra.begin(), extra.end());
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r;
  r.exit_code = run_process(argv, environment(env_extra), in, out, err);
  r.stdout_bytes = slurp(out);
  r.stderr_bytes = slurp(err);
  r.screen = slurp(screen);
  return r;
}

RunResult Machine::run(const std::string& line, const std::string& keys, bool stdout_to_screen) {
  std::vector<std::string> extra;
  if (stdout_to_screen) extra.push_back("HVDOS_STDOUT=screen");
  return run_program(hvdos_path(), {"/C", line}, keys, extra);
}

RunResult Machine::hvdos(const std::vector<std::string>& args, const std::string& keys) {
  return run_program(hvdos_path(), args, keys);
}

}  // namespace hvtest
