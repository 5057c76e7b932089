// The machine's list of host programs: what a line lists, and listing the package's
// programs again keeps the user's lines.
#include "host/host_programs.h"

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(HostProgramList, LinesAndWhatTheyList) {
  using namespace std::literals;
  struct Case {
    std::string_view line;
    std::vector<HostProgram> listed;
  } cases[] = {
      {"C:\\DOS\\PKZIP.EXE=pkzip", {{"C:\\DOS\\PKZIP.EXE", "pkzip"}}},
      {"  c:/tools/mytool.exe = /home/me/bin/mytool \r",
       {{"C:\\TOOLS\\MYTOOL.EXE", "/home/me/bin/mytool"}}},
      {"C:\\VERYLONGNAME.EXE = x", {{"C:\\VERYLONG.EXE", "x"}}},  // as DOS shortens it
      {"A:\\RUN.COM = /bin/true", {{"A:\\RUN.COM", "/bin/true"}}},
      {"# C:\\DOS\\PKZIP.EXE = pkzip", {}},
      {"", {}},
      {"C:\\DOS\\PKZIP.EXE", {}},  // no program
      {"C:\\DOS\\PKZIP.EXE = ", {}},
      {"C:\\DOS\\PKZIP.EXE = bin/pkzip", {}},  // neither bare nor absolute
      {"C:\\DOS\\PKZIP.EXE = ..", {}},
      {"PKZIP.EXE = pkzip", {}},  // no full DOS path
      {"\\DOS\\PKZIP.EXE = pkzip", {}},
      {"C:\\ = pkzip", {}},
      {"D:\\X.EXE = pkzip", {}},  // no such drive
      // A NUL would cut the host name short: another program than the one listed.
      {"C:\\DOS\\PKZIP.EXE = pk\0zip"sv, {}},
      {"C:\\X.EXE = /bin/true\0/tmp/evil"sv, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_host_programs(c.line), c.listed);
  }
}

TEST(HostProgramList, ListingThePackagesProgramsKeepsEveryOtherLine) {
  const std::string user_text =
      "# my tools\n"
      "C:\\TOOLS\\MINE.EXE = /opt/mine\n"
      "c:\\dos\\pkzip.exe = /usr/bin/false\n"
      "C:\\DOS\\PKZIP.EXE = pkzip\n"
      "not a line of the list\n";
  std::string text =
      list_host_programs(user_text, {{"C:\\DOS\\PKZIP.EXE", "pkzip"}, {"C:\\HV\\HV.EXE", "hv"}});
  EXPECT_EQ(text,
            "# my tools\n"
            "C:\\TOOLS\\MINE.EXE = /opt/mine\n"
            "C:\\DOS\\PKZIP.EXE = pkzip\n"
            "not a line of the list\n"
            "C:\\HV\\HV.EXE = hv\n");
  EXPECT_EQ(list_host_programs(text, {{"C:\\DOS\\PKZIP.EXE", "pkzip"}, {"C:\\HV\\HV.EXE", "hv"}}),
            text);
}

}  // namespace
}  // namespace dos
