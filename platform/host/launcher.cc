#include "host/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace dos::detail {

namespace {

// The child being waited for; 0 when none. Written with the ending signals blocked.
volatile pid_t running_child = 0;

// The signals whose handlers look at running_child.
sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, sig);
  return set;
}

std::vector<char*> pointers(const std::vector<std::string>& v) {
  std::vector<char*> p;
  for (const auto& s : v) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

// In the child before its exec: `file` as descriptor `fd` (nothing for an empty name).
bool redirect(const std::string& file, int fd, int flags) {
  if (file.empty()) return true;
  int opened = ::open(file.c_str(), flags | O_NOCTTY, 0666);
  if (opened < 0) return false;
  if (opened != fd) {
    if (::dup2(opened, fd) < 0) return false;
    ::close(opened);
  }
  return true;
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
    // No ending signal between the fork and the record of the child's id.
    sigset_t ending = ending_signals(), before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
      outcome.error = std::strerror(errno);
      sigprocmask(SIG_SETMASK, &before, nullptr);
      ::close(report[0]);
      ::close(report[1]);
      return outcome;
    }
    if (pid == 0) {
      // The parent's handlers are not the child's: until the exec, a signal ends it.
      for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) signal(sig, SIG_DFL);
      // A parent that dies without a word (SIGKILL) still ends its child.
      prctl(PR_SET_PDEATHSIG, SIGHUP);
      if (getppid() != parent) _exit(129);
      sigprocmask(SIG_SETMASK, &before, nullptr);
      ::close(report[0]);
      if (!r.working_folder.empty() && chdir(r.working_folder.c_str()) != 0) {
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        _exit(127);
      }
      if (!redirect(r.input_file, STDIN_FILENO, O_RDONLY) ||
          !redirect(r.output_file, STDOUT_FILENO, O_WRONLY | O_CREAT | O_APPEND) ||
          !redirect(r.error_file, STDERR_FILENO, O_WRONLY | O_CREAT | O_APPEND)) {
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        _exit(127);
      }
      execve(r.file.c_str(), argv.data(), envp.data());
      int e = errno;
      (void)!::write(report[1], &e, sizeof e);
      _exit(127);
    }
    running_child = pid;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ::close(report[1]);
    int child_errno = 0;
    ssize_t got;
    do got = ::read(report[0], &child_errno, sizeof child_errno);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    running_child = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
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

}  // namespace

Launcher& launcher() {
  static ForkLauncher real;
  return real;
}

void signal_running_child(int sig) {
  pid_t child = running_child;
  if (child > 0) ::kill(child, sig);
}

void end_running_child(int sig) {
  pid_t child = running_child;
  if (child <= 0) return;
  ::kill(child, sig);
  // The child ends its own child first; give the chain time, then end it for good.
  // Each program of a deep session waits so for the one below it: a short step keeps
  // the whole chain's end within moments.
  const struct timespec step = {0, 1000 * 1000};
  for (int i = 0; i < 5000; ++i) {
    int status;
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r == child || (r < 0 && errno != EINTR)) {
      running_child = 0;
      return;
    }
    nanosleep(&step, nullptr);
  }
  ::kill(child, SIGKILL);
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  running_child = 0;
}

}  // namespace dos::detail
