#include "entry_name.h"

#include <cstring>

#include "dos.h"
#include "dosrules/names.h"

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

std::string dos_component(const std::string& component) {
  std::string base, ext;
  size_t dot = component.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    base = component;
  } else {
    base = component.substr(0, dot);
    ext = component.substr(dot + 1);
  }
  auto clean = [](std::string s, size_t max) {
    std::string out;
    for (char c : s) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7F || std::strchr("\"*+,./:;<=>?[\\]| ", c)) c = '_';
      out.push_back(c);
      if (out.size() == max) break;
    }
    return dos::dos_upper(out);
  };
  base = clean(base, 8);
  ext = clean(ext, 3);
  if (base.empty()) base = "_";
  return ext.empty() ? base : base + "." + ext;
}

}  // namespace ziplib
