#include "command/prompt_text.h"

namespace shell {

std::string expand_prompt(std::string_view setting, const PromptFacts& facts) {
  std::string out;
  for (size_t i = 0; i < setting.size(); ++i) {
    if (setting[i] != '$' || i + 1 >= setting.size()) {
      if (setting[i] != '$') out += setting[i];
      continue;
    }
    char c = setting[++i];
    switch (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) {
      case 'P':
        out += facts.directory;
        break;
      case 'N':
        out += facts.drive;
        break;
      case 'G':
        out += '>';
        break;
      case 'L':
        out += '<';
        break;
      case 'B':
        out += '|';
        break;
      case 'Q':
        out += '=';
        break;
      case '$':
        out += '$';
        break;
      case '_':
        out += "\r\n";
        break;
      case 'E':
        out += '\x1b';
        break;
      case 'H':
        out += '\b';
        break;
      case 'T':
        out += facts.time;
        break;
      case 'D':
        out += facts.date;
        break;
      case 'V':
        out += facts.version;
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace shell
