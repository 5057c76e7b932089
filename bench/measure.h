// What a benchmark measures of a whole program run: its wall time, and the CPU time and
// peak resident memory of its process tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Measure {
  double seconds = 0;
  double cpu = 0;    // user and system time of the process tree
  long peak_kb = 0;  // the largest resident memory of a process of the tree
  int exit_code = -1;
};

// Runs argv with `env` added ("NAME=value") in `dir`, its standard input from `input`
// and its standard output to /dev/null. A process in between waits for it, so that the
// tree's times and peak are the program's own (every process waits for its children).
Measure run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::filesystem::path& dir, const std::filesystem::path& input = "/dev/null");

}  // namespace bench
