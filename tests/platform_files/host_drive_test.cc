#include "host/host_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "tests/toolkit/toolkit.h"

namespace dos {
namespace {

std::vector<std::string> names(HostDrive& d, const DrivePath& dir = {}) {
  std::vector<std::string> out;
  auto list = d.list(dir);
  if (list)
    for (auto& e : *list) out.push_back(e.name);
  return out;
}

std::string numbered(const char* before, int n, const char* after = "") {
  std::string s = before;
  s += std::to_string(n);
  s += after;
  return s;
}

class HostDriveTest : public ::testing::Test {
 protected:
  hvtest::TempFolder tmp;
  std::filesystem::path root = tmp.path() / "C";
  void SetUp() override { std::filesystem::create_directories(root); }
};

TEST_F(HostDriveTest, FindsHostFilesInAnyCaseAndShowsOtherNamesUnderAliases) {
  hvtest::spit(root / "readme.txt", "lower");
  hvtest::spit(root / "Game" / "play.exe", "x");
  hvtest::spit(root / "a long name.txt", "x");
  hvtest::spit(root / "archive.tar.gz", "x");
  HostDrive d(root.string());
  auto fd = d.open({"README.TXT"}, Access::read);
  ASSERT_TRUE(fd);
  char buf[16] = {};
  EXPECT_EQ(::read(*fd, buf, sizeof buf), 5);
  ::close(*fd);
  EXPECT_EQ(std::string(buf), "lower");
  EXPECT_TRUE(d.stat({"GAME", "PLAY.EXE"}));
  hvtest::spit(root / "ärger" / "öl.txt", "x");  // folded in code page 437 too
  EXPECT_TRUE(d.stat({"\x8ERGER", "\x99L.TXT"}));
  auto all = names(d);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"ALONGN~1.TXT", "ARCHIV~1.GZ", "GAME", "README.TXT",
                                           "\x8ERGER"}));
  EXPECT_EQ(d.stat({"NOPE", "X"}).error(), Error::path_not_found);
  EXPECT_EQ(d.stat({"NOPE"}).error(), Error::file_not_found);
}

