// A machine on a small host file system, for the cases of a full disk: a script run in
// a mount namespace of its own (root, or an unprivileged user namespace where the host
// allows one), which mounts a small tmpfs and makes a machine on it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace hvtest {

// The whole content of a host file; empty when there is none.
std::string host_file_text(const std::filesystem::path& file);

struct SmallFileSystem {
  std::filesystem::path small;  // $1 of the script: where it mounts the tmpfs
  std::filesystem::path out;    // $2: where it leaves what it saw
  bool mounted = false;         // the script made $2/mounted: it could mount
};

// Runs `script` under sh with $1 and $2 as above, then `args`; $HVDOS names hvdos, and
// the machine's environment is passed on without its HVDOS_MACHINE (the script names
// its own). Folders beside `machine`'s.
SmallFileSystem run_on_small_file_system(const Machine& machine, const char* script,
                                         const std::vector<std::string>& args = {});

}  // namespace hvtest
