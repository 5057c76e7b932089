// The machine image: its text read into entries.
#include "host/machine_image.h"

#include <fstream>
#include <sstream>

#include "dos/dos_path.h"
#include "dosrules/names.h"
#include "host/machine.h"

namespace fs = std::filesystem;

namespace dos {

namespace {

std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A full path on C: whose names are 8.3 as written: "C:\GAME\SCORES.TXT".
std::optional<std::string> image_path(const std::string& text) {
  if (text.size() < 4 || dos_upper(text.substr(0, 3)) != "C:\\") return std::nullopt;
  auto resolved = resolve_path(text, drive_c, [](int) { return std::string("\\"); });
  if (!resolved || resolved->components.empty()) return std::nullopt;
  std::string path = resolved->text();
  if (path != dos_upper(text)) return std::nullopt;  // shortened, or "." and ".." in it
  return path;
}

std::string source_of(const std::string& dos_path) {
  std::string source = "C";
  for (char c : dos_path.substr(2)) source += c == '\\' ? '/' : c;
  return source;
}

}  // namespace

std::vector<HostProgram> MachineImage::programs() const {
  std::vector<HostProgram> programs;
  for (const auto& e : entries)
    if (e.kind == ImageEntry::Kind::program) programs.push_back({e.dos_path, e.program});
  return programs;
}

Result<MachineImage, std::string> parse_machine_image(
    std::string_view text,
    const std::function<std::optional<std::string>(const std::string&)>& read_source) {
  MachineImage image;
  size_t pos = 0;
  for (int number = 1; pos < text.size(); ++number) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    auto words = words_of(line);
    if (words.empty() || words[0][0] == '#') continue;
    auto fault = [&](const std::string& what) {
      return "line " + std::to_string(number) + ": " + what + ": " + std::string(line);
    };
    ImageEntry entry;
    const std::string& kind = words[0];
    size_t expected = 2;
    if (kind == "program") {
      entry.kind = ImageEntry::Kind::program;
      expected = 3;
    } else if (kind == "file") {
      entry.kind = ImageEntry::Kind::file;
    } else if (kind == "dir") {
      entry.kind = ImageEntry::Kind::directory;
    } else if (kind == "app") {
      entry.kind = ImageEntry::Kind::application;
    } else {
      return fault("not program, file, dir or app");
    }
    if (words.size() != expected) return fault("wrong number of words");
    auto path = image_path(words[1]);
    if (!path) return fault("no full 8.3 path on C:");
    entry.dos_path = *path;
    if (entry.kind == ImageEntry::Kind::program) {
      entry.program = words[2];
      if (entry.program.find('/') != std::string::npos || entry.program == "." ||
          entry.program == "..")
        return fault("a program is named as it is in the libexec folder");
    }
    if (entry.kind == ImageEntry::Kind::file) {
      auto bytes = read_source(source_of(entry.dos_path));
      if (!bytes) return fault("cannot read " + source_of(entry.dos_path));
      entry.bytes = std::move(*bytes);
    }
    for (const auto& e : image.entries)
      if (e.dos_path == entry.dos_path) return fault("made twice");
    image.entries.push_back(std::move(entry));
  }
  return image;
}

Result<MachineImage, std::string> load_machine_image(const fs::path& file) {
  auto read = [](const fs::path& p) -> std::optional<std::string> {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  auto text = read(file);
  if (!text) return "cannot read the machine image " + file.string();
  auto image = parse_machine_image(
      *text, [&](const std::string& source) { return read(file.parent_path() / source); });
  if (!image) return "the machine image " + file.string() + ", " + image.error();
  return image;
}

fs::path installed_machine_image() {
  return libexec_folder() / "machine" / "image.txt";
}

}  // namespace dos