std::string read_dos(HostDrive& d, const DrivePath& path) {
  auto fd = d.open(path, Access::read);
  if (!fd) return "<not opened>";
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(*fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(*fd);
  return out;
}

// The name spelled as DOS spells it shows as itself, its twin in another case under
// an alias.
TEST_F(HostDriveTest, TwoHostNamesThatDosReadsAlikeShowAsTheNameAndAnAlias) {
  hvtest::spit(root / "notes.txt", "lower case");
  hvtest::spit(root / "NOTES.TXT", "upper");
  HostDrive d(root.string());
  auto list = d.list({});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  for (const auto& e : *list) EXPECT_EQ(e.size, e.name == "NOTES.TXT" ? 5u : 10u) << e.name;
  EXPECT_EQ(read_dos(d, {"NOTES.TXT"}), "upper");
  EXPECT_EQ(read_dos(d, {"NOTES~1.TXT"}), "lower case");
}

// Host names that cannot show as themselves, each with the alias DOS shows, the same
// in every session: a name the host adds later takes the next number and moves no
// alias that was given before.
TEST_F(HostDriveTest, HostNamesShowUnderStableAliases) {
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {
      {"My Document.txt", "MYDOCU~1.TXT"},  // long, with a blank
      {"archive.tar.gz", "ARCHIV~1.GZ"},    // two dots
      {"notes.txt", "NOTES~1.TXT"},         // the case twin of NOTES.TXT
      {"NOTES.TXT", "NOTES.TXT"},
      {"a+b=c;d.txt", "A_B_C_~1.TXT"},  // characters DOS forbids
      {"what?.text", "WHAT_~1.TEX"},
      {"aux.c", "AUX~1.C"},  // device names
      {"con.txt", "CON~1.TXT"},
      {"日本.txt", "__~1.TXT"},      // outside code page 437
      {".profile", "PROFIL~2"},      // PROFIL~1 is taken by the host's own
      {"PROFIL~1", "PROFIL~1"},      // a name that looks like an alias is a name
      {"readme.txt", "README.TXT"},  // already 8.3: no alias
  };
  for (const auto& c : cases) hvtest::spit(root / c.host, c.host);
  auto check_all = [&](HostDrive& d, const char* boot) -> size_t {
    std::map<std::string, std::string> shown;  // DOS name -> contents
    auto list = d.list({});
    if (!list) return 0;
    for (const auto& e : *list) shown[e.name] = read_dos(d, {e.name});
    for (const auto& c : cases) EXPECT_EQ(shown[c.dos], c.host) << boot << ": " << c.dos;
    return shown.size();
  };
  {
    HostDrive d(root.string());
    EXPECT_EQ(check_all(d, "first boot"), std::size(cases));
  }
  hvtest::spit(root / "My Document 2.txt", "second");  // sorts before the first
  for (const char* boot : {"second boot", "third boot"}) {
    HostDrive d(root.string());
    EXPECT_EQ(check_all(d, boot), std::size(cases) + 1);
    EXPECT_EQ(read_dos(d, {"MYDOCU~2.TXT"}), "second") << boot;
    EXPECT_EQ(d.stat({"AUX.C"}).error(), Error::file_not_found) << "a device, never the file";
  }
}

// A file written through its alias is the host file; deleted through DOS and made
// again under the alias (an unzip after a zip that moved it) it gets its host name
// back; renamed to a name of its own it loses the alias.
TEST_F(HostDriveTest, AnAliasIsTheHostFileAndComesBackWithIt) {
  hvtest::spit(root / "Long Name.dat", "old");
  hvtest::spit(root / "nul.zip", "zip");
  HostDrive d(root.string());
  {
    auto fd = d.open({"LONGNA~1.DAT"}, Access::write);
    ASSERT_TRUE(fd);
    EXPECT_EQ(::write(*fd, "new", 3), 3);
    ::close(*fd);
  }
  EXPECT_EQ(hvtest::slurp(root / "Long Name.dat"), "new");
  for (const char* alias : {"LONGNA~1.DAT", "NUL~1.ZIP"}) {
    ASSERT_EQ(d.remove({alias}), Error::none) << alias;
    auto fd = d.create({alias}, 0, true);
    ASSERT_TRUE(fd) << alias;
    EXPECT_EQ(::write(*fd, "again", 5), 5);
    ::close(*fd);
  }
  EXPECT_EQ(hvtest::slurp(root / "Long Name.dat"), "again");
  EXPECT_EQ(hvtest::slurp(root / "nul.zip"), "again");
  ASSERT_EQ(d.rename({"LONGNA~1.DAT"}, {"LONGNA~1.DAT"}), Error::none);  // no change at all
  EXPECT_EQ(hvtest::slurp(root / "Long Name.dat"), "again");
  // An alias file that names a device or spells an alias badly is not believed.
  hvtest::spit(root / "extra file.txt", "x");
  std::ofstream(root / HostDrive::alias_file, std::ios::app)
      << "CON/extra file.txt\nbad name/extra file.txt\n";
  HostDrive next_boot(root.string());
  EXPECT_EQ(names(next_boot),
            (std::vector<std::string>{"LONGNA~1.DAT", "NUL~1.ZIP", "EXTRAF~1.TXT"}));
  ASSERT_EQ(next_boot.rename({"LONGNA~1.DAT"}, {"SHORT.DAT"}), Error::none);
  EXPECT_EQ(hvtest::slurp(root / "SHORT.DAT"), "again");
  auto fd = next_boot.create({"LONGNA~1.DAT"}, 0, true);
  ASSERT_TRUE(fd);
  ::close(*fd);
  EXPECT_TRUE(std::filesystem::exists(root / "LONGNA~1.DAT"));
  EXPECT_FALSE(std::filesystem::exists(root / "Long Name.dat"));
  EXPECT_EQ(d.create({"NUL.ZIP"}, 0, false).error(), Error::access_denied);
  EXPECT_EQ(d.rename({"SHORT.DAT"}, {"AUX"}), Error::access_denied);
}

// Host names, whatever their case, come back with their files: a tree removed through
// DOS (a zip that moved it) and made again by its DOS names (the unzip) is the tree
// the host had, on the next boot too.
TEST_F(HostDriveTest, HostNamesComeBackWithTheTreeRemovedThroughDos) {
  struct Item {
    const char* host;  // the host path below the drive
    DrivePath dos;     // what DOS calls it
  };
  const Item files[] = {
      {"mini/readme.txt", {"MINI", "README.TXT"}},
      {"mini/sub/longfilename.txt", {"MINI", "SUB", "LONGFI~1.TXT"}},
      {"mini/Long Dir Name/inner.txt", {"MINI", "LONGDI~1", "INNER.TXT"}},
      {"mini/TopLongName.txt", {"MINI", "TOPLON~1.TXT"}},
      {"mini/Mixed.Txt", {"MINI", "MIXED.TXT"}},
  };
  // Made in this order, removed in the other.
  const DrivePath dirs[] = {{"MINI"}, {"MINI", "SUB"}, {"MINI", "LONGDI~1"}};
  for (const Item& f : files) hvtest::spit(root / f.host, f.host);
  {
    HostDrive d(root.string());
    for (const Item& f : files) ASSERT_EQ(d.remove(f.dos), Error::none) << f.host;
    for (auto it = std::rbegin(dirs); it != std::rend(dirs); ++it)
      ASSERT_EQ(d.remove_directory(*it), Error::none) << it->back();
    ASSERT_FALSE(std::filesystem::exists(root / "mini"));
  }
  HostDrive d(root.string());
  for (const DrivePath& dir : dirs) ASSERT_EQ(d.make_directory(dir), Error::none) << dir.back();
  for (const Item& f : files) {
    auto fd = d.create(f.dos, 0, true);
    ASSERT_TRUE(fd) << f.host;
    EXPECT_EQ(::write(*fd, f.host, std::strlen(f.host)), static_cast<ssize_t>(std::strlen(f.host)));
    ::close(*fd);
  }
  for (const Item& f : files) EXPECT_EQ(hvtest::slurp(root / f.host), f.host);
  size_t shown = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename().string().rfind(".hvdos-", 0) != 0) ++shown;
  EXPECT_EQ(shown, std::size(files) + std::size(dirs));  // nothing beside them
}

