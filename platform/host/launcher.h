// Inside the platform: starting a host process and waiting for it, behind an interface.
#pragma once

#include <string>
#include <vector>

namespace dos::detail {

struct LaunchRequest {
  std::string file;  // the host file to execute
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // the host environment, "NAME=value"
  std::string working_folder;
  // Host files for the child's standard input, output and error; empty: this
  // process's own. Output files are created or appended to.
  std::string input_file, output_file, error_file;
};

struct LaunchOutcome {
  bool started = false;
  bool signaled = false;  // ended by a signal (then `code` is the signal number)
  int code = 0;
  std::string error;  // why it did not start
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual LaunchOutcome run(const LaunchRequest& request) = 0;
};

Launcher& launcher();

// The child the real launcher is waiting for, for the signal handlers: a signal that
// ends this process ends the child first, so no program of the session outlives its
// parent. Both are async-signal-safe.
// Sends `sig` to the running child (nothing when none runs).
void signal_running_child(int sig);
// Sends `sig` to the running child and waits for its end: a few seconds, then it is
// killed. The child's own handler ends its child the same way, so the whole chain of
// programs is gone when this returns.
void end_running_child(int sig);

}  // namespace dos::detail
