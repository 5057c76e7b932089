#include "tests/manager/hv_run.h"

#include <algorithm>

namespace hvtest {

RunResult run_hv(Machine& m, const std::string& args, const std::string& keys) {
  m.write_file("C:\\HVT.BAT", "@ECHO OFF\r\nHV " + args + "\r\nCD\r\n");
  return m.run("HVT", keys);
}

std::string end_position(const RunResult& r) {
  const std::vector<std::string> lines = appeared_lines(r.screen);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (!it->empty()) return *it;
  }
  return "";
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> trimmed(std::vector<std::string> rows) {
  for (auto& row : rows) row = trimmed(row);
  return rows;
}

std::vector<std::string> banner_rows() {
  std::string horizontal;
  for (int i = 0; i < 77; ++i) horizontal += "─";
  return {
      "┌" + horizontal + "┐",
      "│ Run from Zipfiles     -     HOVANE v5.1" + std::string(37, ' ') + "│",
      "└" + horizontal + "┘",
  };
}

std::vector<std::string> screen_rows(const RunResult& r) {
  std::vector<std::string> rows = final_screen(r.screen).rows;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

int count_lines(const RunResult& r, const std::string& line) {
  const std::vector<std::string> lines = appeared_lines(r.screen);
  return static_cast<int>(std::count(lines.begin(), lines.end(), trimmed(line)));
}

std::string shown(const RunResult& r) {
  std::string text = final_screen(r.screen).picture();
  text += "\n--- the screen as a test writes it ---\n" + paste_form(screen_rows(r));
  text += "--- appeared ---\n";
  for (const auto& line : appeared_lines(r.screen)) text += line + "\n";
  text += "--- stderr ---\n" + r.stderr_bytes;
  return text;
}

}  // namespace hvtest
