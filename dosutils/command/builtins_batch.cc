// IF, GOTO and SHIFT: the batch file commands (CALL is in the interpreter itself).
#include "command/batch_text.h"
#include "command/builtins.h"
#include "command/file_search.h"
#include "command/name_rules.h"
#include "command/shell.h"
#include "dosrules/paths.h"

namespace shell {

void builtin_if(Shell& shell, std::string_view tail) {
  auto cond = parse_if(tail);
  if (!cond) {
    shell.out("Syntax error\r\n");
    return;
  }
  bool holds = false;
  switch (cond->kind) {
    case IfCondition::Kind::errorlevel:
      holds = shell.errorlevel >= cond->level;
      break;
    case IfCondition::Kind::exist:
      holds = dos::find_all(cond->left, 0).ok();
      break;
    case IfCondition::Kind::equal:
      holds = cond->left == cond->right;
      break;
  }
  if (holds != cond->negate) shell.execute_simple(cond->command, !shell.batches.empty());
}

void builtin_goto(Shell& shell, std::string_view tail) {
  if (shell.batches.empty()) return;
  std::string label = goto_target(tail);
  BatchContext& batch = shell.batches.back();
  for (size_t i = 0; i < batch.lines.size(); ++i) {
    if (label_of(batch.lines[i]) == label) {
      batch.next = i + 1;
      return;
    }
  }
  shell.out("Label not found\r\n");
  shell.batches.pop_back();
}

void builtin_shift(Shell& shell, std::string_view) {
  if (shell.batches.empty()) return;
  BatchContext& batch = shell.batches.back();
  if (batch.shift < batch.parameters.size()) ++batch.shift;
}

}  // namespace shell

namespace shell {

void builtin_for(Shell& shell, std::string_view tail) {
  auto loop = parse_for(tail);
  if (!loop) {
    shell.out("Syntax error\r\n");
    return;
  }
  bool from_batch = !shell.batches.empty();
  for (const auto& item : loop->items) {
    std::vector<std::string> values;
    if (has_wildcard(item)) {
      for (const auto& e : dos::find_all(item, 0).value_or({}))
        values.push_back(dos::directory_part(item) + e.name);
    } else {
      values.push_back(item);
    }
    for (const auto& v : values) {
      if (shell.exit_requested) return;
      shell.execute_simple(substitute_for(loop->command, loop->variable, v), from_batch);
    }
  }
}

}  // namespace shell
