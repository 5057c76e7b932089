#include "installer/drive_argument.h"

#include <vector>

#include "installer/autoexec_text.h"

namespace install {

namespace {
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
}  // namespace

std::string read_drive_argument(std::string_view len_text) {
  // "len" follows the same line model as AUTOEXEC.BAT.
  std::vector<std::string> lines = split_lines(len_text);
  if (lines.empty()) return "";
  std::string_view line = lines.front();

  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  line.remove_prefix(i);
  if (!line.empty() && line.front() == '"') {
    line.remove_prefix(1);
    return std::string(line.substr(0, line.find('"')));
  }
  line = line.substr(0, line.find(','));
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

std::optional<std::string> accept_drive_argument(std::string_view argument) {
  if (argument.size() < 2 || argument[1] != ':') return std::nullopt;
  return upper_case(argument);
}

}  // namespace install
