// The interpreter's built-in commands. Each gets the tail as typed after its name
// (" \HV", "\HV", ".", " /b A + B C").
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace shell {

class Shell;

using Builtin = void (*)(Shell& shell, std::string_view tail);
// The built-in of that upper-case name, or nullptr.
Builtin find_builtin(std::string_view name);

// builtins_directories.cc
void builtin_cd(Shell& shell, std::string_view tail);
void builtin_md(Shell& shell, std::string_view tail);
void builtin_rd(Shell& shell, std::string_view tail);
void change_drive(Shell& shell, int drive);
// builtins_files.cc
void builtin_del(Shell& shell, std::string_view tail);
void builtin_ren(Shell& shell, std::string_view tail);
void builtin_type(Shell& shell, std::string_view tail);
// builtins_environment.cc
void builtin_set(Shell& shell, std::string_view tail);
void builtin_path(Shell& shell, std::string_view tail);
void builtin_prompt(Shell& shell, std::string_view tail);
// builtins_console.cc
void builtin_echo(Shell& shell, std::string_view tail);
void builtin_cls(Shell& shell, std::string_view tail);
void builtin_ver(Shell& shell, std::string_view tail);
void builtin_vol(Shell& shell, std::string_view tail);
void builtin_rem(Shell& shell, std::string_view tail);
void builtin_pause(Shell& shell, std::string_view tail);
void builtin_exit(Shell& shell, std::string_view tail);
void builtin_verify(Shell& shell, std::string_view tail);
// builtins_batch.cc
void builtin_if(Shell& shell, std::string_view tail);
void builtin_goto(Shell& shell, std::string_view tail);
void builtin_shift(Shell& shell, std::string_view tail);
void builtin_for(Shell& shell, std::string_view tail);
// dir_command.cc, copy_command.cc
void builtin_dir(Shell& shell, std::string_view tail);
void builtin_copy(Shell& shell, std::string_view tail);
// What COMMAND says when it cannot create a file (COPY's target, a redirection's):
// "Access denied", "Path not found", "Invalid drive specification", else "File
// creation error".
std::string create_error_text(dos::Error e);

}  // namespace shell
