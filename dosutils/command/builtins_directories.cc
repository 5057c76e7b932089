// CD, MD, RD and the drive change.
#include <optional>

#include "command/builtins.h"
#include "command/command_line.h"
#include "command/name_rules.h"
#include "command/shell.h"
#include "platform/dos.h"

namespace shell {

namespace {

// The one argument of CD, MD and RD: blanks and a leading "=" or "," dropped. A
// second word is DOS's "Too many parameters" (said here), and the command does
// nothing: nullopt.
std::optional<std::string> single_argument(Shell& shell, std::string_view tail) {
  auto args = split_arguments(tail);
  if (args.size() > 1) {
    shell.out("Too many parameters - " + args[1] + "\r\n");
    return std::nullopt;
  }
  return args.empty() ? std::string() : args[0];
}

}  // namespace

void change_drive(Shell& shell, int drive) {
  if (!dos::drive_exists(drive) || dos::set_current_drive(drive) != dos::Error::none) {
    shell.out("Invalid drive specification\r\n");
  }
}

void builtin_cd(Shell& shell, std::string_view tail) {
  auto given = single_argument(shell, tail);
  if (!given) return;
  const std::string& arg = *given;
  if (arg.empty() || drive_change(arg)) {
    int drive = arg.empty() ? dos::current_drive() : *drive_change(arg);
    if (!dos::drive_exists(drive)) {
      shell.out("Invalid drive specification\r\n");
      return;
    }
    shell.out(std::string(1, dos::drive_letter(drive)) + ":" + dos::current_directory(drive) +
              "\r\n");
    return;
  }
  dos::Error e = dos::change_directory(arg);
  if (e == dos::Error::invalid_drive) {
    shell.out("Invalid drive specification\r\n");
  } else if (e != dos::Error::none) {
    shell.out("Invalid directory\r\n");
  }
}

void builtin_md(Shell& shell, std::string_view tail) {
  auto given = single_argument(shell, tail);
  if (!given) return;
  const std::string& arg = *given;
  if (arg.empty()) {
    shell.out("Required parameter missing\r\n");
    return;
  }
  if (dos::make_directory(arg) != dos::Error::none) shell.out("Unable to create directory\r\n");
}

void builtin_rd(Shell& shell, std::string_view tail) {
  auto given = single_argument(shell, tail);
  if (!given) return;
  const std::string& arg = *given;
  if (arg.empty()) {
    shell.out("Required parameter missing\r\n");
    return;
  }
  dos::Error e = dos::remove_directory(arg);
  if (e == dos::Error::current_directory) {
    shell.out("Attempt to remove current directory - " + arg + "\r\n");
  } else if (e != dos::Error::none) {
    shell.out("Invalid path, not directory,\r\nor directory not empty\r\n");
  }
}

}  // namespace shell
