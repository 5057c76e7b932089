// COMMAND's command line and batch file parsers on any bytes: a batch file's bytes,
// one of its lines, and the line's pieces as the interpreter takes them apart. What
// each parser gives back is made of the line it was given: pipes split at every "|"
// outside quotes and nowhere else, redirections leave no "<" or ">" outside quotes
// behind and name a file without blanks, the command word and its tail are the line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command/batch_text.h"
#include "command/command_line.h"
#include "fuzz/fuzz_check.h"

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool builtin(std::string_view w) {
  for (const char* b : {"CD", "ECHO", "DIR", "COPY", "SET", "IF", "FOR", "GOTO", "REM", "TYPE"})
    if (w == b) return true;
  return false;
}

void check_line(const std::string& line) {
  // Pipes: the parts with "|" between them are the line again.
  auto parts = shell::split_pipeline(line);
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) joined += (i ? "|" : "") + parts[i];
  FUZZ_CHECK(joined == line, line);

  for (const std::string& part : parts) {
    auto r = shell::take_redirections(part);
    bool quoted = false;
    for (char c : r.text) {
      if (c == '"') quoted = !quoted;
      FUZZ_CHECK(quoted || (c != '<' && c != '>'), part);
    }
    for (const std::string* name : {&r.redirections.input, &r.redirections.output})
      FUZZ_CHECK(name->find_first_of(" \t<>|") == std::string::npos, part);
    if (part.find_first_of("<>") == std::string::npos) {
      std::string trimmed = part;
      while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.pop_back();
      FUZZ_CHECK(r.text == trimmed && !r.error, part);
    }

    auto word = shell::split_command(r.text, builtin);
    // The tail is the end of the line, and what comes before it is blanks and the word.
    FUZZ_CHECK(word.tail.size() <= r.text.size(), r.text);
    FUZZ_CHECK(r.text.compare(r.text.size() - word.tail.size(), std::string::npos, word.tail) == 0,
               r.text);
    if (!word.builtin) FUZZ_CHECK(r.text.find(word.word) != std::string::npos, r.text);

    for (const std::string& a : shell::split_arguments(word.tail)) {
      FUZZ_CHECK(!a.empty(), word.tail);
      if (a.find('"') == std::string::npos)
        FUZZ_CHECK(a.find_first_of(" \t,;=") == std::string::npos, word.tail);
    }
    if (auto d = shell::drive_change(word.word)) FUZZ_CHECK(*d >= 0 && *d < 26, word.word);
  }

  if (auto label = shell::label_of(line)) FUZZ_CHECK(label->size() <= 8, line);
  FUZZ_CHECK(shell::goto_target(line).size() <= 8, line);
  if (auto cond = shell::parse_if(line)) FUZZ_CHECK(cond->command.size() <= line.size(), line);
  if (auto loop = shell::parse_for(line)) {
    for (const std::string& item : loop->items) FUZZ_CHECK(!item.empty(), line);
    std::string once = shell::substitute_for(loop->command, loop->variable, "X");
    if (upper(loop->command).find(upper(loop->variable)) == std::string::npos)
      FUZZ_CHECK(once == loop->command, line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> parameters;
  for (int i = 0; i < 3; ++i) parameters.push_back(in.ConsumeRandomLengthString(16));
  std::string file = in.ConsumeRemainingBytesAsString();

  auto lines = shell::batch_lines(file);
  size_t bytes = 0;
  for (const std::string& l : lines) {
    FUZZ_CHECK(l.find_first_of("\r\n\x1A") == std::string::npos, l);
    bytes += l.size();
  }
  FUZZ_CHECK(bytes <= file.size(), "");
  // A file without Ctrl-Z and line ends is one line, as it stands.
  if (!file.empty() && file.find_first_of("\r\n\x1A") == std::string::npos)
    FUZZ_CHECK(lines.size() == 1 && lines[0] == file, file);

  for (const std::string& l : lines) {
    std::string expanded = shell::expand_batch_line(
        l, parameters, [](std::string_view name) -> std::optional<std::string> {
          if (name == "PATH") return std::string("C:\\DOS");
          return std::nullopt;
        });
    if (l.find('%') == std::string::npos) FUZZ_CHECK(expanded == l, l);
    check_line(expanded);
  }
  return 0;
}
