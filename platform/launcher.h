// Inside the platform: starting a host process and waiting for it, behind an interface.
#pragma once

#include <string>
#include <vector>

namespace dos::detail {

struct LaunchRequest {
  std::string file;                  // the host file to execute
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // the host environment, "NAME=value"
  std::string working_folder;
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
void set_launcher(Launcher* replacement);  // tests; nullptr restores the real one

}  // namespace dos::detail
