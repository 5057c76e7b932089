#include "splitter/command_line.h"

#include "splitter/whole_number.h"

namespace hvsplit {

std::vector<std::string> split_command_tail(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

namespace {

bool is_option(std::string_view word) {
  return !word.empty() && (word[0] == '-' || word[0] == '/');
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& words, DosPort& dos) {
  CommandLine line;
  if (words.empty()) return line;
  SplitSettings& s = line.settings;
  s.input_filename = words[0].substr(0, max_filename);
  s.output_filename = words.size() >= 2 && !is_option(words[1]) ? words[1].substr(0, max_filename)
                                                                : s.input_filename;
  auto fail = [&](CommandLine::Status status, std::string text) {
    if (s.verify_writes) dos.set_verify(s.saved_verify);
    line.status = status;
    line.error_text = std::move(text);
    return line;
  };
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!is_option(word)) continue;
    char letter = word.size() >= 2 ? word[1] : '\0';
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter == 'D') {
      s.delete_original = true;
    } else if (letter == 'L') {
      s.large_mode = true;
    } else if (letter == 'V') {
      if (!s.verify_writes) s.saved_verify = dos.get_verify();
      dos.set_verify(true);
      s.verify_writes = true;
    } else if (letter == 'S') {
      std::string rest = word.substr(2);
      std::optional<int32_t> value = parse_whole_number(rest);
      if (!value) return fail(CommandLine::Status::size_limit_error, rest);
      s.size_limit = *value;
      s.size_limit_given = true;
    } else {
      // The count is read from at most two characters: /150 gives 15, hence "Max = 99".
      std::string count_text = word.size() <= 2 ? word.substr(1) : word.substr(1, 2);
      std::optional<int32_t> value = parse_whole_number(count_text);
      if (!value) return fail(CommandLine::Status::invalid_option, word);
      s.file_count = static_cast<uint8_t>(*value);
      s.file_count_value = *value;
    }
  }
  line.status = CommandLine::Status::run;
  return line;
}

const std::vector<std::string>& usage_lines() {
  static const std::vector<std::string> lines = {
      "Usage: SPLIT [input_filename] [output_filename] [option(s)]",
      "",
      "[options]",
      "    /n    Where n is the number of files to be created.",
      "          Default: n = 2, if no value is specified. Max = 99.",
      "    /d    Delete original file after splitting it.",
      "    /l    Split extra large files. Use fastest speed!",
      "    /s    Size limit (in bytes) for all split files. If used, the /n option",
      "          is ignored. (See SPLIT.DOC on how to use this option.)",
      "    /v    Verify that all files are correctly written.",
      "",
      "",
      "See SPLIT.DOC for more information.",
  };
  return lines;
}

}  // namespace hvsplit
