#include "manager/services.h"

namespace hv {

std::string argument_text(std::initializer_list<std::string_view> arguments) {
  std::string text;
  for (std::string_view a : arguments) {
    text += ' ';
    text += a;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace hv
