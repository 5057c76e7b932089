// The environment rules of SET, PATH and PROMPT, and the entries of a PATH value.
#include "dosrules/names.h"
#include "platform/dos.h"

namespace dos {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The text after PATH or PROMPT: blanks and one "=" before it dropped.
std::string_view setting_text(std::string_view tail, bool blanks_after_equals) {
  tail = trim(tail);
  if (!tail.empty() && tail.front() == '=') {
    tail.remove_prefix(1);
    if (blanks_after_equals) tail = trim(tail);
  }
  return tail;
}

}  // namespace

// Splits at the first "=", so the value may hold more of them. The name is trimmed and
// upper-cased; the value keeps its case and the blanks after "=", but not those at the end of the
// line: "foo = a=b " gives FOO and " a=b".
std::optional<Setting> set_setting(std::string_view tail) {
  std::string_view text = trim(tail);
  auto eq = text.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string name = dos_upper(trim(text.substr(0, eq)));
  if (name.empty()) return std::nullopt;
  return Setting{name, std::string(text.substr(eq + 1))};
}

std::optional<Setting> path_setting(std::string_view tail) {
  std::string_view value = setting_text(tail, true);
  if (value.empty()) return std::nullopt;
  // A lone ";" gives an empty PATH, while a tail with no text gives nullopt, so the caller can
  // tell the two apart.
  return Setting{"PATH", value == ";" ? std::string() : dos_upper(value)};
}

Setting prompt_setting(std::string_view tail) {
  return Setting{"PROMPT", std::string(setting_text(tail, false))};
}

std::vector<std::string> path_entries(std::string_view path_value) {
  std::vector<std::string> entries;
  size_t pos = 0;
  // At pos == size, substr still gives an empty piece, which is skipped; end + 1 then passes size
  // and ends the loop. "C:\DOS;;D:" gives "C:\DOS\" and "D:\".
  while (pos <= path_value.size()) {
    size_t end = path_value.find(';', pos);
    if (end == std::string_view::npos) end = path_value.size();
    std::string entry(trim(path_value.substr(pos, end - pos)));
    pos = end + 1;
    if (entry.empty()) continue;
    if (entry.back() != '\\') entry += '\\';
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace dos
