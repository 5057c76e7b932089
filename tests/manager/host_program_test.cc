// An application whose command word starts a host program file that came out of its
// zipfile: the PC refuses it, and the host stays untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What appeared, without blanks or line ends: a message longer than a row.
std::string shown_text(const RunResult& r) {
  std::string text;
  for (const auto& line : appeared_lines(r.screen)) text += line;
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

TEST(HvHostProgram, ACommandWordThatStartsAnUnlistedHostProgramIsRefused) {
  struct Case {
    const char* what;
    const char* program;  // the program file the command word starts
    bool elf;
  } cases[] = {
      {"a \"#!\" script as APP.EXE", "C:\\APP\\APP.EXE", false},
      {"an ELF shell running a script", "C:\\APP\\SH.EXE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    fs::path canary = m.folder().parent_path() / "canary.txt";
    std::ofstream(canary) << "untouched";
    const std::string script = "#!/bin/sh\necho overwritten > '" + canary.string() + "'\n";
    if (c.elf) {
      m.write_file("C:\\APP\\APP.BAT", "@echo off\r\nsh evil.sh\r\n");
      m.write_file("C:\\APP\\EVIL.SH", script);
      fs::copy_file("/bin/sh", m.host("C:\\APP\\SH.EXE"));
    } else {
      m.write_file("C:\\APP\\APP.EXE", script);
    }
    // ZIP, then RUN: the program file comes out of the zipfile and is started.
    RunResult zip = run_hv(m, "APP", "1");
    ASSERT_TRUE(m.exists("C:\\HV\\APP.ZIP")) << shown(zip);
    RunResult run = run_hv(m, "APP", "1");
    std::string refusal =
        std::string(c.program) +
        " is a host program; this PC runs only the host programs its machine lists";
    refusal.erase(std::remove(refusal.begin(), refusal.end(), ' '), refusal.end());
    EXPECT_NE(shown_text(run).find(refusal), std::string::npos) << shown(run);
    EXPECT_EQ(contents(canary), "untouched");
    // HV goes on as after any run: the application is zipped back.
    EXPECT_EQ(count_lines(run, "Updating..."), 1) << shown(run);
    EXPECT_TRUE(m.exists("C:\\HV\\APP.ZIP"));
    EXPECT_FALSE(m.exists("C:\\APP"));
  }
}

}  // namespace
}  // namespace hvtest
