// Two sessions of one machine on one application: while one HV works on GAME, a
// second HV GAME is refused and touches nothing; once the first is done, or killed,
// GAME is free again, and every game played is in the zipfile.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

// The bytes of the zipfile's entry `name` ("GAME/SCORES.TXT"), read on the host.
std::string entry_bytes(const fs::path& zipfile, const std::string& name) {
  int error = 0;
  zip_t* z = zip_open(zipfile.c_str(), ZIP_RDONLY, &error);
  if (z == nullptr) return "";
  std::string bytes;
  zip_stat_t st;
  if (zip_stat(z, name.c_str(), ZIP_FL_NOCASE, &st) == 0) {
    if (zip_file_t* f = zip_fopen(z, name.c_str(), ZIP_FL_NOCASE)) {
      bytes.resize(st.size);
      zip_fread(f, bytes.data(), st.size);
      zip_fclose(f);
    }
  }
  zip_close(z);
  return bytes;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The files below a host folder with their bytes, to see that nothing changed.
std::vector<std::pair<std::string, std::string>> tree(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    std::string bytes;
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    files.emplace_back(e.path().string(), bytes);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The first session stands at PLAY.EXE's key wait: C:\GAME unzipped, HV waiting for
// the game to end before it zips it back.
void play_until_key_wait(TerminalRun& first) {
  ASSERT_TRUE(first.read_until("Press a number")) << first.seen();
  first.type("1");  // RUN
  ASSERT_TRUE(first.read_until("Press a key to play")) << first.seen();
}

TEST(ApplicationHold, ASecondSessionIsRefusedAndNoGameIsLost) {
  Machine machine;
  ASSERT_EQ(run_hv(machine, "GAME", "1").exit_code, 0);  // ZIP: GAME.ZIP made
  const fs::path zipfile = machine.host("C:\\HV\\GAME.ZIP");
  TerminalRun first(machine, {"/C", "HV GAME"});
  play_until_key_wait(first);

  // Every form of the name, and the declaration, meets the first session's hold.
  // (Each run writes its own C:\HVT.BAT: the application's folders are compared.)
  auto application = [&] {
    auto files = tree(machine.host("C:\\GAME"));
    for (auto& f : tree(machine.host("C:\\HV"))) files.push_back(f);
    return files;
  };
  const auto before = application();
  ASSERT_FALSE(before.empty());
  for (const char* args : {"GAME", "game", "GAME = NONE", "GAME = play"}) {
    SCOPED_TRACE(args);
    const RunResult second = run_hv(machine, args, "x");
    EXPECT_EQ(second.exit_code, 0);
    const std::string name = std::string(args).substr(0, 4);
    EXPECT_EQ(count_lines(second, " Another session is using " + name + " (C:\\" + name +
                                      ", C:\\HV\\" + name + ".ZIP)"),
              1)
        << shown(second);
    EXPECT_EQ(count_lines(second, " Run HV " + name + " again once that session has ended"), 1);
    EXPECT_EQ(count_lines(second, "Press any key..."), 1);
    EXPECT_EQ(count_bel(second.screen), 2);
    EXPECT_EQ(end_position(second), "C:\\");
    EXPECT_EQ(application(), before) << "the second session changed a file";
  }
  // Another application is not held by the first session.
  const RunResult notes = run_hv(machine, "NOTES", "4");  // the directory menu's QUIT
  EXPECT_EQ(count_lines(notes, " Directory exists"), 1) << shown(notes);

  first.type("a");  // the game is played; HV zips C:\GAME back and ends
  first.wait();
  EXPECT_EQ(count_of(entry_bytes(zipfile, "GAME/SCORES.TXT"), ", key a"), 1);
  EXPECT_FALSE(machine.exists("C:\\GAME\\SCORES.TXT"));

  // Free again: the second session plays too, and both games are kept.
  const RunResult again = run_hv(machine, "GAME", "1b");
  EXPECT_EQ(count_lines(again, " Your game is in SCORES.TXT."), 1) << shown(again);
  const std::string scores = entry_bytes(zipfile, "GAME/SCORES.TXT");
  EXPECT_EQ(count_of(scores, ", key a"), 1) << scores;
  EXPECT_EQ(count_of(scores, ", key b"), 1) << scores;
}

// A session killed outright (SIGKILL: no handler runs, no exit sequence) while HV holds
// GAME leaves no hold behind: the next HV GAME finds the unzipped directory and zips it.
TEST(ApplicationHold, AKilledSessionLeavesNoHold) {
  Machine machine;
  ASSERT_EQ(run_hv(machine, "GAME", "1").exit_code, 0);
  {
    TerminalRun first(machine, {"/C", "HV GAME"});
    play_until_key_wait(first);
    for (pid_t pid : processes_of(machine)) ::kill(pid, SIGKILL);
    first.wait();
  }
  // The kernel lets a killed process's locks go as it ends; wait until none is left.
  for (int i = 0; i < 2000 && !processes_of(machine).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(processes_of(machine).empty());
  ASSERT_TRUE(machine.exists("C:\\GAME\\SCORES.TXT"));

  const RunResult next = run_hv(machine, "GAME", "1");  // ZIP from the directory menu
  EXPECT_EQ(count_lines(next, " Another session is using GAME (C:\\GAME, C:\\HV\\GAME.ZIP)"), 0)
      << shown(next);
  EXPECT_FALSE(machine.exists("C:\\GAME\\SCORES.TXT"));
  EXPECT_NE(entry_bytes(machine.host("C:\\HV\\GAME.ZIP"), "GAME/SCORES.TXT"), "");
}

}  // namespace
}  // namespace hvtest
