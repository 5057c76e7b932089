#include "command/command_line.h"

#include "command/name_rules.h"
#include "dosrules/names.h"

namespace shell {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

bool is_argument_delimiter(char c) {
  return is_blank(c) || c == ',' || c == ';' || c == '=';
}

bool ends_command_word(char c) {
  return is_argument_delimiter(c) || c == '/' || c == '+' || c == '"';
}

// A redirection's file name: blanks skipped, then up to a blank or another
// redirection or pipe character.
std::string take_name(std::string_view line, size_t& i) {
  while (i < line.size() && is_blank(line[i])) ++i;
  size_t start = i;
  while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>' &&
         line[i] != '|')
    ++i;
  return std::string(line.substr(start, i - start));
}

}  // namespace

RedirectedLine take_redirections(std::string_view line) {
  RedirectedLine out;
  bool quoted = false;
  for (size_t i = 0; i < line.size();) {
    char c = line[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '<' && c != '>')) {
      out.text += c;
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    std::string name = take_name(line, i);
    if (name.empty()) {
      out.error = "Syntax error";
      continue;
    }
    if (c == '<') {
      out.redirections.input = name;
    } else {
      out.redirections.output = name;
      out.redirections.append = append;
    }
  }
  while (!out.text.empty() && is_blank(out.text.back())) out.text.pop_back();
  return out;
}

std::vector<std::string> split_pipeline(std::string_view line) {
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == '|' && !quoted) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

CommandWord split_command(std::string_view line,
                          const std::function<bool(std::string_view)>& is_builtin) {
  size_t start = 0;
  while (start < line.size() && is_argument_delimiter(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !ends_command_word(line[end])) ++end;
  CommandWord out;
  std::string_view word = line.substr(start, end - start);
  size_t name_end = word.find_first_of("\\.");
  if (name_end != std::string_view::npos && name_end > 0 &&
      is_builtin(dos::dos_upper(word.substr(0, name_end)))) {
    out.word = dos::dos_upper(word.substr(0, name_end));
    out.tail = std::string(line.substr(start + name_end));
    out.builtin = true;
    return out;
  }
  out.word = std::string(word);
  out.tail = std::string(line.substr(end));
  if (is_builtin(dos::dos_upper(word))) {
    out.word = dos::dos_upper(word);
    out.builtin = true;
  }
  return out;
}

std::vector<std::string> split_arguments(std::string_view tail) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false, have = false;
  for (char c : tail) {
    if (c == '"') quoted = !quoted;
    if (!quoted && is_argument_delimiter(c)) {
      if (have) out.push_back(current);
      current.clear();
      have = false;
      continue;
    }
    current += c;
    have = true;
  }
  if (have) out.push_back(current);
  return out;
}

std::optional<int> drive_change(std::string_view word) {
  if (word.size() != 2 || word[1] != ':') return std::nullopt;
  char c = dos::dos_upper(word.substr(0, 1))[0];
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c - 'A';
}

}  // namespace shell
