#include "bench/measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

extern char** environ;

namespace bench {

Measure run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& dir, const std::filesystem::path& input) {
  int pipefd[2];
  if (pipe(pipefd) != 0) std::exit(2);
  auto start = std::chrono::steady_clock::now();
  pid_t measurer = fork();
  if (measurer == 0) {
    close(pipefd[0]);
    // posix_spawn shares memory until the exec, so the child's peak is its own.
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, a[0], &actions, nullptr, a.data(), environ) != 0) _exit(127);
    int status = 0;
    waitpid(child, &status, 0);
    struct rusage ru {};
    getrusage(RUSAGE_CHILDREN, &ru);
    long out[3] = {ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128,
                   (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec +
                       ru.ru_stime.tv_usec};
    if (write(pipefd[1], out, sizeof out) != sizeof out) _exit(1);
    _exit(0);
  }
  close(pipefd[1]);
  long out[3] = {0, -1, 0};
  if (read(pipefd[0], out, sizeof out) != sizeof out) out[1] = -1;
  close(pipefd[0]);
  waitpid(measurer, nullptr, 0);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_kb = out[0];
  m.exit_code = static_cast<int>(out[1]);
  m.cpu = static_cast<double>(out[2]) / 1e6;
  return m;
}

}  // namespace bench