// The names kept for a removed directory go back into it whatever the case of the
// host name it is made again under; a kept line is a name, never a path.
TEST_F(HostDriveTest, KeptNamesFindTheirDirectoryInAnyCase) {
  hvtest::spit(root / DirectoryIndex::kept_file,
               "mini/LONGFI~1.TXT/longfilename.txt\n"
               "mini/DOTDOT~1.TXT/..\n");
  hvtest::spit(root / HostDrive::alias_file, "OUTSID~1.TXT/../outside.txt\n");
  HostDrive d(root.string());
  ASSERT_EQ(d.make_directory({"MINI"}), Error::none);
  for (const DrivePath& p : {DrivePath{"MINI", "LONGFI~1.TXT"}, DrivePath{"MINI", "DOTDOT~1.TXT"},
                             DrivePath{"OUTSID~1.TXT"}}) {
    auto fd = d.create(p, 0, true);
    ASSERT_TRUE(fd) << p.back();
    ::close(*fd);
  }
  EXPECT_TRUE(std::filesystem::exists(root / "MINI" / "longfilename.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "MINI" / "DOTDOT~1.TXT"));
  EXPECT_TRUE(std::filesystem::exists(root / "OUTSID~1.TXT"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "outside.txt"));
}

TEST_F(HostDriveTest, CreatesUpperCaseNamesAndCp437AsUtf8) {
  HostDrive d(root.string());
  auto fd = d.create({"\xDB\xDD"}, 0, false);
  ASSERT_TRUE(fd);
  ::close(*fd);
  EXPECT_TRUE(std::filesystem::exists(root / "█▌"));
  ASSERT_TRUE(d.create({"NEW.TXT"}, 0, false));
  EXPECT_TRUE(std::filesystem::exists(root / "NEW.TXT"));
  EXPECT_EQ(d.create({"NEW.TXT"}, 0, true).error(), Error::file_exists);
}

TEST_F(HostDriveTest, RefusesSymbolicLinksOutOfTheDrive) {
  hvtest::spit(tmp.path() / "outside.txt", "secret");
  hvtest::spit(root / "inside.txt", "ok");
  std::filesystem::create_symlink(tmp.path() / "outside.txt", root / "OUT.TXT");
  std::filesystem::create_symlink(tmp.path(), root / "UP");
  std::filesystem::create_symlink(root / "inside.txt", root / "IN.TXT");
  HostDrive d(root.string());
  EXPECT_EQ(d.open({"OUT.TXT"}, Access::read).error(), Error::access_denied);
  EXPECT_EQ(d.create({"OUT.TXT"}, 0, false).error(), Error::access_denied);
  EXPECT_EQ(d.stat({"UP", "OUTSIDE.TXT"}).error(), Error::path_not_found);
  EXPECT_FALSE(d.host_path({"OUT.TXT"}));
  EXPECT_EQ(hvtest::slurp(tmp.path() / "outside.txt"), "secret");
  auto all = names(d);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"IN.TXT", "INSIDE.TXT"}));
  EXPECT_TRUE(d.open({"IN.TXT"}, Access::read));
}

TEST_F(HostDriveTest, ListsInTheOrderFilesWereMade) {
  HostDrive d(root.string());
  for (const char* n : {"ZETA", "ALPHA", "MIDDLE.TXT", "BETA.1"}) {
    auto fd = d.create({n}, 0, false);
    ASSERT_TRUE(fd);
    ::close(*fd);
  }
  ASSERT_EQ(d.make_directory({"SUB"}), Error::none);
  ASSERT_EQ(d.remove({"ALPHA"}), Error::none);
  ASSERT_EQ(d.rename({"ZETA"}, {"OMEGA"}), Error::none);  // keeps its place
  auto fd = d.create({"ALPHA"}, 0, false);                // comes again, last
  ASSERT_TRUE(fd);
  ::close(*fd);
  hvtest::spit(root / "host.txt", "copied in by the host");  // after the others
  EXPECT_EQ(names(d), (std::vector<std::string>{"OMEGA", "MIDDLE.TXT", "BETA.1", "SUB", "ALPHA",
                                                "HOST.TXT"}));
}

// Many files: the order holds past the points where the bookkeeping drops the names
// of files that went behind DOS's back, and those names do not pile up.
TEST_F(HostDriveTest, ABigDirectoryKeepsItsOrderAndForgetsFilesGoneBehindItsBack) {
  HostDrive d(root.string());
  std::vector<std::string> made;
  for (int i = 300; i > 0; --i) {
    std::string n = numbered("F", i, ".DAT");
    auto fd = d.create({n}, 0, false);
    ASSERT_TRUE(fd);
    ::close(*fd);
    if (i % 3 == 0) {
      std::filesystem::remove(root / n);  // the host deletes it
    } else {
      made.push_back(n);
    }
  }
  EXPECT_EQ(names(d), made);
  std::ifstream in(root / HostDrive::order_file);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) ++lines;
  EXPECT_LT(lines, 300);
  EXPECT_GE(lines, static_cast<int>(made.size()));
}

