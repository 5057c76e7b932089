// DIR: the heading with volume and directory, one line per entry in directory
// order, the totals line and the free space of the drive.
#include <algorithm>

#include "command/builtins.h"
#include "command/command_line.h"
#include "command/dir_format.h"
#include "command/file_search.h"
#include "command/name_rules.h"
#include "command/shell.h"
#include "dosrules/paths.h"
#include "platform/dos.h"

namespace shell {

namespace {

struct DirOptions {
  bool wide = false, pause = false, bare = false;
  std::string pattern;
  std::string error;
};

DirOptions parse_dir_options(std::string_view tail) {
  DirOptions o;
  std::string text(tail);
  // Switches may stand anywhere, also glued to the pattern ("dir*.zip/w").
  std::string cleaned;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && i + 1 < text.size()) {
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
      if (c == 'W')
        o.wide = true;
      else if (c == 'P')
        o.pause = true;
      else if (c == 'B')
        o.bare = true;
      else if (o.error.empty())
        o.error = std::string("Invalid switch - /") + c;
      ++i;
      cleaned += ' ';
    } else {
      cleaned += text[i];
    }
  }
  auto words = split_arguments(cleaned);
  if (!words.empty()) o.pattern = words[0];
  if (words.size() > 1 && o.error.empty()) o.error = "Too many parameters - " + words[1];
  return o;
}

// DOS reads "DIR NAME" as NAME.*, "DIR \HV" as \HV\*.*.
std::string listing_pattern(const std::string& given) {
  if (given.empty()) return "*.*";
  if (!has_wildcard(given) && dos::is_directory(given)) return all_files_in(given);
  std::string name = dos::file_part(given);
  if (name.find('.') == std::string::npos) return given + ".*";
  return given;
}

std::string volume_label(char drive) {
  for (const auto& e :
       dos::find_all(std::string(1, drive) + ":\\*.*", dos::attr::volume_label).value_or({})) {
    if (e.attributes & dos::attr::volume_label) {
      std::string label = e.name;
      label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
      return label;
    }
  }
  return "";
}

}  // namespace

void builtin_dir(Shell& shell, std::string_view tail) {
  DirOptions o = parse_dir_options(tail);
  if (!o.error.empty()) {
    shell.out(o.error + "\r\n");
    return;
  }
  std::string pattern = listing_pattern(o.pattern);
  auto full = dos::full_path(pattern);
  if (!full.ok()) {
    shell.out(full.error() == dos::Error::invalid_drive ? "Invalid drive specification\r\n"
                                                        : "Path not found\r\n");
    return;
  }
  char drive = (*full)[0];
  std::string directory = dos::directory_part(*full);
  if (directory.size() > 3 && directory.back() == '\\') directory.pop_back();

  auto found = dos::find_all(pattern, dos::attr::directory);
  dos::Error error = found.error();
  auto entries = found.value_or({});
  // A subdirectory lists its "." and ".." entries first, as DOS keeps them there.
  std::string name = dos::file_part(pattern);
  if (directory.size() > 3 && (name == "*.*" || name == "*") &&
      error != dos::Error::path_not_found) {
    dos::DateTime time;
    for (const auto& self :
         dos::find_all(directory, dos::attr::directory | dos::attr::hidden | dos::attr::system)
             .value_or({}))
      time = self.time;
    std::vector<dos::FindEntry> dots(2);
    dots[0].name = ".";
    dots[1].name = "..";
    for (auto& d : dots) {
      d.attributes = dos::attr::directory;
      d.time = time;
    }
    entries.insert(entries.begin(), dots.begin(), dots.end());
  }
  if (error == dos::Error::not_ready || error == dos::Error::invalid_drive) {
    shell.out(error == dos::Error::invalid_drive ? "Invalid drive specification\r\n"
                                                 : "Not ready\r\n");
    return;
  }
  bool console = dos::is_console(dos::stdout_handle);
  int lines_on_page = 0;
  auto line = [&](const std::string& text) {
    shell.out(text + "\r\n");
    if (o.pause && console && ++lines_on_page >= 23) {
      shell.out("Press any key to continue . . .\r\n");
      if (shell.wait_key() == 3) return false;
      lines_on_page = 0;
    }
    return true;
  };

  if (!o.bare) {
    std::string label = volume_label(drive);
    shell.out("\r\n");
    line(label.empty() ? std::string(" Volume in drive ") + drive + " has no label"
                       : std::string(" Volume in drive ") + drive + " is " + label);
    line(" Directory of " + directory);
    line("");
  }
  if (entries.empty()) {
    if (!o.bare) line("File not found");
    return;
  }
  uint64_t files = 0, bytes = 0;
  std::string wide_row;
  int wide_cells = 0;
  for (const auto& e : entries) {
    bool is_dir = e.attributes & dos::attr::directory;
    if (!is_dir) {
      ++files;
      bytes += e.size;
    }
    if (o.bare) {
      if (!line(e.name)) return;
    } else if (o.wide) {
      wide_row += dir_wide_cell(e.name, is_dir);
      if (++wide_cells == 5) {
        if (!line(trim(wide_row))) return;
        wide_row.clear();
        wide_cells = 0;
      }
    } else if (!line(dir_entry_line(e.name, is_dir, e.size, e.time))) {
      return;
    }
  }
  if (o.bare) return;
  if (!wide_row.empty()) line(trim(wide_row));
  line(dir_totals_line(files, bytes));
  auto free = dos::disk_free(drive - 'A');
  line(dir_free_line(free.ok() ? free->free_bytes() : 0));
}

}  // namespace shell
