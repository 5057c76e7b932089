#include "manager/splitfile_set.h"

#include <algorithm>

#include "dosrules/names.h"

namespace hv {
namespace {

std::string dos_base(std::string_view name) {
  return dos::dos_upper(name.substr(0, 8));
}

}  // namespace

int splitfile_number(std::string_view file_name, std::string_view name) {
  const size_t dot = file_name.find('.');
  if (dot == std::string_view::npos) return 0;
  if (dos::dos_upper(file_name.substr(0, dot)) != dos_base(name)) return 0;
  const std::string_view extension = file_name.substr(dot + 1);
  if (extension.empty() || extension.size() > 3 || extension[0] == '0') return 0;
  int number = 0;
  for (char c : extension) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::vector<Splitfile> splitfiles_of(const std::vector<FileEntry>& entries, std::string_view name) {
  std::vector<Splitfile> set;
  for (const FileEntry& e : entries) {
    if (const int k = splitfile_number(e.name, name)) {
      set.push_back(Splitfile{k, e.size, (e.attributes & archive_attribute) != 0});
    }
  }
  std::sort(set.begin(), set.end(),
            [](const Splitfile& a, const Splitfile& b) { return a.number < b.number; });
  return set;
}

std::string splitfile_name(std::string_view name, int number) {
  return std::string(name) + "." + std::to_string(number);
}

std::string splitfile_range(std::string_view name, int first, int last) {
  return first == last ? splitfile_name(name, first)
                       : splitfile_name(name, first) + " to " + splitfile_name(name, last);
}

std::string join_command(std::string_view name) {
  const std::string n(name);
  return "COPY /B " + n + ".0+" + n + ".?? " + n + ".ZIP";
}

std::vector<std::string> set_faults(const std::vector<Splitfile>& set, std::string_view name) {
  std::vector<std::string> lines;
  if (set.empty()) return lines;
  const std::string n(name);
  auto piece = [&](int k) { return splitfile_name(n, k); };
  int expected = 1;
  for (const Splitfile& f : set) {
    if (f.number > expected) {
      lines.push_back(f.number - 1 == expected ? "Splitfile " + piece(expected) + " is missing:"
                                               : "Splitfiles " + piece(expected) + " to " +
                                                     piece(f.number - 1) + " are missing:");
      lines.push_back(expected == 1 ? "disk #1 of the set was not copied"
                                    : "the disk after the one holding " + piece(expected - 1) +
                                          " was not copied");
    }
    expected = f.number + 1;
  }
  for (size_t i = 0; i + 1 < set.size(); ++i) {
    if (set[i].size != splitfile_bytes) {
      lines.push_back("Splitfile " + piece(set[i].number) + " holds " +
                      std::to_string(set[i].size) + (set[i].size == 1 ? " byte" : " bytes") +
                      ", not " + std::to_string(splitfile_bytes) + ":");
      lines.push_back("its disk is damaged, or the splitfiles after it belong to another set");
    }
  }
  if (set.back().size == splitfile_bytes) {
    lines.push_back("Splitfile " + piece(set.back().number) +
                    ", the last one copied, is a full one:");
    lines.push_back("the disk after the one holding it was not copied");
  }
  return lines;
}

}  // namespace hv
