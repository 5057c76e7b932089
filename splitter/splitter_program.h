// The splitter from start to end: console start-up, the empty first line, the usage
// screen or the options, then the split run. Gives the exit code.
#pragma once

#include <string>
#include <vector>

#include "splitter/console.h"
#include "splitter/dos_port.h"

namespace hvsplit {

int run_splitter(Console& console, DosPort& dos, const std::vector<std::string>& words);

}  // namespace hvsplit
