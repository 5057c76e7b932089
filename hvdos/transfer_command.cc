#include "hvdos/transfer_command.h"

#include <cstdio>

#include "dosrules/names.h"
#include "host/host_collection.h"
#include "host/host_transfer.h"
#include "hvdos/adopt_command.h"

namespace {

std::string count_of(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// C:\HV (any case, with or without its backslash): the library itself.
bool library_target(std::string target) {
  target = dos::dos_upper(target);
  return target == "C:\\HV" || target == "C:\\HV\\";
}

}  // namespace

int transfer_command(const std::vector<std::string>& given) {
  const bool in = given[0] == "import";
  std::vector<std::string> args = {given[0]};
  bool overwrite = false;
  for (size_t i = 1; i < given.size(); ++i) {
    if (!in && given[i] == "--overwrite")
      overwrite = true;
    else
      args.push_back(given[i]);
  }
  if (in ? (args.size() < 2 || args.size() > 3) : args.size() != 3) {
    std::fputs(in ? "usage: hvdos import HOSTPATH [DOSPATH]\n"
                  : "usage: hvdos export [--overwrite] DOSPATH HOSTPATH\n",
               stderr);
    return 2;
  }
  if (in && (args.size() == 2 || library_target(args[2]))) {
    // A zipfile made elsewhere, or a folder of them: adopted into HV's library.
    dos::ImportSource source = dos::classify_import(args[1]);
    if (source.kind != dos::ImportSource::Kind::other) return adopt_command(source);
  }
  auto report = in ? dos::import_from_host(args[1], args.size() > 2 ? args[2] : std::string())
                   : dos::export_to_host(args[1], args[2], overwrite);
  if (!report) {
    std::fprintf(stderr, "hvdos %s: %s\n", args[0].c_str(), report.error().c_str());
    return 1;
  }
  for (const auto& s : report->skipped)
    std::fprintf(stderr, "hvdos %s: left out %s\n", args[0].c_str(), s.c_str());
  std::string summary = count_of(report->files, "file", "files") + ", " +
                        count_of(report->folders, "folder", "folders") + ", " +
                        count_of(report->bytes, "byte", "bytes") + " copied";
  if (!report->skipped.empty()) {
    summary += "; " + std::to_string(report->skipped.size()) + " left out";
    if (report->links_skipped > 0)
      summary += " (" + count_of(report->links_skipped, "link", "links") + " not followed)";
  }
  std::printf("%s\n", summary.c_str());
  return report->skipped.empty() ? 0 : 1;
}
