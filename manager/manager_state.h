// What the manager holds during one run: the parameters and the values its screens
// print; and how a flow of the manager ended.
#pragma once

#include <string>
#include <vector>

namespace hv {

struct Manager {
  std::vector<std::string> parameters;  // at most 20 words, as typed
  // Manager values: decimal text, printed and never compared.
  std::string free_c;
  std::string dir_size;
  std::string zip_size;
  std::string drive;  // the chosen floppy drive, "A:" or "B:"
  std::string floppy_free;
  std::string floppy_zip_size;
  std::string splitfile_size;
  // Another HV works on NAME (or none could be kept off it): this run touched nothing
  // of it, and its exit sequence leaves C:\NAME and the library alone.
  bool refused_hold = false;

  // A missing parameter is an empty text.
  const std::string& parameter(size_t i) const {
    static const std::string empty;
    return i < parameters.size() ? parameters[i] : empty;
  }
  // NAME: the first parameter, case kept.
  const std::string& name() const { return parameter(0); }
};

// How a flow ended. Every flow (a screen, a menu, an operation) returns it instead of
// ending the program, and main acts on it once.
enum class Ending {
  finished,  // the usual end of every path: main runs the exit sequence, exit code 0
  broken,    // the keys ended at a key read or key wait (Ctrl-C, or a key script that
             // ran out): the manager ends at once, without the exit sequence, as DOS
             // ends a program at Ctrl-C
};

}  // namespace hv
