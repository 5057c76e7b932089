// Real DOS programs made at build time, run under DOSBox and on our PC. Each program
// checks what DOS must answer itself (a failed check prints "FAIL ..." and counts
// into the exit code) and prints what it observed; on our PC the printed output, the
// exit code and every file the program left must be DOSBox's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/dosprograms/dos_runs.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;                // the test's name
  std::vector<const char*> files;  // copied into C:\WORK
  const char* line;                // the command line run there
  int exit_code;                   // the code the program ends with when all is well
};

std::ostream& operator<<(std::ostream& out, const Program& p) {
  return out << p.line;
}

const std::vector<Program>& programs() {
  static const std::vector<Program> all = {
      {"ConsoleOutput", {"CONOUT.COM"}, "CONOUT", 0},
      {"RedirectedInput", {"CONIN.COM", "INPUT.TXT"}, "CONIN < INPUT.TXT", 0},
      {"FileHandles", {"FILES.COM"}, "FILES", 0},
      {"FindFirstNext", {"FINDS.COM"}, "FINDS", 0},
      {"DotEntries", {"DOTDIRS.COM"}, "DOTDIRS", 0},
      {"Directories", {"DIRS.COM"}, "DIRS", 0},
      {"DeepestDirectory", {"DEEPPATH.COM"}, "DEEPPATH", 0},
      {"AttributesAndTimes", {"ATTRTIME.COM"}, "ATTRTIME", 0},
      {"RenameAndDelete", {"RENDEL.COM"}, "RENDEL", 0},
      {"Memory", {"MEM.COM"}, "MEM", 0},
      {"ExecAndExitCodes", {"EXEC.COM", "CHILD.COM"}, "EXEC", 0},
      {"ExecTakesTheParentsFreeMemory", {"EXECMEM.COM", "CHILD.COM", "BIGMIN.EXE"}, "EXECMEM", 0},
      {"VideoBios", {"VIDEO.COM"}, "VIDEO", 0},
      {"InterruptsThroughVectors", {"INTCALL.COM"}, "INTCALL", 0},
      {"KeyboardBios", {"KEYS.COM"}, "KEYS", 0},
      {"DateAndTime", {"DATETIME.COM"}, "DATETIME", 0},
      {"VectorsAndQueries", {"VECTORS.COM"}, "VECTORS", 0},
      {"MultiplexPresenceChecks", {"PROBES.COM"}, "PROBES", 0},
      {"Coprocessor", {"FPU.COM"}, "FPU", 0},
      {"FileControlBlocks", {"FCBS.COM"}, "FCBS", 0},
      {"LoadWithoutRunning", {"LOADEXEC.COM", "CHILD.COM"}, "LOADEXEC", 0},
      {"MzExecutable", {"MZEXE.EXE"}, "MZEXE an argument", 3},
      {"CLibrary", {"CSTDIO.COM"}, "CSTDIO 7 two words", 7},
  };
  return all;
}

std::vector<fs::path> files_of(const Program& p) {
  std::vector<fs::path> files;
  for (const char* f : p.files) files.push_back(fs::path(DOSPROGRAMS_FOLDER) / f);
  return files;
}

std::string test_name(const testing::TestParamInfo<Program>& info) {
  return info.param.name;
}

// DOSBox, a PC that real programs were written for, passes every program's own checks:
// what a program expects is what DOS does.
class UnderDosbox : public testing::TestWithParam<Program> {};

TEST_P(UnderDosbox, PassesItsOwnChecks) {
  ASSERT_TRUE(dosruns::have_dosbox()) << "dosbox is not installed (scripts/deps.sh installs it)";
  const Program& p = GetParam();
  dosruns::DosRun run = dosruns::run_in_dosbox(files_of(p), p.line);
  ASSERT_EQ(run.failure, "");
  EXPECT_EQ(run.exit_code, p.exit_code) << run.output;
  EXPECT_EQ(run.output.find("FAIL "), std::string::npos) << run.output;
  EXPECT_NE(run.output, "");
}

INSTANTIATE_TEST_SUITE_P(DosPrograms, UnderDosbox, testing::ValuesIn(programs()), test_name);

const Program& program(const std::string& name) {
  for (const Program& p : programs())
    if (p.name == name) return p;
  throw std::runtime_error("no program " + name);
}

// Our PC answers as DOSBox does: the same output, exit code and files.
class OnOurPc : public testing::TestWithParam<Program> {};

TEST_P(OnOurPc, MatchesDosbox) {
  ASSERT_TRUE(dosruns::have_dosbox()) << "dosbox is not installed (scripts/deps.sh installs it)";
  const Program& p = GetParam();
  dosruns::DosRun reference = dosruns::run_in_dosbox(files_of(p), p.line);
  ASSERT_EQ(reference.failure, "");
  dosruns::DosRun ours = dosruns::run_on_our_pc(files_of(p), p.line);
  ASSERT_EQ(ours.failure, "");
  EXPECT_EQ(ours.output, reference.output) << "our PC's screen:\n" << ours.screen_text;
  EXPECT_EQ(ours.exit_code, reference.exit_code) << ours.output;
  EXPECT_EQ(dosruns::listing(ours.files), dosruns::listing(reference.files));
  EXPECT_TRUE(ours.files == reference.files) << "the files differ in their bytes";
}

// The programs that our PC runs as DOSBox does. Not yet: KeyboardBios (under a key
// script standard input is no console device: IOCTL 4400h on handle 0 answers a file).
std::vector<Program> passing_on_our_pc() {
  std::vector<Program> passing;
  for (const char* name :
       {"ConsoleOutput",      "RedirectedInput",   "FileHandles",
        "FindFirstNext",      "Directories",       "DeepestDirectory",
        "AttributesAndTimes", "RenameAndDelete",   "Memory",
        "ExecAndExitCodes",   "VideoBios",         "InterruptsThroughVectors",
        "DotEntries",         "DateAndTime",       "VectorsAndQueries",
        "MzExecutable",       "CLibrary",          "MultiplexPresenceChecks",
        "Coprocessor",        "FileControlBlocks", "ExecTakesTheParentsFreeMemory",
        "LoadWithoutRunning"})
    passing.push_back(program(name));
  return passing;
}

INSTANTIATE_TEST_SUITE_P(DosPrograms, OnOurPc, testing::ValuesIn(passing_on_our_pc()), test_name);

}  // namespace
