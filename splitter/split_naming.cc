#include "splitter/split_naming.h"

#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "platform/dos.h"

namespace hvsplit {

NameParts split_name(std::string_view path) {
  const size_t name_start = dos::directory_part(path).size();
  std::string_view rest = path.substr(name_start);
  size_t dot = rest.find('.');
  std::string_view name = rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : rest.substr(dot);
  NameParts parts;
  parts.directory = std::string(path.substr(0, std::min<size_t>(name_start, 67)));
  parts.name = std::string(name.substr(0, 8));
  parts.extension = std::string(extension.substr(0, 4));
  return parts;
}

SplitNaming name_split_files(std::string_view input_filename, std::string_view output_filename) {
  SplitNaming naming;
  naming.output_filename = std::string(output_filename);
  NameParts parts = split_name(output_filename);
  const std::string& directory = parts.directory;
  if (directory.size() >= 2 && directory[1] == ':') {
    const char letter = static_cast<char>(dos::dos_upper(static_cast<uint8_t>(directory[0])));
    naming.target_drive = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : -1;
    // "A:" or "A:\SUB\" names only where the split files go, not what they are called.
    const std::string& out = naming.output_filename;
    if (out.size() < 3 || (out[2] == '\\' && out.back() == '\\')) {
      naming.output_filename = std::string(input_filename);
    }
  }
  std::string name = parts.name;
  if (naming.output_filename == input_filename) name = split_name(input_filename).name;
  naming.base_name = directory + name;
  return naming;
}

std::string split_file_name(std::string_view base_name, int number) {
  return std::string(base_name) + "." + std::to_string(number);
}

bool names_a_device(std::string_view base_name) {
  return dos::device_name(split_name(base_name).name).has_value();
}

std::string upper_case(std::string_view text) {
  return dos::dos_upper(text);
}

}  // namespace hvsplit
