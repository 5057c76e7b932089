#include "splitter/splitter_program.h"

#include "splitter/command_line.h"
#include "splitter/split_engine.h"

namespace hvsplit {

int run_splitter(Console& console, DosPort& dos, const std::vector<std::string>& words) {
  console.start();
  console.line_end();
  if (words.empty()) {
    for (const std::string& line : usage_lines()) {
      console.write(line);
      console.line_end();
    }
    return 0;
  }
  uint8_t progress_attribute = console.attribute_at(console.cursor_column(), console.cursor_row());
  CommandLine line = parse_command_line(words, dos);
  switch (line.status) {
    case CommandLine::Status::size_limit_error:
      console.bell();
      console.write("Size limit error! (" + line.error_text + ")");
      console.line_end();
      return 0;
    case CommandLine::Status::invalid_option:
      console.line_end();
      console.bell();
      console.write("Error: Invalid option (" + line.error_text + ")");
      console.line_end();
      return 0;
    case CommandLine::Status::usage:
    case CommandLine::Status::run:
      break;
  }
  line.settings.progress_attribute = progress_attribute;
  SplitEngine engine(console, dos, line.settings);
  engine.run();
  return 0;
}

}  // namespace hvsplit
