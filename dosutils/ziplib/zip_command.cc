#include "ziplib/zip_command.h"

#include <cctype>

#include "dosrules/paths.h"

namespace ziplib {
namespace {

bool is_option(const std::string& w) {
  return w.size() >= 2 && (w[0] == '-' || w[0] == '/');
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Reads -v's modifiers from word[pos...]; false on an unknown one.
bool parse_view(const std::string& word, size_t& pos, ViewOptions& v, std::string& error) {
  for (; pos < word.size(); ++pos) {
    char c = lower(word[pos]);
    switch (c) {
      case 'b':
        v.brief = true;
        break;
      case 'r':
        v.reverse = true;
        break;
      case 'n':
      case 'e':
      case 'd':
      case 's':
      case 'p':
        v.sort = c;
        break;
      default:
        error = std::string("unknown listing option: ") + word[pos];
        return false;
    }
  }
  return true;
}

}  // namespace

std::string with_zip_extension(const std::string& name) {
  const std::string base = dos::file_part(name);
  if (base.find('.') != std::string::npos || base.empty()) return name;
  return name + ".ZIP";
}

std::optional<ZipCommand> parse_zip(const std::vector<std::string>& words, std::string& error) {
  ZipCommand cmd;
  bool action_set = false;
  auto set_action = [&](ZipAction a) {
    if (action_set && cmd.action != a) {
      error = "choose one of -a, -u, -f, -v";
      return false;
    }
    cmd.action = a;
    action_set = true;
    return true;
  };
  for (size_t w = 0; w < words.size(); ++w) {
    const std::string& word = words[w];
    if (!is_option(word)) {
      if (cmd.zipfile.empty())
        cmd.zipfile = word;
      else
        cmd.filespecs.push_back(word);
      continue;
    }
    for (size_t i = 1; i < word.size(); ++i) {
      char raw = word[i];
      char c = lower(raw);
      if (raw == 'p') {
        cmd.paths = PathMode::below_filespec;
        continue;
      }
      if (raw == 'P') {
        cmd.paths = PathMode::from_root;
        continue;
      }
      switch (c) {
        case 'a':
          if (!set_action(ZipAction::add)) return std::nullopt;
          break;
        case 'u':
          if (!set_action(ZipAction::update)) return std::nullopt;
          break;
        case 'f':
          if (!set_action(ZipAction::freshen)) return std::nullopt;
          break;
        case 'm':
          cmd.move = true;
          break;
        case 'r':
          cmd.recurse = true;
          break;
        case 'v':
          if (!set_action(ZipAction::view)) return std::nullopt;
          ++i;
          if (!parse_view(word, i, cmd.view, error)) return std::nullopt;
          break;
        case 'e': {
          char level = i + 1 < word.size() ? lower(word[i + 1]) : 'x';
          switch (level) {
            // 10: on a 200 MB tree of mixed files 1.8% smaller than Info-ZIP's zip -9
            // (9 came out 0.03% larger), within 0.3% of 12 in 70% of its time. It
            // takes about 11 MB per core against 9's 4 MB, fixed whatever the size of
            // the files.
            case 'x':
              cmd.level = 10;
              break;
            case 'n':
              cmd.level = 6;
              break;
            case 'f':
              cmd.level = 3;
              break;
            case 's':
              cmd.level = 1;
              break;
            case '0':
              cmd.level = 0;
              break;
            default:
              error = std::string("unknown compression: -e") + word[i + 1];
              return std::nullopt;
          }
          if (i + 1 < word.size()) ++i;
          break;
        }
        case 'b':
          cmd.temp_path = word.substr(i + 1);
          if (cmd.temp_path.empty() && w + 1 < words.size()) cmd.temp_path = words[++w];
          if (cmd.temp_path.empty()) {
            error = "-b needs a drive or directory (-bc:)";
            return std::nullopt;
          }
          i = word.size();
          break;
        default:
          error = std::string("unknown option: -") + raw;
          return std::nullopt;
      }
    }
  }
  if (cmd.zipfile.empty()) {
    error = "no zipfile named";
    return std::nullopt;
  }
  return cmd;
}

std::optional<UnzipCommand> parse_unzip(
    const std::vector<std::string>& words, std::string& error,
    const std::function<bool(const std::string&)>& is_directory) {
  UnzipCommand cmd;
  std::vector<std::string> names;
  for (const std::string& word : words) {
    if (!is_option(word)) {
      names.push_back(word);
      continue;
    }
    for (size_t i = 1; i < word.size(); ++i) {
      char c = lower(word[i]);
      switch (c) {
        case 'd':
          cmd.directories = true;
          break;
        case 'o':
          cmd.overwrite = true;
          break;
        case 'n':
          cmd.newer_only = true;
          break;
        case 't':
          cmd.test = true;
          break;
        case 'v':
          cmd.view = true;
          ++i;
          if (!parse_view(word, i, cmd.view_options, error)) return std::nullopt;
          break;
        default:
          error = std::string("unknown option: -") + word[i];
          return std::nullopt;
      }
    }
  }
  if (names.empty()) {
    error = "no zipfile named";
    return std::nullopt;
  }
  cmd.zipfile = names[0];
  size_t next = 1;
  // The target is the word after the zipfile when it names a drive or a directory
  // ("c:\", "a:", "\GAME\"); any other word is a filespec of entries to extract.
  if (names.size() > 1) {
    const std::string& t = names[1];
    if (!t.empty() && (t.back() == '\\' || t.back() == ':' || t.back() == '/' ||
                       (is_directory && is_directory(t)))) {
      cmd.target = t;
      next = 2;
    }
  }
  cmd.filespecs.assign(names.begin() + static_cast<long>(next), names.end());
  return cmd;
}

dos::Result<ZipCommand, std::string> parse_zip_command(const std::vector<std::string>& words) {
  std::string error;
  auto cmd = parse_zip(words, error);
  if (!cmd) return error;
  return std::move(*cmd);
}

dos::Result<UnzipCommand, std::string> parse_unzip_command(
    const std::vector<std::string>& words,
    const std::function<bool(const std::string&)>& is_directory) {
  std::string error;
  auto cmd = parse_unzip(words, error, is_directory);
  if (!cmd) return error;
  return std::move(*cmd);
}

}  // namespace ziplib
