#include "installer/autoexec_text.h"

#include "dosrules/names.h"

namespace install {

namespace {
constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrl_z = '\x1a';
}  // namespace

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
  for (char c : bytes) {
    if (ended_) return;
    if (c == ctrl_z) {
      ended_ = true;
      return;
    }
    if (c == lf && in_line_end_) continue;  // part of the CR LF line end
    in_line_end_ = false;
    if (c == cr) {
      lines.push_back(std::move(line_));
      line_.clear();
      in_line_end_ = true;
    } else if (c == lf) {
      lines.push_back(std::move(line_));
      line_.clear();
    } else {
      line_.push_back(c);
    }
  }
}

void LineSplitter::finish(std::vector<std::string>& lines) {
  if (!line_.empty()) lines.push_back(std::move(line_));
  line_.clear();
  in_line_end_ = false;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  LineSplitter splitter;
  splitter.feed(text, lines);
  splitter.finish(lines);
  return lines;
}

std::string upper_case(std::string_view text) {
  return dos::dos_upper(text);
}

bool is_path_line(std::string_view line) {
  return line.size() >= 4 && upper_case(line.substr(0, 4)) == "PATH";
}

std::string path_suffix(std::string_view drive_argument) {
  return ";" + std::string(drive_argument) + "\\HV";
}

std::string edited_line(std::string_view line, std::string_view suffix) {
  std::string out(line);
  if (is_path_line(line)) out += suffix;
  out += "\r\n";
  return out;
}

std::string edit_autoexec(std::string_view text, std::string_view suffix) {
  std::string out;
  for (const std::string& line : split_lines(text)) out += edited_line(line, suffix);
  return out;
}

}  // namespace install
