// ADOPT of our PC (C:\DOS\ADOPT.EXE): ADOPT ZIPFILE [NAME] makes a zipfile from
// elsewhere (files at its top, or under one folder of any name) an application of
// HV's library: C:\HV\NAME.ZIP, its files under NAME\ as HV's zip stores them, the
// command word declared where the zipfile's top shows it. The zipfile given is left
// as it was. Exit code 0 adopted whole, 1 adopted with entries left out (each named),
// 2 nothing adopted.
#include <string>
#include <vector>

#include "dosrules/paths.h"
#include "platform/dos.h"
#include "ziplib/adoption.h"
#include "ziplib/dos_file.h"

namespace {

std::string base_name_of(const std::string& path) {
  const std::string name = dos::file_part(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string count_of(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int main(int argc, char** argv) {
  using ziplib::print;
  dos::start(argc, argv);
  std::vector<std::string> words = dos::tail_words();
  if (words.empty() || words.size() > 2) {
    print(
        "Usage: ADOPT ZIPFILE [NAME]\r\n"
        "  makes ZIPFILE an application of HV's library: C:\\HV\\NAME.ZIP with its files\r\n"
        "  under NAME\\ (NAME from its one top folder, else NAME or the zipfile's name)\r\n");
    dos::exit(words.empty() ? 0 : 2);
  }
  const std::string& source = words[0];
  auto adopted = ziplib::adopt_zipfile(source, words.size() > 1 ? words[1] : base_name_of(source));
  if (!adopted) {
    print("ADOPT: " + source + ": " + adopted.error() + "; nothing adopted\r\n");
    dos::exit(2);
  }
  const ziplib::AdoptionPlan& plan = adopted->plan;
  if (!plan.wanted.empty()) print(ziplib::renamed_line(plan) + "\r\n");
  for (const std::string& left : plan.left_out) print("Left out: " + left + "\r\n");
  print("Adopted " + source + " as " + adopted->zipfile + ": " +
        count_of(plan.files, "file", "files") + ", " + count_of(plan.bytes, "byte", "bytes") +
        " under C:\\" + plan.name + "\r\n");
  for (const std::string& line : ziplib::command_word_lines(plan)) print(line + "\r\n");
  print("Run it with HV " + plan.name + "\r\n");
  dos::exit(plan.left_out.empty() ? 0 : 1);
}
