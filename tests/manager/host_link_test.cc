// Links made on the host inside an application directory: HV's zips store what lies in
// C:\NAME only, name the links they leave, and take nothing from any other directory.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

// The entry names of a zipfile and the bytes of one of them, read on the host.
struct ZipContent {
  std::vector<std::string> names;  // sorted
  std::string scores;              // GAME/SCORES.TXT
};
ZipContent zip_content(const fs::path& zipfile) {
  ZipContent content;
  int error = 0;
  zip_t* z = zip_open(zipfile.c_str(), ZIP_RDONLY, &error);
  if (z == nullptr) return content;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    const std::string name = zip_get_name(z, i, 0);
    content.names.push_back(name);
    if (name != "GAME/SCORES.TXT") continue;
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    if (zip_file_t* f = zip_fopen_index(z, i, 0)) {
      content.scores.resize(st.size);
      zip_fread(f, content.scores.data(), st.size);
      zip_fclose(f);
    }
  }
  zip_close(z);
  std::sort(content.names.begin(), content.names.end());
  return content;
}

TEST(HostLinks, HvZipsTheApplicationsOwnFilesOnly) {
  Machine machine;
  const fs::path game = machine.host("C:\\GAME");
  fs::create_directory_symlink("../NOTES", game / "OTHER");
  fs::create_directory_symlink(".", game / "SELF");
  const std::vector<std::string> notes = {"JOT.COM", "NOTES.BAT", "NOTES.TXT"};
  auto notes_bytes = [&] {
    std::vector<std::string> bytes;
    for (const auto& n : notes) bytes.push_back(machine.read_file("C:\\NOTES\\" + n));
    return bytes;
  };
  const std::vector<std::string> notes_before = notes_bytes();
  const std::vector<std::string> game_entries = {"GAME/GAME.BAT", "GAME/PLAY.EXE",
                                                 "GAME/SCORES.TXT"};

  // ZIP from the directory menu, PKZIP's lines on the screen.
  const RunResult zip = run_hv(machine, "GAME", "1");
  for (const char* link : {"OTHER", "SELF"}) {
    EXPECT_EQ(count_lines(zip, std::string("PKZIP: C:\\GAME\\") + link +
                                   "\\ left out: a host link to a directory, not "
                                   "followed"),
              1)
        << shown(zip);
  }
  EXPECT_EQ(zip_content(machine.host("C:\\HV\\GAME.ZIP")).names, game_entries);
  EXPECT_EQ(notes_bytes(), notes_before);
  EXPECT_FALSE(machine.exists("C:\\GAME\\SCORES.TXT"));
  EXPECT_TRUE(fs::is_symlink(game / "OTHER"));

  // RUN: unzipped beside the links, played, moved back into the zipfile; the links
  // stay, and so does every file of C:\NOTES.
  const RunResult run = run_hv(machine, "GAME", "1a");
  EXPECT_EQ(count_lines(run, " Your game is in SCORES.TXT."), 1) << shown(run);
  const ZipContent after = zip_content(machine.host("C:\\HV\\GAME.ZIP"));
  EXPECT_EQ(after.names, game_entries);
  EXPECT_NE(after.scores.find(", key a"), std::string::npos) << after.scores;
  EXPECT_EQ(notes_bytes(), notes_before);
  EXPECT_FALSE(machine.exists("C:\\GAME\\SCORES.TXT"));
  EXPECT_TRUE(fs::is_symlink(game / "SELF"));
}

}  // namespace
}  // namespace hvtest