// A lookup that misses the exact name still sees a spelling the host has just made,
// also right after DOS has changed the same directory.
TEST_F(HostDriveTest, FindsAHostSpellingMadeRightAfterADosChange) {
  HostDrive d(root.string());
  for (int i = 0; i < 50; ++i) {
    std::string n = numbered("N", i);
    EXPECT_EQ(d.stat({n + ".TXT"}).error(), Error::file_not_found);
    auto fd = d.create({numbered("D", i)}, 0, false);
    ASSERT_TRUE(fd);
    ::close(*fd);
    hvtest::spit(root / numbered("n", i, ".txt"), "host");
    auto e = d.stat({n + ".TXT"});
    ASSERT_TRUE(e) << n;
    EXPECT_EQ(e->size, 4u);
    auto again = d.create({n + ".TXT"}, 0, true);  // the host's file, not a second one
    EXPECT_EQ(again.error(), Error::file_exists) << n;
  }
}

// A directory the drive has walked to before is found again as the host now has it:
// replaced, renamed away, or turned into a link out of the drive.
TEST_F(HostDriveTest, AKnownDirectoryChangedByTheHostIsWalkedAgain) {
  HostDrive d(root.string());
  ASSERT_EQ(d.make_directory({"APP"}), Error::none);
  ASSERT_EQ(d.make_directory({"APP", "SUB"}), Error::none);
  hvtest::spit(root / "APP" / "SUB" / "ONE.TXT", "first");
  EXPECT_EQ(read_dos(d, {"APP", "SUB", "ONE.TXT"}), "first");
  std::filesystem::remove_all(root / "APP");
  hvtest::spit(root / "APP" / "SUB" / "ONE.TXT", "second");  // another directory there
  EXPECT_EQ(read_dos(d, {"APP", "SUB", "ONE.TXT"}), "second");
  std::filesystem::rename(root / "APP", root / "app");  // the same directory, spelled anew
  EXPECT_EQ(read_dos(d, {"APP", "SUB", "ONE.TXT"}), "second");
  std::filesystem::rename(root / "app", tmp.path() / "moved");
  std::filesystem::create_directory_symlink(tmp.path() / "moved", root / "APP");
  EXPECT_EQ(d.open({"APP", "SUB", "ONE.TXT"}, Access::read).error(), Error::path_not_found);
}

// What a call walked is not taken on trust by the next one: a directory known to the
// drive (its index, its order file held open) that the host moves out of the drive or
// replaces by a link out of it is neither written in nor read through.
TEST_F(HostDriveTest, ADirectoryTakenOutOfTheDriveBetweenTwoCallsIsNotWrittenIn) {
  for (bool by_link : {false, true}) {
    SCOPED_TRACE(by_link ? "replaced by a link" : "moved away");
    std::filesystem::remove_all(root);
    std::filesystem::remove_all(tmp.path() / "moved");
    std::filesystem::create_directories(root);
    HostDrive d(root.string());
    ASSERT_EQ(d.make_directory({"APP"}), Error::none);
    ASSERT_EQ(d.make_directory({"APP", "SUB"}), Error::none);
    auto fd = d.create({"APP", "SUB", "ONE.TXT"}, 0, true);
    ASSERT_TRUE(fd);
    ::close(*fd);
    ASSERT_EQ(d.rename({"APP", "SUB", "ONE.TXT"}, {"APP", "SUB", "TWO.TXT"}), Error::none);
    const auto moved = tmp.path() / "moved";
    std::filesystem::rename(root / "APP", moved);
    if (by_link) std::filesystem::create_directory_symlink(moved, root / "APP");
    const std::string order = hvtest::slurp(moved / "SUB" / HostDrive::order_file);

    EXPECT_EQ(d.create({"APP", "SUB", "NEW.TXT"}, 0, true).error(), Error::path_not_found);
    EXPECT_EQ(d.rename({"APP", "SUB", "TWO.TXT"}, {"APP", "SUB", "SIX.TXT"}),
              Error::path_not_found);
    EXPECT_EQ(d.remove({"APP", "SUB", "TWO.TXT"}), Error::path_not_found);
    EXPECT_EQ(d.stamp({"APP", "SUB", "TWO.TXT"}).error(), Error::path_not_found);
    EXPECT_FALSE(std::filesystem::exists(moved / "SUB" / "NEW.TXT"));
    EXPECT_TRUE(std::filesystem::exists(moved / "SUB" / "TWO.TXT"));
    EXPECT_EQ(hvtest::slurp(moved / "SUB" / HostDrive::order_file), order);
  }
}

