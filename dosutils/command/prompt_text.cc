#include "prompt_text.h"

namespace shell {

std::string expand_prompt(std::string_view spec, const PromptFacts& facts) {
  std::string out;
  for (size_t i = 0; i < spec.size(); ++i) {
    if (spec[i] != '$' || i + 1 >= spec.size()) {
      if (spec[i] != '$') out += spec[i];
      continue;
    }
    char c = spec[++i];
    switch (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) {
      case 'P': out += facts.directory; break;
      case 'N': out += facts.drive; break;
      case 'G': out += '>'; break;
      case 'L': out += '<'; break;
      case 'B': out += '|'; break;
      case 'Q': out += '='; break;
      case '$': out += '$'; break;
      case '_': out += "\r\n"; break;
      case 'E': out += '\x1b'; break;
      case 'H': out += '\b'; break;
      case 'T': out += facts.time; break;
      case 'D': out += facts.date; break;
      case 'V': out += facts.version; break;
      default: break;
    }
  }
  return out;
}

}  // namespace shell
