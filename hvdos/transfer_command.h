// hvdos import HOSTPATH [DOSPATH] and hvdos export DOSPATH HOSTPATH: files and folders
// carried between the host and the machine's drives.
#pragma once

#include <string>
#include <vector>

// `args` starts with "import" or "export". Prints what was copied and what was left
// out; gives the exit code (0 all copied, 1 something left out, 2 a usage error).
int transfer_command(const std::vector<std::string>& args);
