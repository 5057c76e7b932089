#include "command/batch_text.h"

#include "command/name_rules.h"
#include "dosrules/names.h"

namespace shell {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_delimiter(char c) {
  return is_blank(c) || c == ',' || c == ';' || c == '=';
}

void skip_delimiters(std::string_view s, size_t& i) {
  while (i < s.size() && is_delimiter(s[i])) ++i;
}

std::string take_word(std::string_view s, size_t& i) {
  skip_delimiters(s, i);
  size_t start = i;
  while (i < s.size() && !is_delimiter(s[i])) ++i;
  return std::string(s.substr(start, i - start));
}

}  // namespace

std::string expand_batch_line(
    std::string_view line, const std::vector<std::string>& parameters,
    const std::function<std::optional<std::string>(std::string_view)>& getenv) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '%' || i + 1 >= line.size()) {
      out += c;
      continue;
    }
    char n = line[i + 1];
    if (n == '%') {
      out += '%';
      ++i;
    } else if (n >= '0' && n <= '9') {
      size_t index = static_cast<size_t>(n - '0');
      if (index < parameters.size()) out += parameters[index];
      ++i;
    } else {
      size_t close = line.find('%', i + 1);
      std::string_view name =
          close == std::string_view::npos ? std::string_view() : line.substr(i + 1, close - i - 1);
      if (close == std::string_view::npos || name.empty() ||
          name.find_first_of(" \t") != std::string_view::npos) {
        out += c;
        continue;
      }
      if (auto value = getenv(dos::dos_upper(name))) out += *value;
      i = close;
    }
  }
  return out;
}

std::optional<IfCondition> parse_if(std::string_view tail) {
  IfCondition cond;
  size_t i = 0;
  size_t before = i;
  std::string word = take_word(tail, i);
  if (dos::dos_upper(word) == "NOT") {
    cond.negate = true;
    before = i;
    word = take_word(tail, i);
  }
  std::string upper = dos::dos_upper(word);
  if (upper == "ERRORLEVEL" || upper == "EXIST") {
    std::string arg = take_word(tail, i);
    if (arg.empty()) return std::nullopt;
    if (upper == "ERRORLEVEL") {
      cond.kind = IfCondition::Kind::errorlevel;
      int level = 0;
      for (char c : arg) {
        if (c < '0' || c > '9') return std::nullopt;
        level = level * 10 + (c - '0');
        if (level > 255) level = 256;  // above any exit code
      }
      cond.level = level;
    } else {
      cond.kind = IfCondition::Kind::exist;
      cond.left = arg;
    }
  } else {
    // a==b: the two strings may stand with blanks around "==".
    i = before;
    while (i < tail.size() && is_blank(tail[i])) ++i;
    size_t eq = tail.find("==", i);
    if (eq == std::string_view::npos) return std::nullopt;
    cond.left = trim(tail.substr(i, eq - i));
    if (cond.left.find_first_of(" \t") != std::string::npos) return std::nullopt;
    i = eq + 2;
    while (i < tail.size() && is_blank(tail[i])) ++i;
    size_t start = i;
    while (i < tail.size() && !is_delimiter(tail[i])) ++i;
    cond.right = std::string(tail.substr(start, i - start));
    cond.kind = IfCondition::Kind::equal;
  }
  cond.command = trim(tail.substr(std::min(i, tail.size())));
  while (!cond.command.empty() && is_delimiter(cond.command.front())) cond.command.erase(0, 1);
  if (cond.command.empty()) return std::nullopt;
  return cond;
}

std::optional<std::string> label_of(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i >= line.size() || line[i] != ':') return std::nullopt;
  ++i;
  size_t start = i;
  while (i < line.size() && !is_delimiter(line[i])) ++i;
  std::string label = dos::dos_upper(line.substr(start, i - start));
  if (label.size() > 8) label.resize(8);
  return label;
}

std::string goto_target(std::string_view tail) {
  size_t i = 0;
  skip_delimiters(tail, i);
  if (i < tail.size() && tail[i] == ':') ++i;
  std::string label = dos::dos_upper(take_word(tail, i));
  if (label.size() > 8) label.resize(8);
  return label;
}

std::vector<std::string> batch_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 0x1A) break;
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      pending = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    current += c;
    pending = true;
  }
  if (pending) lines.push_back(current);
  return lines;
}

}  // namespace shell

namespace shell {

std::optional<ForLoop> parse_for(std::string_view tail) {
  ForLoop loop;
  size_t i = 0;
  while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  if (i + 1 >= tail.size() || tail[i] != '%' || tail[i + 1] == '%' || tail[i + 1] == ' ')
    return std::nullopt;
  loop.variable = std::string(tail.substr(i, 2));
  i += 2;
  while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  if (dos::dos_upper(tail.substr(i, 2)) != "IN") return std::nullopt;
  i += 2;
  while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  if (i >= tail.size() || tail[i] != '(') return std::nullopt;
  size_t close = tail.find(')', i);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view set = tail.substr(i + 1, close - i - 1);
  std::string item;
  for (char c : set) {
    if (c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=') {
      if (!item.empty()) loop.items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) loop.items.push_back(item);
  i = close + 1;
  while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  if (dos::dos_upper(tail.substr(i, 2)) != "DO" ||
      (i + 2 < tail.size() && tail[i + 2] != ' ' && tail[i + 2] != '\t'))
    return std::nullopt;
  loop.command = trim(tail.substr(i + 2));
  if (loop.command.empty()) return std::nullopt;
  return loop;
}

std::string substitute_for(std::string_view command, std::string_view variable,
                           std::string_view item) {
  std::string out;
  for (size_t i = 0; i < command.size();) {
    if (command.size() - i >= variable.size() &&
        dos::dos_upper(command.substr(i, variable.size())) == dos::dos_upper(variable)) {
      out += item;
      i += variable.size();
    } else {
      out += command[i++];
    }
  }
  return out;
}

}  // namespace shell
