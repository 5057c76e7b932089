// What the manager holds during one run: the parameters and the values its screens print.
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
  std::string drive;  // "A:" or "B:" once a floppy drive is chosen
  std::string floppy_free;
  std::string floppy_zip_size;
  std::string splitfile_size;

  // A missing parameter is an empty text.
  const std::string& parameter(size_t i) const {
    static const std::string empty;
    return i < parameters.size() ? parameters[i] : empty;
  }
  // NAME: the first parameter, case kept.
  const std::string& name() const { return parameter(0); }
};

}  // namespace hv
