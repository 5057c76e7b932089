// ECHO, CLS, VER, VOL, REM, PAUSE and EXIT.
#include <algorithm>

#include "command/builtins.h"
#include "command/command_line.h"
#include "command/file_search.h"
#include "command/name_rules.h"
#include "command/shell.h"
#include "dosrules/names.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace shell {

void builtin_echo(Shell& shell, std::string_view tail) {
  std::string word = dos::dos_upper(trim(tail));
  if (word.empty()) {
    shell.out(shell.echo_on ? "ECHO is on\r\n" : "ECHO is off\r\n");
  } else if (word == "ON" || word == "OFF") {
    shell.echo_on = word == "ON";
  } else {
    // The character after ECHO separates; "ECHO." gives an empty line.
    shell.out(std::string(tail.substr(1)) + "\r\n");
  }
}

void builtin_cls(Shell& shell, std::string_view) {
  if (dos::is_console(dos::stdout_handle)) {
    bios::set_video_mode(bios::video_mode());
  } else {
    shell.out("\x1b[2J");
  }
}

void builtin_ver(Shell& shell, std::string_view) {
  shell.out("\r\nHVDOS Version " + dos::version_text() + "\r\n");
}

void builtin_vol(Shell& shell, std::string_view tail) {
  auto args = split_arguments(tail);
  int drive = dos::current_drive();
  if (!args.empty()) {
    auto d = drive_change(args[0]);
    if (!d || !dos::drive_exists(*d)) {
      shell.out("Invalid drive specification\r\n");
      return;
    }
    drive = *d;
  }
  std::string letter(1, dos::drive_letter(drive));
  auto labels = dos::find_all(letter + ":\\*.*", dos::attr::volume_label).value_or({});
  std::string label;
  for (const auto& e : labels)
    if (e.attributes & dos::attr::volume_label) label = e.name;
  label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
  shell.out(label.empty() ? " Volume in drive " + letter + " has no label\r\n"
                          : " Volume in drive " + letter + " is " + label + "\r\n");
}

void builtin_rem(Shell&, std::string_view) {}

void builtin_pause(Shell& shell, std::string_view) {
  shell.out("Press any key to continue . . .");
  if (shell.wait_key() != 3) shell.out("\r\n");
}

void builtin_exit(Shell& shell, std::string_view) {
  shell.exit_requested = true;
  shell.batches.clear();
}

}  // namespace shell

namespace shell {

void builtin_verify(Shell& shell, std::string_view tail) {
  std::string word = dos::dos_upper(trim(tail));
  if (word.empty()) {
    shell.out(dos::get_verify() ? "VERIFY is on\r\n" : "VERIFY is off\r\n");
  } else if (word == "ON" || word == "OFF") {
    dos::set_verify(word == "ON");
  } else {
    shell.out("Must specify ON or OFF\r\n");
  }
}

}  // namespace shell
