#include "launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dos::detail {

namespace {

std::vector<char*> pointers(const std::vector<std::string>& v) {
  std::vector<char*> p;
  for (const auto& s : v) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

class ForkLauncher : public Launcher {
 public:
  LaunchOutcome run(const LaunchRequest& r) override {
    LaunchOutcome outcome;
    auto argv = pointers(r.argv);
    auto envp = pointers(r.environment);
    // A pipe that closes on a successful exec tells the parent whether it started.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
      outcome.error = std::strerror(errno);
      return outcome;
    }
    pid_t pid = fork();
    if (pid < 0) {
      outcome.error = std::strerror(errno);
      ::close(report[0]);
      ::close(report[1]);
      return outcome;
    }
    if (pid == 0) {
      ::close(report[0]);
      if (!r.working_folder.empty() && chdir(r.working_folder.c_str()) != 0) {
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        _exit(127);
      }
      execve(r.file.c_str(), argv.data(), envp.data());
      int e = errno;
      (void)!::write(report[1], &e, sizeof e);
      _exit(127);
    }
    ::close(report[1]);
    int child_errno = 0;
    ssize_t got;
    do got = ::read(report[0], &child_errno, sizeof child_errno);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof child_errno) {
      outcome.error = std::strerror(child_errno);
      return outcome;
    }
    outcome.started = true;
    if (WIFSIGNALED(status)) {
      outcome.signaled = true;
      outcome.code = WTERMSIG(status);
    } else {
      outcome.code = WEXITSTATUS(status);
    }
    return outcome;
  }
};

Launcher* replacement = nullptr;

}  // namespace

Launcher& launcher() {
  static ForkLauncher real;
  return replacement ? *replacement : real;
}

void set_launcher(Launcher* r) { replacement = r; }

}  // namespace dos::detail