// The order file is appended through a descriptor kept between calls; other programs
// of the PC write it too, rewrite it, and may leave a line cut short.
TEST_F(HostDriveTest, TheOrderHoldsWithOtherWritersAndALineCutShort) {
  HostDrive one(root.string()), two(root.string());
  std::vector<std::string> made;
  auto make = [&](HostDrive& d, const std::string& n) {
    auto fd = d.create({n}, 0, true);
    ASSERT_TRUE(fd) << n;
    ::close(*fd);
    made.push_back(n);
  };
  for (int i = 0; i < 40; ++i) make(i % 2 ? two : one, numbered("F", i));
  // Enough changes by one of them that it rewrites the file under the other's descriptor.
  for (int i = 0; i < 100; ++i) {
    make(one, "GONE");
    made.pop_back();
    ASSERT_EQ(one.remove({"GONE"}), Error::none);
  }
  make(two, "AFTER.1");
  make(one, "AFTER.2");
  // A writer that went down in the middle of a line.
  {
    std::ofstream out(root / HostDrive::order_file, std::ios::binary | std::ios::app);
    out << "HALF";
  }
  make(one, "AFTER.3");
  make(two, "AFTER.4");
  HostDrive fresh(root.string());
  EXPECT_EQ(names(fresh), made);
  EXPECT_EQ(names(one), made);
}

// A file made with no name shows nowhere until it is named, and then as a file made
// through DOS: in its place in the order, with its attributes. A name taken meanwhile,
// a device's name or a directory gone from the drive leave everything as it was.
TEST_F(HostDriveTest, AnUnnamedFileShowsOnlyOnceNamed) {
  HostDrive d(root.string());
  ASSERT_EQ(d.make_directory({"SUB"}), Error::none);
  auto first = d.create({"SUB", "FIRST.TXT"}, 0, true);
  ASSERT_TRUE(first);
  ::close(*first);
  auto fd = d.create_unnamed({"SUB"}, attr::hidden);
  ASSERT_TRUE(fd);
  ASSERT_EQ(::write(*fd, "whole", 5), 5);
  EXPECT_EQ(names(d, {"SUB"}), std::vector<std::string>{"FIRST.TXT"});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "SUB"), {}), 2);  // + order
  EXPECT_EQ(d.link_unnamed(*fd, {"SUB", "FIRST.TXT"}), Error::file_exists);
  EXPECT_EQ(d.link_unnamed(*fd, {"SUB", "NUL.TXT"}), Error::access_denied);
  EXPECT_EQ(d.link_unnamed(*fd, {"GONE", "GAME.DAT"}), Error::path_not_found);
  EXPECT_EQ(hvtest::slurp(root / "SUB" / "FIRST.TXT"), "");
  ASSERT_EQ(d.link_unnamed(*fd, {"SUB", "GAME.DAT"}), Error::none);
  ::close(*fd);
  EXPECT_EQ(read_dos(d, {"SUB", "GAME.DAT"}), "whole");
  EXPECT_EQ(d.get_attributes({"SUB", "GAME.DAT"}).value_or(0xFF), attr::hidden);
  auto later = d.create({"SUB", "LATER.TXT"}, 0, true);
  ASSERT_TRUE(later);
  ::close(*later);
  const std::vector<std::string> order{"FIRST.TXT", "GAME.DAT", "LATER.TXT"};
  EXPECT_EQ(names(d, {"SUB"}), order);
  HostDrive fresh(root.string());
  EXPECT_EQ(names(fresh, {"SUB"}), order);

  // Closed unnamed: nothing is left of it.
  fd = d.create_unnamed({"SUB"}, 0);
  ASSERT_TRUE(fd);
  ASSERT_EQ(::write(*fd, "half", 4), 4);
  ::close(*fd);
  EXPECT_EQ(names(d, {"SUB"}), order);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "SUB"), {}), 4);

  // Its directory moved out of the drive before the name is given.
  fd = d.create_unnamed({"SUB"}, 0);
  ASSERT_TRUE(fd);
  std::filesystem::rename(root / "SUB", tmp.path() / "moved");
  EXPECT_EQ(d.link_unnamed(*fd, {"SUB", "NEW.DAT"}), Error::path_not_found);
  ::close(*fd);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path() / "moved"), {}), 4);
}

// A name the host gave meanwhile, behind the drive's back, is no free name for an
// unnamed file: in another case than DOS's, or as a link out of the drive.
TEST_F(HostDriveTest, AnUnnamedFileTakesNoNameTheHostGaveMeanwhile) {
  HostDrive d(root.string());
  ASSERT_EQ(d.make_directory({"SUB"}), Error::none);
  EXPECT_TRUE(names(d, {"SUB"}).empty());  // the index of SUB is loaded
  hvtest::spit(root / "SUB" / "taken.txt", "the host's");
  std::filesystem::create_symlink(tmp.path(), root / "SUB" / "OUT.TXT");
  auto fd = d.create_unnamed({"SUB"}, 0);
  ASSERT_TRUE(fd);
  ASSERT_EQ(::write(*fd, "ours", 4), 4);
  const struct {
    const char* name;
    Error expected;
  } cases[] = {{"TAKEN.TXT", Error::file_exists}, {"OUT.TXT", Error::access_denied}};
  for (const auto& c : cases) EXPECT_EQ(d.link_unnamed(*fd, {"SUB", c.name}), c.expected) << c.name;
  EXPECT_EQ(hvtest::slurp(root / "SUB" / "taken.txt"), "the host's");
  ASSERT_EQ(d.link_unnamed(*fd, {"SUB", "FREE.TXT"}), Error::none);
  ::close(*fd);
  EXPECT_EQ(read_dos(d, {"SUB", "FREE.TXT"}), "ours");
  EXPECT_EQ(read_dos(d, {"SUB", "TAKEN.TXT"}), "the host's");
}

