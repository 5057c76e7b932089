#include "attrib/attrib_arguments.h"

#include "platform/dos_types.h"

namespace attrib {

namespace {

std::optional<uint8_t> attribute_bit(char c) {
  switch (c) {
    case 'R':
    case 'r':
      return dos::attr::read_only;
    case 'A':
    case 'a':
      return dos::attr::archive;
    case 'H':
    case 'h':
      return dos::attr::hidden;
    case 'S':
    case 's':
      return dos::attr::system;
    default:
      return std::nullopt;
  }
}

}  // namespace

AttribArguments parse_attrib_arguments(std::string_view tail) {
  AttribArguments out;
  for (size_t i = 0; i < tail.size();) {
    char c = tail[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '+' || c == '-') {
      auto bit = i + 1 < tail.size() ? attribute_bit(tail[i + 1]) : std::nullopt;
      if (!bit) {
        if (!out.error)
          out.error = "Parameter format not correct - " + std::string(tail.substr(i, 2));
        i += 2;
        continue;
      }
      if (c == '+') {
        out.set |= *bit;
        out.clear &= static_cast<uint8_t>(~*bit);
      } else {
        out.clear |= *bit;
        out.set &= static_cast<uint8_t>(~*bit);
      }
      i += 2;
      continue;
    }
    if (c == '/') {
      char s = i + 1 < tail.size() ? tail[i + 1] : ' ';
      if (s == 'S' || s == 's') {
        out.subdirectories = true;
      } else if (!out.error) {
        out.error = "Invalid switch - /" + std::string(1, s);
      }
      i += 2;
      continue;
    }
    size_t start = i;
    while (i < tail.size() && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '/') ++i;
    out.names.emplace_back(tail.substr(start, i - start));
  }
  return out;
}

std::string attribute_columns(uint8_t a) {
  std::string s = "          ";
  if (a & dos::attr::archive) s[0] = 'A';
  if (a & dos::attr::system) s[3] = 'S';
  if (a & dos::attr::hidden) s[4] = 'H';
  if (a & dos::attr::read_only) s[5] = 'R';
  return s + ' ';
}

}  // namespace attrib
