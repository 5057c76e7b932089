// SET, PATH and PROMPT: they change the interpreter's own environment, which its
// children get a copy of.
#include "builtins.h"
#include "dos.h"
#include "name_rules.h"
#include "shell.h"

namespace shell {

namespace {

// The value after "PATH" or "PROMPT": one blank or "=" dropped.
std::string setting_value(std::string_view tail) {
  size_t i = 0;
  while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
  if (i < tail.size() && tail[i] == '=') ++i;
  std::string value(tail.substr(i));
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value;
}

}  // namespace

void builtin_set(Shell& shell, std::string_view tail) {
  std::string text = trim(tail);
  if (text.empty()) {
    for (const auto& entry : dos::environment()) shell.out(entry + "\r\n");
    return;
  }
  auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) {
    shell.out("Syntax error\r\n");
    return;
  }
  std::string name = to_upper(trim(text.substr(0, eq)));
  dos::setenv(name, text.substr(eq + 1));
}

void builtin_path(Shell& shell, std::string_view tail) {
  std::string value = setting_value(tail);
  if (value.empty()) {
    auto path = dos::getenv("PATH");
    shell.out(path && !path->empty() ? "PATH=" + *path + "\r\n" : "No Path\r\n");
    return;
  }
  dos::setenv("PATH", value == ";" ? "" : to_upper(value));
}

void builtin_prompt(Shell&, std::string_view tail) { dos::setenv("PROMPT", setting_value(tail)); }

}  // namespace shell
