// DEL (ERASE), REN (RENAME) and TYPE.
#include "command/builtins.h"
#include "command/command_line.h"
#include "command/file_search.h"
#include "command/name_rules.h"
#include "command/shell.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "platform/dos.h"

namespace shell {

namespace {

bool deletes_everything(std::string_view pattern) {
  std::string name = dos::file_part(pattern);
  auto dot = name.find('.');
  std::string base = name.substr(0, dot),
              ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto all = [](const std::string& s) {
    return s == "*" || (!s.empty() && s.find_first_not_of("?") == std::string::npos);
  };
  return all(base) && (dot == std::string::npos || all(ext));
}

// Y or N for DEL *.*; anything else asks again.
bool confirm(Shell& shell, const std::string& question) {
  for (;;) {
    shell.out(question);
    uint8_t key = shell.wait_key();
    if (key == 3) return false;
    char c = static_cast<char>(key >= 'a' && key <= 'z' ? key - 32 : key);
    if (c == 'Y' || c == 'N') {
      shell.out(std::string(1, c) + "\r\n");
      return c == 'Y';
    }
    shell.out("\r\n");
  }
}

}  // namespace

void builtin_del(Shell& shell, std::string_view tail) {
  auto args = split_arguments(tail);
  std::string pattern;
  for (const auto& a : args)
    if (a[0] != '/') pattern = pattern.empty() ? a : pattern;
  if (pattern.empty()) {
    shell.out("Required parameter missing\r\n");
    return;
  }
  if (!has_wildcard(pattern) && dos::is_directory(pattern)) pattern = all_files_in(pattern);
  if (deletes_everything(pattern) &&
      !confirm(shell, "All files in directory will be deleted!\r\nAre you sure (Y/N)?"))
    return;
  auto found = dos::find_all(pattern, 0);
  if (!found) {
    shell.out(found.error() == dos::Error::invalid_drive ? "Invalid drive specification\r\n"
                                                         : "File not found\r\n");
    return;
  }
  const auto& entries = *found;
  std::string dir = dos::directory_part(pattern);
  for (const auto& e : entries) {
    dos::Error r = dos::remove(dir + e.name);
    if (r == dos::Error::access_denied) shell.out("Access denied\r\n");
    // A write-protected disk keeps the file: say so rather than seem to delete it.
    if (r == dos::Error::write_protect) shell.out("Write protect error\r\n");
  }
}

void builtin_ren(Shell& shell, std::string_view tail) {
  auto args = split_arguments(tail);
  if (args.size() < 2) {
    shell.out("Required parameter missing\r\n");
    return;
  }
  if (args.size() > 2) {
    shell.out("Too many parameters - " + args[2] + "\r\n");
    return;
  }
  if (!dos::directory_part(args[1]).empty()) {
    shell.out("Invalid parameter\r\n");
    return;
  }
  auto found = dos::find_all(args[0], 0);
  if (!found) {
    shell.out("File not found\r\n");
    return;
  }
  const auto& entries = *found;
  std::string dir = dos::directory_part(args[0]);
  for (const auto& e : entries) {
    std::string target = dos::dos_upper(apply_name_pattern(e.name, args[1]));
    if (target.empty() || dos::rename(dir + e.name, dir + target) != dos::Error::none)
      shell.out("Duplicate file name or file not found\r\n");
  }
}

void builtin_type(Shell& shell, std::string_view tail) {
  auto args = split_arguments(tail);
  if (args.empty()) {
    shell.out("Required parameter missing\r\n");
    return;
  }
  if (has_wildcard(args[0])) {
    shell.out("Invalid filename or file not found\r\n");
    return;
  }
  auto h = dos::open(args[0], dos::Access::read);
  if (!h.ok()) {
    shell.out(h.error() == dos::Error::access_denied ? "Access denied\r\n"
                                                     : "File not found - " + args[0] + "\r\n");
    return;
  }
  char buf[4096];
  for (;;) {
    auto n = dos::read(*h, buf, sizeof buf);
    if (!n.ok() || *n == 0) break;
    std::string_view chunk(buf, *n);
    // TYPE shows a text file: it ends at Ctrl-Z.
    auto eof = chunk.find('\x1a');
    shell.out(chunk.substr(0, eof));
    if (eof != std::string_view::npos) break;
  }
  dos::close(*h);
}

}  // namespace shell
