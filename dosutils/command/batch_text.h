// The text rules of batch files: replaceable parameters, IF conditions, labels.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Replaces %0 to %9 (parameter n is parameters[n], missing ones empty), %% by %,
// and %NAME% by the environment value (empty when unset). A "%" that starts none of
// these stays as it is.
std::string expand_batch_line(
    std::string_view line, const std::vector<std::string>& parameters,
    const std::function<std::optional<std::string>(std::string_view)>& getenv);

struct IfCondition {
  enum class Kind { errorlevel, exist, equal };
  Kind kind = Kind::equal;
  bool negate = false;
  int level = 0;            // ERRORLEVEL n
  std::string left, right;  // EXIST's file name in left; a==b
  std::string command;      // what runs when the condition holds
};

// Parses the tail of IF: "[NOT] ERRORLEVEL n cmd", "[NOT] EXIST file cmd",
// "[NOT] a==b cmd". Nothing when it is not one of these (the caller says "Syntax error").
std::optional<IfCondition> parse_if(std::string_view tail);

// The label of a ":LABEL" line, upper case, up to 8 characters as DOS compares them;
// nothing for other lines.
std::optional<std::string> label_of(std::string_view line);
// The label named by GOTO's tail (":" allowed before it), as label_of gives it.
std::string goto_target(std::string_view tail);

// The lines of a batch file's bytes: CR LF, LF or CR ends a line; Ctrl-Z ends the file.
std::vector<std::string> batch_lines(std::string_view bytes);

}  // namespace shell

namespace shell {

struct ForLoop {
  std::string variable;            // "%F" (a batch file's "%%F" after expansion)
  std::vector<std::string> items;  // the set, wildcards not yet expanded
  std::string command;
};

// "FOR %F IN (a b *.TXT) DO command": nothing when the tail is not of that form.
std::optional<ForLoop> parse_for(std::string_view tail);

// The command with every occurrence of the variable replaced by the item.
std::string substitute_for(std::string_view command, std::string_view variable,
                           std::string_view item);

}  // namespace shell