// A file goes only while it has the stamp it was read with (PKZIP -m's removals).
TEST_F(HostDriveTest, RemovesAFileOnlyWhileItIsUnchanged) {
  HostDrive d(root.string());
  for (const char* n : {"SAME.TXT", "CHANGED.TXT", "LOCKED.TXT"}) hvtest::spit(root / n, "old");
  auto same = d.stamp({"SAME.TXT"}), changed = d.stamp({"CHANGED.TXT"}),
       locked = d.stamp({"LOCKED.TXT"});
  ASSERT_TRUE(same && changed && locked);
  hvtest::spit(root / "CHANGED.TXT", "newer");  // written since
  ASSERT_EQ(d.set_attributes({"LOCKED.TXT"}, attr::read_only), Error::none);
  locked = d.stamp({"LOCKED.TXT"});
  ASSERT_TRUE(locked);

  EXPECT_EQ(d.remove_unchanged({"CHANGED.TXT"}, *changed).value_or(true), false);
  EXPECT_EQ(hvtest::slurp(root / "CHANGED.TXT"), "newer");
  EXPECT_EQ(d.remove_unchanged({"LOCKED.TXT"}, *locked).error(), Error::access_denied);
  EXPECT_EQ(d.remove_unchanged({"GONE.TXT"}, *same).error(), Error::file_not_found);
  EXPECT_EQ(d.remove_unchanged({"SAME.TXT"}, *same).value_or(false), true);
  auto left = names(d);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"CHANGED.TXT", "LOCKED.TXT"}));
}

// Where the drive cannot make one, the caller is told so (and makes a temporary name).
TEST_F(HostDriveTest, NoUnnamedFilesOnAFloppyOrWithAttributesKeptBeside) {
  HostDrive floppy(root.string(), FloppyGeometry{512, 1, 2847, 224});
  EXPECT_EQ(floppy.create_unnamed({}, 0).error(), Error::invalid_function);
  HostDrive beside(root.string(), std::nullopt, AttributeStore::file);
  EXPECT_EQ(beside.create_unnamed({}, 0).error(), Error::invalid_function);
  EXPECT_EQ(HostDrive(root.string()).create_unnamed({"NONE"}, 0).error(), Error::path_not_found);
}

class AttributeStoreTest : public HostDriveTest,
                           public ::testing::WithParamInterface<AttributeStore> {};

