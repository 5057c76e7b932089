#include "ziplib/entry_name.h"

#include "dosrules/names.h"
#include "platform/dos.h"

namespace ziplib {

std::optional<std::vector<std::string>> entry_components(const std::string& stored,
                                                         std::string& why) {
  if (stored.empty()) {
    why = "empty name";
    return std::nullopt;
  }
  if (stored[0] == '/' || stored[0] == '\\') {
    why = "absolute path";
    return std::nullopt;
  }
  if (stored.find(':') != std::string::npos) {
    why = "drive letter in the name";
    return std::nullopt;
  }
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() -> bool {
    if (part == "..") {
      why = "\"..\" in the path";
      return false;
    }
    if (part == ".") {
      why = "\".\" in the path";
      return false;
    }
    if (dos::device_name(part)) {
      why = "\"" + part + "\" is a device";
      return false;
    }
    if (!part.empty()) parts.push_back(part);
    part.clear();
    return true;
  };
  for (char c : stored) {
    if (c == '/' || c == '\\') {
      if (!flush()) return std::nullopt;
    } else {
      part.push_back(c);
    }
  }
  if (!flush()) return std::nullopt;
  if (parts.empty()) {
    why = "empty name";
    return std::nullopt;
  }
  return parts;
}

}  // namespace ziplib
