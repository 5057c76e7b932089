#include "command/builtins.h"

#include <string>

namespace shell {

Builtin find_builtin(std::string_view name) {
  struct Entry {
    const char* name;
    Builtin run;
  };
  static const Entry table[] = {
      {"CD", builtin_cd},         {"CHDIR", builtin_cd},      {"MD", builtin_md},
      {"MKDIR", builtin_md},      {"RD", builtin_rd},         {"RMDIR", builtin_rd},
      {"DEL", builtin_del},       {"ERASE", builtin_del},     {"REN", builtin_ren},
      {"RENAME", builtin_ren},    {"TYPE", builtin_type},     {"SET", builtin_set},
      {"PATH", builtin_path},     {"PROMPT", builtin_prompt}, {"ECHO", builtin_echo},
      {"CLS", builtin_cls},       {"VER", builtin_ver},       {"VOL", builtin_vol},
      {"REM", builtin_rem},       {"PAUSE", builtin_pause},   {"EXIT", builtin_exit},
      {"IF", builtin_if},         {"GOTO", builtin_goto},     {"SHIFT", builtin_shift},
      {"DIR", builtin_dir},       {"COPY", builtin_copy},     {"FOR", builtin_for},
      {"VERIFY", builtin_verify},
  };
  for (const auto& e : table)
    if (name == e.name) return e.run;
  return nullptr;
}

}  // namespace shell