TEST_P(AttributeStoreTest, AttributesSurviveAReopen) {
  {
    HostDrive d(root.string(), std::nullopt, GetParam());
    auto fd = d.create({"FILE.DAT"}, 0, false);
    ASSERT_TRUE(fd);
    ::close(*fd);
    EXPECT_EQ(d.get_attributes({"FILE.DAT"}).value_or(0), attr::archive);
    ASSERT_EQ(d.set_attributes({"FILE.DAT"}, attr::hidden | attr::system | attr::read_only),
              Error::none);
  }
  HostDrive d(root.string(), std::nullopt, GetParam());
  EXPECT_EQ(d.get_attributes({"FILE.DAT"}).value_or(0),
            attr::hidden | attr::system | attr::read_only);
  // Read-only is the host write bit, and holds even for root.
  EXPECT_EQ(::access((root / "FILE.DAT").c_str(), F_OK), 0);
  struct ::stat st;
  ::stat((root / "FILE.DAT").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(d.open({"FILE.DAT"}, Access::write).error(), Error::access_denied);
  EXPECT_EQ(d.open({"FILE.DAT"}, Access::read_write).error(), Error::access_denied);
  EXPECT_EQ(d.create({"FILE.DAT"}, 0, false).error(), Error::access_denied);
  EXPECT_EQ(d.remove({"FILE.DAT"}), Error::access_denied);
  EXPECT_EQ(d.rename({"FILE.DAT"}, {"OTHER.DAT"}), Error::access_denied);
  EXPECT_TRUE(d.open({"FILE.DAT"}, Access::read));
  ASSERT_EQ(d.set_attributes({"FILE.DAT"}, 0), Error::none);
  EXPECT_EQ(d.get_attributes({"FILE.DAT"}).value_or(0xFF), 0);
  EXPECT_EQ(d.rename({"FILE.DAT"}, {"OTHER.DAT"}), Error::none);
  EXPECT_EQ(names(d), std::vector<std::string>{"OTHER.DAT"});
}
// A temporary gets its attributes through its handle, then its name: they go with it.
TEST_P(AttributeStoreTest, AttributesWrittenByTheHandleGoWithTheRename) {
  HostDrive d(root.string(), std::nullopt, GetParam());
  ASSERT_EQ(d.make_directory({"SUB"}), Error::none);
  std::string host;
  auto fd = d.create({"SUB", "PKU00001.$$$"}, 0, true, &host);
  ASSERT_TRUE(fd);
  EXPECT_EQ(host, (root / "SUB" / "PKU00001.$$$").string());
  EXPECT_EQ(d.set_open_attributes(*fd, host, attr::hidden | attr::system), Error::none);
  EXPECT_EQ(d.set_open_attributes(*fd, host, attr::read_only), Error::access_denied);
  ::close(*fd);
  ASSERT_EQ(d.rename({"SUB", "PKU00001.$$$"}, {"SUB", "GAME.DAT"}), Error::none);
  EXPECT_EQ(d.get_attributes({"SUB", "GAME.DAT"}).value_or(0xFF), attr::hidden | attr::system);
  // No archive bit either: what the handle wrote is the whole of it.
  fd = d.create({"SUB", "PKU00002.$$$"}, 0, true, &host);
  ASSERT_TRUE(fd);
  EXPECT_EQ(d.set_open_attributes(*fd, host, 0), Error::none);
  ::close(*fd);
  ASSERT_EQ(d.rename({"SUB", "PKU00002.$$$"}, {"SUB", "PLAIN.DAT"}), Error::none);
  EXPECT_EQ(d.get_attributes({"SUB", "PLAIN.DAT"}).value_or(0xFF), 0);
  EXPECT_EQ(d.get_attributes({"SUB", "GAME.DAT"}).value_or(0xFF), attr::hidden | attr::system);
}

// A file made with exactly its attributes (a temporary that will carry an entry's) has
// no archive bit unless asked, and keeps what it was given through its rename.
TEST_P(AttributeStoreTest, AFileMadeWithExactAttributesHasThemAlone) {
  HostDrive d(root.string(), std::nullopt, GetParam());
  for (uint8_t bits :
       {uint8_t{0}, uint8_t{attr::hidden | attr::system}, uint8_t{attr::archive}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(bits));
    // The name a file of other attributes had before: nothing of that one stays.
    auto old = d.create({"PKU00001.$$$"}, attr::hidden, true);
    ASSERT_TRUE(old);
    ::close(*old);
    ASSERT_EQ(d.remove({"PKU00001.$$$"}), Error::none);
    auto fd = d.create({"PKU00001.$$$"}, bits, true, nullptr, false);
    ASSERT_TRUE(fd);
    ::close(*fd);
    EXPECT_EQ(d.get_attributes({"PKU00001.$$$"}).value_or(0xFF), bits);
    ASSERT_EQ(d.rename({"PKU00001.$$$"}, {"GAME.DAT"}), Error::none);
    EXPECT_EQ(d.get_attributes({"GAME.DAT"}).value_or(0xFF), bits);
    EXPECT_EQ(HostDrive(root.string(), std::nullopt, GetParam())
                  .get_attributes({"GAME.DAT"})
                  .value_or(0xFF),
              bits);
    ASSERT_EQ(d.remove({"GAME.DAT"}), Error::none);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, AttributeStoreTest,
                         ::testing::Values(AttributeStore::extended_attribute,
                                           AttributeStore::file),
                         [](const ::testing::TestParamInfo<AttributeStore>& info) {
                           return info.param == AttributeStore::file ? "file"
                                                                     : "extended_attribute";
                         });

TEST_F(HostDriveTest, DirectoriesAreMadeAndRemovedAsDosDoes) {
  HostDrive d(root.string());
  EXPECT_EQ(d.make_directory({"SUB"}), Error::none);
  EXPECT_EQ(d.make_directory({"SUB"}), Error::access_denied);
  EXPECT_EQ(d.make_directory({"NONE", "SUB"}), Error::path_not_found);
  auto fd = d.create({"SUB", "F"}, 0, false);
  ASSERT_TRUE(fd);
  ::close(*fd);
  EXPECT_EQ(d.remove_directory({"SUB"}), Error::access_denied);  // not empty
  EXPECT_EQ(d.remove({"SUB", "F"}), Error::none);
  EXPECT_EQ(d.remove({"SUB"}), Error::access_denied);  // no file
  EXPECT_EQ(d.remove_directory({"SUB"}), Error::none);
  EXPECT_FALSE(std::filesystem::exists(root / "SUB"));
  EXPECT_EQ(d.remove_directory({"SUB"}), Error::path_not_found);
}

TEST_F(HostDriveTest, AReadOnlyDirectoryStillTakesNewFiles) {
  HostDrive d(root.string());
  ASSERT_EQ(d.make_directory({"KEEP"}), Error::none);
  ASSERT_EQ(d.set_attributes({"KEEP"}, attr::read_only | attr::directory), Error::none);
  EXPECT_EQ(d.get_attributes({"KEEP"}).value_or(0), attr::read_only | attr::directory);
  EXPECT_NE(
      std::filesystem::status(root / "KEEP").permissions() & std::filesystem::perms::owner_write,
      std::filesystem::perms::none);
  auto fd = d.create({"KEEP", "NEW.TXT"}, 0, false);
  ASSERT_TRUE(fd);
  ::close(*fd);
  EXPECT_EQ(d.get_attributes({"KEEP", "NEW.TXT"}).value_or(0), attr::archive);
}

TEST_F(HostDriveTest, ReplaceSwapsInOneStep) {
  HostDrive d(root.string());
  hvtest::spit(root / "OLD.BAT", "old");
  hvtest::spit(root / "NEW.TMP", "new");
  EXPECT_EQ(d.replace({"NEW.TMP"}, {"OLD.BAT"}), Error::none);
  EXPECT_EQ(hvtest::slurp(root / "OLD.BAT"), "new");
  EXPECT_FALSE(std::filesystem::exists(root / "NEW.TMP"));
  hvtest::spit(root / "NEW.TMP", "again");
  ASSERT_EQ(d.set_attributes({"OLD.BAT"}, attr::read_only), Error::none);
  EXPECT_EQ(d.replace({"NEW.TMP"}, {"OLD.BAT"}), Error::access_denied);
  EXPECT_EQ(hvtest::slurp(root / "OLD.BAT"), "new");
}

// A 1.44 MB disk: 2847 clusters of 512 bytes.
class FloppyTest : public HostDriveTest {
 protected:
  FloppyGeometry g{512, 1, 2847, 224};
};

TEST_F(FloppyTest, AnEmptyDiskHasItsFullCapacity) {
  HostDrive d(root.string(), g);
  auto f = d.disk_free();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->free_bytes(), 1457664u);
  EXPECT_EQ(f->total_clusters, 2847u);
}

TEST_F(FloppyTest, CountsClustersOfFilesAndSubdirectories) {
  hvtest::spit(root / "ONE.BYT", "x");                             // 1 cluster
  hvtest::spit(root / "FULL.BLK", std::string(1024, 'x'));         // 2
  hvtest::spit(root / "SUB" / "PART.BLK", std::string(513, 'x'));  // 2 + the directory's 1
  hvtest::spit(root / "long name.txt", std::string(4096, 'x'));    // under an alias: 8
  HostDrive d(root.string(), g);
  EXPECT_EQ(d.used_clusters(), 14u);
}

TEST_F(FloppyTest, SubdirectoriesGrowByAClusterOfEntries) {
  // Entries are 32 bytes and "." and ".." are two of them.
  FloppyGeometry k720{512, 2, 713, 112};
  const struct {
    FloppyGeometry geometry;
    int files;
    uint32_t clusters;
  } cases[] = {{g, 0, 1},  {g, 14, 1},    {g, 15, 2},   {g, 30, 2},
               {g, 31, 3}, {k720, 30, 1}, {k720, 31, 2}};
  int n = 0;
  for (const auto& c : cases) {
    auto disk = root / ("DISK" + std::to_string(++n));
    std::filesystem::create_directories(disk / "SUB");
    for (int i = 0; i < c.files; ++i) hvtest::spit(disk / "SUB" / ("F" + std::to_string(i)), "");
    HostDrive d(disk.string(), c.geometry);
    EXPECT_EQ(d.used_clusters(), c.clusters) << c.files << " files";
  }
}

TEST_F(FloppyTest, AWriteStoresOnlyWhatFits) {
  HostDrive d(root.string(), g);
  // Almost full: one file leaves 3 clusters.
  hvtest::spit(root / "BIG.DAT", std::string(512 * 2844, 'b'));
  EXPECT_EQ(d.disk_free()->free_bytes(), 3u * 512);
  EXPECT_EQ(d.writable(0, 0, 2000), 1536u);
  EXPECT_EQ(d.writable(100, 100, 2000), 1948u);  // its first cluster is already there
  EXPECT_EQ(d.writable(100, 0, 50), 50u);        // overwriting takes nothing new
  hvtest::spit(root / "LAST.DAT", std::string(1536, 'l'));
  EXPECT_EQ(d.disk_free()->free_bytes(), 0u);
  EXPECT_EQ(d.writable(0, 0, 1), 0u);
  EXPECT_EQ(d.make_directory({"SUB"}), Error::access_denied);
}

TEST_F(FloppyTest, TheRootDirectoryHasAFixedNumberOfEntries) {
  FloppyGeometry small{512, 2, 354, 112};  // 360 KB
  HostDrive d(root.string(), small);
  for (int i = 0; i < 112; ++i) {
    auto fd = d.create({"F" + std::to_string(i)}, 0, false);
    ASSERT_TRUE(fd) << i;
    ::close(*fd);
  }
  EXPECT_EQ(d.create({"ONEMORE"}, 0, false).error(), Error::access_denied);
  EXPECT_EQ(d.make_directory({"ONEMORE"}), Error::access_denied);
  EXPECT_TRUE(d.create({"F1"}, 0, false));  // truncating one that is there is fine
  EXPECT_EQ(d.disk_free()->free_bytes(), 362496u);
}

}  // namespace
}  // namespace dos
