// SET, PATH and PROMPT: they change the interpreter's own environment, which its
// children get a copy of.
#include "command/builtins.h"
#include "command/name_rules.h"
#include "command/shell.h"
#include "platform/dos.h"

namespace shell {

void builtin_set(Shell& shell, std::string_view tail) {
  if (trim(tail).empty()) {
    for (const auto& entry : dos::environment()) shell.out(entry + "\r\n");
    return;
  }
  auto setting = dos::set_setting(tail);
  if (!setting) {
    shell.out("Syntax error\r\n");
    return;
  }
  dos::setenv(setting->name, setting->value);
}

void builtin_path(Shell& shell, std::string_view tail) {
  auto setting = dos::path_setting(tail);
  if (!setting) {
    auto path = dos::getenv("PATH");
    shell.out(path && !path->empty() ? "PATH=" + *path + "\r\n" : "No Path\r\n");
    return;
  }
  dos::setenv(setting->name, setting->value);
}

void builtin_prompt(Shell&, std::string_view tail) {
  auto setting = dos::prompt_setting(tail);
  dos::setenv(setting.name, setting.value);
}

}  // namespace shell
