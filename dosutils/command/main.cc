// C:\COMMAND.COM of our PC. The tail chooses how it runs:
//   /C line   runs the line and ends with the last program's exit code
//   /K line   runs the line, then gives the prompt
//   /P        the permanent shell of a boot: C:\AUTOEXEC.BAT, then the prompt
//   (none)    a secondary shell: the prompt until EXIT
#include <string>

#include "command/name_rules.h"
#include "command/shell.h"
#include "dosrules/names.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  const std::string& tail = dos::command_tail();
  shell::Shell::Mode mode = shell::Shell::Mode::secondary;
  std::string line;
  bool run_line = false;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] != '/' || i + 1 >= tail.size()) continue;
    char c = dos::dos_upper(tail.substr(i + 1, 1))[0];
    if (c == 'C' || c == 'K') {
      line = tail.substr(i + 2);
      run_line = true;
      if (c == 'C') mode = shell::Shell::Mode::once;
      break;  // the rest is the command line, switches and all
    }
    if (c == 'P') mode = shell::Shell::Mode::permanent;
  }
  shell::Shell sh(mode);
  if (mode == shell::Shell::Mode::permanent) {
    if (dos::get_attributes("C:\\AUTOEXEC.BAT").ok()) {
      sh.guarded([&] {
        sh.start_batch("C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT", "", false);
        sh.run_batches();
      });
    }
  }
  if (run_line && !sh.exit_requested) sh.execute_line(line, false);
  if (mode != shell::Shell::Mode::once && !sh.exit_requested) sh.interactive();
  dos::exit(sh.errorlevel);
}
