// One DOS program run the same way under DOSBox (the reference PC) and on our PC:
// its files copied into C:\WORK, a batch file that runs one command line there with
// standard output in C:\STDOUT.TXT and its exit code in C:\EXIT.TXT, and afterwards
// the files of C:\WORK.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dosruns {

struct DosRun {
  std::string failure;  // empty when the run finished and left its exit code
  int exit_code = -1;   // the errorlevel of the command line
  std::string output;   // its standard output
  // The files under C:\WORK after the run but the program files brought there, by
  // relative DOS-style path ("SUB\A.TXT"); a directory maps to "<dir>".
  std::map<std::string, std::string> files;
  std::string screen_text;  // our PC only: the lines that appeared on the screen
};

// The batch file both PCs run: C:, CD \WORK, the line with its output redirected,
// then its errorlevel written as "rc N".
std::string run_batch(const std::string& command_line);

// Under DOSBox, headless, in a folder of its own (mounted as C:). `cycles` is
// DOSBox's cpu setting ("max" or a number).
DosRun run_in_dosbox(const std::vector<std::filesystem::path>& files,
                     const std::string& command_line, const std::string& cycles = "max");

// On a fresh machine of our PC, through hvdos /C. `keys` go to standard input.
DosRun run_on_our_pc(const std::vector<std::filesystem::path>& files,
                     const std::string& command_line, const std::string& keys = "");

// The files as lines a reader can compare: name, size, and the text of short text files.
std::string listing(const std::map<std::string, std::string>& files);

// Whether DOSBox is installed here.
bool have_dosbox();

}  // namespace dosruns
