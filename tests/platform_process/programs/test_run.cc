// test-run: a parent for tests. Runs the script in the host file named by its first
// argument, one command a line, and reports on standard error (handle 2):
//   exec PATH|TAIL      runs PATH with exactly TAIL, reports "word=XXXX"
//   redirect FILE       handle 1 to FILE (created anew) or NUL, until "restore"
//   restore
//   print TEXT          TEXT and CR LF on standard output (handle 1)
//   cwd                 reports "cwd=X:\DIR"
//   set NAME=VALUE      in this program's DOS environment
#include <fstream>
#include <string>

#include "platform/dos.h"

namespace {
void report(const std::string& s) {
  dos::write(dos::stderr_handle, s + "\r\n");
}
}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  if (argc < 2) dos::exit(2);
  std::ifstream script(argv[1]);
  std::string line;
  dos::Handle saved = -1;
  while (std::getline(script, line)) {
    auto sp = line.find(' ');
    std::string op = line.substr(0, sp), arg = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (op == "exec") {
      auto bar = arg.find('|');
      std::string path = arg.substr(0, bar),
                  tail = bar == std::string::npos ? "" : arg.substr(bar + 1);
      auto word = dos::exec(path, tail);
      char text[32];
      if (word)
        std::snprintf(text, sizeof text, "word=%04X", *word);
      else
        std::snprintf(text, sizeof text, "error=%d", static_cast<int>(word.error()));
      report(text);
    } else if (op == "redirect") {
      auto h = dos::create(arg);
      if (!h) {
        report("redirect failed");
        continue;
      }
      saved = *dos::duplicate(dos::stdout_handle);
      dos::force_duplicate(*h, dos::stdout_handle);
      dos::close(*h);
    } else if (op == "restore") {
      dos::force_duplicate(saved, dos::stdout_handle);
      dos::close(saved);
    } else if (op == "print") {
      dos::write_stdout(arg + "\r\n");
    } else if (op == "cwd") {
      int d = dos::current_drive();
      report("cwd=" + std::string(1, dos::drive_letter(d)) + ":" + dos::current_directory(d));
    } else if (op == "set") {
      auto eq = arg.find('=');
      dos::setenv(arg.substr(0, eq), arg.substr(eq + 1));
    }
  }
  dos::exit(0);
}
