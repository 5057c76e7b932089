#include "tests/platform_process/small_file_system.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fstream>
#include <sstream>

namespace hvtest {

namespace fs = std::filesystem;

std::string host_file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

SmallFileSystem run_on_small_file_system(const Machine& machine, const char* script,
                                         const std::vector<std::string>& args) {
  fs::path base = machine.folder().parent_path();
  SmallFileSystem run{base / "small", base / "out"};
  fs::create_directories(run.small);
  fs::create_directories(run.out);
  std::vector<std::string> env;
  for (auto& e : machine.environment())
    if (e.rfind("HVDOS_MACHINE=", 0) != 0) env.push_back(e);
  env.push_back("HVDOS=" + hvdos_path().string());
  std::vector<std::string> argv = {
      "unshare",       geteuid() == 0 ? "-m" : "-Urm", "sh", "-c", script, "sh", run.small.string(),
      run.out.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> a, e;
  for (auto& x : argv) a.push_back(x.data());
  a.push_back(nullptr);
  for (auto& x : env) e.push_back(x.data());
  e.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    execvpe(a[0], a.data(), e.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.mounted = fs::exists(run.out / "mounted");
  return run;
}

}  // namespace hvtest
