// C:\DOS\FIND.EXE of our PC: the lines of files (or of standard input) that hold a
// text. Exit code 0 when a line was found, 1 when none, 2 on an error.
#include <string>
#include <vector>

#include "command/name_rules.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "find/find_text.h"
#include "platform/dos.h"

namespace {

void out(std::string_view text) {
  dos::write_stdout(text);
}

std::optional<std::string> read_all(dos::Handle h) {
  std::string bytes;
  char buf[16384];
  for (;;) {
    auto n = dos::read(h, buf, sizeof buf);
    if (!n.ok()) return std::nullopt;
    if (*n == 0) break;
    bytes.append(buf, *n);
    if (std::string_view(buf, *n).find('\x1a') != std::string_view::npos)
      break;  // the end of a text typed at CON
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  auto args = find::parse_find_arguments(dos::command_tail());
  if (args.error) {
    out(*args.error + "\r\n");
    dos::exit(2);
  }
  bool found = false, failed = false;
  if (args.files.empty()) {
    auto content = read_all(dos::stdin_handle);
    if (!content) {
      out("Read error in standard input\r\n");
      dos::exit(2);
    }
    auto result = find::search_text(*content, args);
    out(args.count_only ? std::to_string(result.count) + "\r\n" : result.output);
    dos::exit(result.count > 0 ? 0 : 1);
  }
  for (const auto& file : args.files) {
    // A wildcard takes every file that matches, each with its own heading.
    std::vector<std::string> names;
    if (shell::has_wildcard(file)) {
      dos::FindState state;
      for (auto e = dos::find_first(file, 0, state); e.ok(); e = dos::find_next(state))
        names.push_back(dos::directory_part(file) + e->name);
    } else {
      names.push_back(file);
    }
    if (names.empty()) {
      out("File not found - " + dos::dos_upper(file) + "\r\n");
      failed = true;
      continue;
    }
    for (const auto& name : names) {
      auto h = dos::open(name, dos::Access::read);
      if (!h.ok()) {
        out((h.error() == dos::Error::access_denied ? "Access denied - " : "File not found - ") +
            dos::dos_upper(name) + "\r\n");
        failed = true;
        continue;
      }
      auto content = read_all(*h);
      dos::close(*h);
      if (!content) {
        out("Read error in " + dos::dos_upper(name) + "\r\n");
        failed = true;
        continue;
      }
      auto result = find::search_text(*content, args);
      std::string heading = "\r\n---------- " + dos::dos_upper(name);
      if (args.count_only) heading += ": " + std::to_string(result.count);
      out(heading + "\r\n" + result.output);
      found |= result.count > 0;
    }
  }
  dos::exit(failed ? 2 : found ? 0 : 1);
}
