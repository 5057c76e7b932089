#include "transfer_command.h"

#include <cstdio>

#include "host_transfer.h"

int transfer_command(const std::vector<std::string>& args) {
  const bool in = args[0] == "import";
  if (in ? (args.size() < 2 || args.size() > 3) : args.size() != 3) {
    std::fputs(
        in ? "usage: hvdos import HOSTPATH [DOSPATH]\n" : "usage: hvdos export DOSPATH HOSTPATH\n",
        stderr);
    return 2;
  }
  auto report = in ? dos::import_from_host(args[1], args.size() > 2 ? args[2] : std::string())
                   : dos::export_to_host(args[1], args[2]);
  if (!report) {
    std::fprintf(stderr, "hvdos %s: %s\n", args[0].c_str(), report.error().c_str());
    return 1;
  }
  for (const auto& s : report->skipped)
    std::fprintf(stderr, "hvdos %s: left out %s\n", args[0].c_str(), s.c_str());
  std::printf("%llu files, %llu folders, %llu bytes copied\n",
              static_cast<unsigned long long>(report->files),
              static_cast<unsigned long long>(report->folders),
              static_cast<unsigned long long>(report->bytes));
  return report->skipped.empty() ? 0 : 1;
}
