#include "manager/screen_lines.h"

namespace hv {

std::vector<std::string> banner_lines() {
  const std::string horizontal(77, '\xC4');
  return {
      "\xDA" + horizontal + "\xBF",
      "\xB3" + std::string(" Run from Zipfiles     -     HOVANE v5.1") + std::string(37, ' ') +
          "\xB3",
      "\xC0" + horizontal + "\xD9",
  };
}

std::string entered_line(const std::vector<std::string>& parameters) {
  auto parameter = [&](size_t i) -> std::string {
    return i < parameters.size() ? parameters[i] : std::string();
  };
  return " Entered: " + parameter(0) + " " + parameter(1) + " " + parameter(2);
}

std::string information_line(std::string_view value, std::string_view suffix) {
  return " " + std::string(value) + std::string(suffix);
}

std::string menu_item(int digit, std::string_view text) {
  return " " + std::to_string(digit) + " " + std::string(text);
}

std::vector<std::string> menu_body_lines(const MenuBody& body) {
  std::vector<std::string> lines = body.information;
  lines.emplace_back();
  lines.push_back(body.entered);
  lines.emplace_back();
  lines.insert(lines.end(), body.headlines.begin(), body.headlines.end());
  lines.push_back(body.after_headlines);
  for (size_t i = 0; i < body.items.size(); ++i) {
    lines.push_back(menu_item(static_cast<int>(i + 1), body.items[i]));
  }
  lines.emplace_back();
  lines.push_back(body.prompt);
  return lines;
}

std::string zip_failed_line(int word, std::string_view zipfile, std::string_view directory) {
  if (word == pkzip_left_files) {
    return "Zip incomplete: " + std::string(zipfile) +
           " was updated, the files it could not store stay in " + std::string(directory);
  }
  return "Zip failed: the files stay in " + std::string(directory) + ", " + std::string(zipfile) +
         " was not updated";
}

}  // namespace hv
