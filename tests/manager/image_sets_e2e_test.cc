// A disk set of FAT12 image files: HV splits a 3 MB zipfile over three 1.44M images
// in A: (Ctrl-F4 between them), restores the directory from them byte for byte, and
// the same images hold what fsck.fat, mtools and DOSBox read.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/manager/hv_run.h"

namespace hvtest {
namespace {

namespace fs = std::filesystem;

std::string noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

struct Output {
  int status = -1;
  std::string text;
};
Output shell(const std::string& command) {
  Output o;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return o;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) o.text.append(buf, n);
  int status = ::pclose(p);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

std::string tool(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    std::string p = std::string(dir) + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

std::string q(const fs::path& p) {
  return "'" + p.string() + "'";
}

// The splitfiles BIG.k on an image, read by mtools, by number.
std::map<int, std::string> pieces_on(const fs::path& image, const fs::path& scratch) {
  std::map<int, std::string> pieces;
  Output dir = shell("MTOOLS_SKIP_CHECK=1 " + tool("mdir") + " -b -i " + q(image) + " ::");
  for (int k = 1; k <= 99; ++k) {
    const std::string name = "::/BIG." + std::to_string(k);
    if (dir.text.find(name + "\n") == std::string::npos) continue;
    fs::path out = scratch / ("piece" + std::to_string(k));
    Output r = shell("MTOOLS_SKIP_CHECK=1 " + tool("mcopy") + " -n -i " + q(image) + " " + name +
                     " " + q(out));
    if (r.status == 0) pieces[k] = slurp(out);
  }
  return pieces;
}

const std::string& ctrl_f4 = keys::next_disk_a;

std::string taken_by_split(size_t zip_bytes) {
  return std::string(zip_bytes / 40960 + (zip_bytes % 40960 ? 2 : 1), '-');
}

class ImageSets : public testing::Test {
 protected:
  void SetUp() override {
    if (tool("fsck.fat").empty() || tool("mdir").empty())
      GTEST_SKIP() << "dosfstools and mtools are not installed (scripts/deps.sh)";
    tree = {{"C:\\BIG\\BIG.BAT", "@echo off\r\necho played>>C:\\BIG\\LOG.TXT\r\n"},
            {"C:\\BIG\\A.DAT", noise(1200000, 1)},
            {"C:\\BIG\\B.DAT", noise(1000000, 2)},
            {"C:\\BIG\\LEVELS\\C.DAT", noise(800000, 3)}};
    for (const auto& [path, bytes] : tree) m.write_file(path, bytes);
    m.write_file("C:\\ZIPBIG.BAT", "@ECHO OFF\r\nCD \\HV\r\nPKZIP -uexmrP BIG \\BIG\\*.* >NUL\r\n");
    const RunResult zipped = m.run("ZIPBIG");
    ASSERT_EQ(zipped.exit_code, 0) << shown(zipped);
    zip = m.read_file("C:\\HV\\BIG.ZIP");
    ASSERT_GT(zip.size(), 9u * 327680);
    m.list_host_program("C:\\HV\\HVSET.EXE", "hv-disksets");
    const RunResult image = m.hvdos({"disk", "A", "new", "--image"});
    ASSERT_EQ(image.exit_code, 0) << image.stderr_bytes;
  }
  RunResult hvset(const std::string& args, const std::string& keys) {
    m.write_file("C:\\HVT.BAT", "@ECHO OFF\r\nHVSET " + args + "\r\nCD\r\n");
    return m.run("HVT", keys);
  }
  void put_disk(int n) {
    const RunResult r = m.hvdos({"disk", "A", std::to_string(n)});
    ASSERT_EQ(r.exit_code, 0) << r.stderr_bytes;
  }
  fs::path image(int n) const { return m.folder() / "A" / ("DISK" + std::to_string(n) + ".img"); }

  Machine m;
  std::vector<std::pair<std::string, std::string>> tree;
  std::string zip;
};

TEST_F(ImageSets, SplitOverThreeImagesRestoreAndReadInDosbox) {
  const RunResult split =
      hvset("SPLITMOVE BIG A:", taken_by_split(zip.size()) + "x" + ctrl_f4 + "x" + ctrl_f4 + "x");
  ASSERT_EQ(count_lines(split, "Remove disk from drive bay"), 1) << shown(split);
  EXPECT_FALSE(m.exists("C:\\HV\\BIG.ZIP"));
  // Each disk is a 1.44M image that fsck.fat finds clean, holding its splitfiles.
  fs::path scratch = m.folder() / "scratch";
  fs::create_directories(scratch);
  std::map<int, std::string> all;
  std::vector<std::vector<int>> numbers;
  for (int d = 1; d <= 3; ++d) {
    ASSERT_TRUE(fs::is_regular_file(image(d))) << image(d);
    EXPECT_EQ(fs::file_size(image(d)), 1474560u);
    Output check = shell(tool("fsck.fat") + " -n " + q(image(d)));
    EXPECT_EQ(check.status, 0) << check.text;
    std::vector<int> on_disk;
    for (auto& [k, bytes] : pieces_on(image(d), scratch)) {
      on_disk.push_back(k);
      all[k] = bytes;
    }
    numbers.push_back(on_disk);
  }
  EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}));
  std::string joined;
  for (auto& [k, bytes] : all) joined += bytes;
  EXPECT_TRUE(joined == zip);

  // Back from the images: the directory byte for byte.
  put_disk(1);
  const std::string three_disks = "1x" + ctrl_f4 + "1x" + ctrl_f4 + "1x";
  const RunResult restored = hvset("RESTORE BIG A:", three_disks + "3");
  EXPECT_EQ(count_lines(restored, "Restoring..."), 1) << shown(restored);
  for (const auto& [path, bytes] : tree) EXPECT_TRUE(m.read_file(path) == bytes) << path;

  // DOSBox mounts each image in turn, copies the splitfiles and joins them with COPY /B.
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dosbox";
  fs::path top = m.folder() / "dosbox";
  fs::create_directories(top / "C");
  std::string autoexec = "mount c \"" + (top / "C").string() + "\"\n";
  for (int d = 1; d <= 3; ++d) {
    autoexec += "imgmount a: \"" + image(d).string() + "\" -t floppy\ncopy a:\\BIG.* c:\\\n";
    if (d < 3) autoexec += "imgmount -u a\n";
  }
  autoexec +=
      "c:\ncopy /b BIG.1+BIG.2+BIG.3+BIG.4+BIG.5+BIG.6+BIG.7+BIG.8+BIG.9+BIG.10 BIG.ZIP\nexit\n";
  std::ofstream(top / "dosbox.conf")
      << "[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[cpu]\n"
         "cycles=max\n[autoexec]\n"
      << autoexec;
  Output box = shell("cd " + q(top) + " && HOME=" + q(top) +
                     " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "
                     "dosbox.conf -noconsole");
  ASSERT_EQ(box.status, 0) << box.text;
  fs::path joined_zip = top / "C" / "BIG.ZIP";
  ASSERT_TRUE(fs::exists(joined_zip)) << box.text;
  EXPECT_TRUE(slurp(joined_zip) == zip);
  Output test = shell("unzip -t " + q(joined_zip));
  EXPECT_EQ(test.status, 0) << test.text;
}

// The small cases on a set of images alone, without the 3 MB zipfile.
class ImageDisk : public testing::Test {
 protected:
  void SetUp() override {
    if (tool("fsck.fat").empty() || tool("mdir").empty())
      GTEST_SKIP() << "dosfstools and mtools are not installed (scripts/deps.sh)";
  }
  fs::path image(int n) const { return m.folder() / "A" / ("DISK" + std::to_string(n) + ".img"); }
  std::string fsck(const fs::path& p) {
    Output r = shell(tool("fsck.fat") + " -n " + q(p));
    return r.status == 0 ? "" : r.text;
  }
  Machine m;
};

// A user's image is copied into the set and put in; the user's file stays as it was.
// A file that is no floppy image changes nothing.
TEST_F(ImageDisk, InsertCopiesTheUsersImage) {
  fs::path mine = m.folder() / "mine.img";
  ASSERT_EQ(shell(tool("mkfs.fat") + " -C -n MINE " + q(mine) + " 720").status, 0);
  std::ofstream(m.folder() / "readme.txt") << "from the host\r\n";
  ASSERT_EQ(shell("MTOOLS_SKIP_CHECK=1 " + tool("mcopy") + " -i " + q(mine) + " " +
                  q(m.folder() / "readme.txt") + " ::README.TXT")
                .status,
            0);
  const std::string before = slurp(mine);
  const RunResult put = m.hvdos({"disk", "A", "insert", mine.string()});
  ASSERT_EQ(put.exit_code, 0) << put.stderr_bytes;
  EXPECT_NE(put.stdout_bytes.find("is copied into the set as"), std::string::npos)
      << put.stdout_bytes;
  EXPECT_NE(put.stdout_bytes.find("the file itself is left as it was"), std::string::npos);
  const RunResult typed = m.run("TYPE A:\\README.TXT", "", false);
  EXPECT_NE(typed.stdout_bytes.find("from the host"), std::string::npos) << typed.stdout_bytes;
  const RunResult copied = m.run("COPY C:\\AUTOEXEC.BAT A:\\", "", false);
  EXPECT_NE(copied.stdout_bytes.find("1 file(s) copied"), std::string::npos) << copied.stdout_bytes;
  EXPECT_TRUE(slurp(mine) == before);
  EXPECT_EQ(fsck(image(1)), "");
  const RunResult dir = m.run("DIR A:\\", "", false);
  EXPECT_NE(dir.stdout_bytes.find("AUTOEXEC BAT"), std::string::npos);
  EXPECT_NE(dir.stdout_bytes.find("Volume in drive A is MINE"), std::string::npos)
      << dir.stdout_bytes;
  // A 720K disk: 713 clusters of 1024 bytes, two in use.
  EXPECT_NE(dir.stdout_bytes.find("728,064 bytes free"), std::string::npos) << dir.stdout_bytes;

  std::ofstream(m.folder() / "text.img") << "no disk at all";
  const std::string set_before = m.hvdos({"disk", "A"}).stdout_bytes;
  const RunResult refused = m.hvdos({"disk", "A", "insert", (m.folder() / "text.img").string()});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.stderr_bytes.find("text.img"), std::string::npos) << refused.stderr_bytes;
  EXPECT_EQ(m.hvdos({"disk", "A"}).stdout_bytes, set_before);
  const RunResult missing = m.hvdos({"disk", "A", "insert", (m.folder() / "none.img").string()});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(m.hvdos({"disk", "A"}).stdout_bytes, set_before);

  // The set grows by images: its empty last disk is DISK2.img, made by new --image (once:
  // then it is there). A second image of the user's takes that empty disk's place, and
  // the set again ends with an empty one.
  EXPECT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  ASSERT_TRUE(fs::exists(image(2)));
  EXPECT_NE(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  const RunResult second = m.hvdos({"disk", "A", "insert", mine.string()});
  ASSERT_EQ(second.exit_code, 0) << second.stderr_bytes;
  const std::string listed = m.hvdos({"disk", "A"}).stdout_bytes;
  EXPECT_NE(listed.find("A: disk 2 of 3"), std::string::npos) << listed;
  EXPECT_NE(listed.find("* 2  DISK2.img"), std::string::npos) << listed;
  EXPECT_NE(listed.find("  3  DISK3.img"), std::string::npos) << listed;
  const RunResult typed2 = m.run("TYPE A:\\README.TXT", "", false);
  EXPECT_NE(typed2.stdout_bytes.find("from the host"), std::string::npos) << typed2.stdout_bytes;
}

// A read-only image file is a write-protected disk: nothing on it changes.
TEST_F(ImageDisk, ReadOnlyImageIsWriteProtected) {
  ASSERT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  ASSERT_EQ(m.run("COPY C:\\AUTOEXEC.BAT A:\\", "", false).exit_code, 0);
  fs::permissions(image(1), fs::perms::owner_read | fs::perms::group_read);
  const std::string before = slurp(image(1));
  const RunResult del = m.run("DEL A:\\AUTOEXEC.BAT", "", false);
  EXPECT_NE(del.stdout_bytes.find("Write protect error"), std::string::npos) << del.stdout_bytes;
  const RunResult copy = m.run("COPY C:\\COMMAND.COM A:\\", "", false);
  EXPECT_EQ(copy.stdout_bytes.find("1 file(s) copied"), std::string::npos) << copy.stdout_bytes;
  const RunResult md = m.run("MD A:\\NEW", "", false);
  EXPECT_TRUE(slurp(image(1)) == before);
  const RunResult typed = m.run("TYPE A:\\AUTOEXEC.BAT", "", false);
  EXPECT_NE(typed.stdout_bytes.find("COMSPEC"), std::string::npos) << typed.stdout_bytes;
}

// A full image stores what fits, to the cluster, and stays whole.
TEST_F(ImageDisk, FullImageAtTheCluster) {
  ASSERT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  m.write_file("C:\\FILL.BIN", noise(1457664 - 512 - 100, 7));  // all but one cluster, nearly
  m.write_file("C:\\TWO.BIN", noise(1000, 8));                  // two clusters
  ASSERT_EQ(m.run("COPY C:\\FILL.BIN A:\\", "", false).exit_code, 0);
  const RunResult second = m.run("COPY C:\\TWO.BIN A:\\", "", false);
  EXPECT_EQ(second.stdout_bytes.find("1 file(s) copied"), std::string::npos) << second.stdout_bytes;
  const RunResult dir = m.run("DIR A:\\", "", false);
  EXPECT_NE(dir.stdout_bytes.find("FILL     BIN"), std::string::npos) << dir.stdout_bytes;
  EXPECT_EQ(fsck(image(1)), "");
  // What is left, one cluster, takes a file of 512 bytes exactly.
  m.write_file("C:\\ONE.BIN", noise(512, 9));
  const RunResult one = m.run("COPY C:\\ONE.BIN A:\\", "", false);
  EXPECT_NE(one.stdout_bytes.find("1 file(s) copied"), std::string::npos) << one.stdout_bytes;
  EXPECT_NE(m.run("DIR A:\\", "", false).stdout_bytes.find(" 0 bytes free"), std::string::npos);
  EXPECT_EQ(fsck(image(1)), "");
  fs::path out = m.folder() / "fill.out";
  ASSERT_EQ(shell("MTOOLS_SKIP_CHECK=1 " + tool("mcopy") + " -n -i " + q(image(1)) +
                  " ::FILL.BIN " + q(out))
                .status,
            0);
  EXPECT_TRUE(slurp(out) == noise(1457664 - 512 - 100, 7));
}

// PKZIP makes and updates a zipfile on an image (a temporary, then put in place of
// the old one) and PKUNZIP reads it back; no temporary is left on the disk.
TEST_F(ImageDisk, PkzipAndPkunzipOnAnImage) {
  ASSERT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  m.write_file("C:\\APP\\ONE.DAT", noise(40000, 11));
  m.write_file("C:\\APP\\TWO.DAT", noise(3000, 12));
  const RunResult made = m.run("PKZIP A:\\APP.ZIP C:\\APP\\ONE.DAT", "", false);
  ASSERT_EQ(made.exit_code, 0) << made.stdout_bytes;
  const RunResult updated = m.run("PKZIP A:\\APP.ZIP C:\\APP\\TWO.DAT", "", false);
  ASSERT_EQ(updated.exit_code, 0) << updated.stdout_bytes;
  const RunResult dir = m.run("DIR A:\\", "", false);
  EXPECT_NE(dir.stdout_bytes.find("APP      ZIP"), std::string::npos) << dir.stdout_bytes;
  EXPECT_EQ(dir.stdout_bytes.find("$$$"), std::string::npos) << dir.stdout_bytes;
  EXPECT_EQ(fsck(image(1)), "");
  fs::path out = m.folder() / "app.zip";
  ASSERT_EQ(shell("MTOOLS_SKIP_CHECK=1 " + tool("mcopy") + " -n -i " + q(image(1)) + " ::APP.ZIP " +
                  q(out))
                .status,
            0);
  Output test = shell("unzip -t " + q(out));
  EXPECT_EQ(test.status, 0) << test.text;
  EXPECT_NE(test.text.find("TWO.DAT"), std::string::npos) << test.text;
  m.make_dir("C:\\BACK");
  const RunResult back = m.run("PKUNZIP A:\\APP.ZIP C:\\BACK", "", false);
  ASSERT_EQ(back.exit_code, 0) << back.stdout_bytes;
  EXPECT_TRUE(m.read_file("C:\\BACK\\ONE.DAT") == noise(40000, 11));
  EXPECT_TRUE(m.read_file("C:\\BACK\\TWO.DAT") == noise(3000, 12));
}

// hvdos import and export reach into an image as into a folder disk: names (a long
// one under its alias), bytes, times, the read-only bit and the other attributes.
TEST_F(ImageDisk, ImportAndExportOnAnImage) {
  ASSERT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  const fs::path src = m.folder() / "host" / "Space Quest";
  fs::create_directories(src / "data");
  const std::string level = noise(100000, 21);
  std::ofstream(src / "data" / "level1.dat", std::ios::binary) << level;
  std::ofstream(src / "readme.txt") << "read me\r\n";
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(src / "data" / "level1.dat", when);
  fs::permissions(src / "readme.txt", fs::perms::owner_read | fs::perms::group_read);
  const RunResult in = m.hvdos({"import", src.string(), "A:\\"});
  ASSERT_EQ(in.exit_code, 0) << in.stdout_bytes << in.stderr_bytes;
  EXPECT_EQ(fsck(image(1)), "");
  const RunResult attrib = m.run("ATTRIB A:\\SPACEQ~1\\README.TXT", "", false);
  EXPECT_NE(attrib.stdout_bytes.find("R"), std::string::npos) << attrib.stdout_bytes;
  fs::path out = m.folder() / "copy.dat";
  ASSERT_EQ(shell("MTOOLS_SKIP_CHECK=1 " + tool("mcopy") + " -n -i " + q(image(1)) +
                  " ::SPACEQ~1/DATA/LEVEL1.DAT " + q(out))
                .status,
            0);
  EXPECT_TRUE(slurp(out) == level);

  // A copy that does not fit is refused before anything is written.
  const std::string before = slurp(image(1));
  std::ofstream(m.folder() / "huge.bin", std::ios::binary) << noise(1500000, 22);
  const RunResult huge = m.hvdos({"import", (m.folder() / "huge.bin").string(), "A:\\"});
  EXPECT_NE(huge.exit_code, 0);
  EXPECT_NE(huge.stderr_bytes.find("not enough room on A:"), std::string::npos)
      << huge.stderr_bytes;
  EXPECT_TRUE(slurp(image(1)) == before);

  const fs::path back = m.folder() / "back";
  fs::create_directories(back);
  const RunResult exported = m.hvdos({"export", "A:\\", back.string()});
  ASSERT_EQ(exported.exit_code, 0) << exported.stdout_bytes << exported.stderr_bytes;
  const fs::path level_back = back / "DISK1" / "SPACEQ~1" / "DATA" / "LEVEL1.DAT";
  EXPECT_TRUE(slurp(level_back) == level);
  const auto diff = fs::last_write_time(level_back) - when;
  EXPECT_LE(std::chrono::abs(diff), std::chrono::seconds(2));  // DOS keeps two-second steps
  const auto perms = fs::status(back / "DISK1" / "SPACEQ~1" / "README.TXT").permissions();
  EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
  // A second export finds the files there and leaves them, naming them.
  const RunResult again =
      m.hvdos({"export", "A:\\SPACEQ~1\\DATA", (back / "DISK1" / "SPACEQ~1").string()});
  EXPECT_EQ(again.exit_code, 1) << again.stdout_bytes << again.stderr_bytes;
  EXPECT_NE((again.stdout_bytes + again.stderr_bytes).find("a file of that name is there"),
            std::string::npos);
}

// Output redirected into a file on an image, by the command interpreter itself and by
// a program it starts, reaches the image once the redirection ends, also for the next
// command of the same batch file.
TEST_F(ImageDisk, RedirectionIntoAnImage) {
  ASSERT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  m.write_file(
      "C:\\T.BAT",
      "@ECHO OFF\r\nDIR C:\\ > A:\\DIR.TXT\r\nFIND \"PATH\" C:\\AUTOEXEC.BAT > A:\\FIND.TXT\r\n"
      "ECHO more>> A:\\FIND.TXT\r\nTYPE A:\\FIND.TXT\r\n");
  const RunResult r = m.run("T", "", false);
  EXPECT_NE(r.stdout_bytes.find("PATH C:\\DOS"), std::string::npos) << r.stdout_bytes;
  EXPECT_NE(r.stdout_bytes.find("more"), std::string::npos) << r.stdout_bytes;
  struct Case {
    const char* file;
    const char* holds;
  };
  for (const Case& c : {Case{"DIR.TXT", "Directory of C:\\"}, Case{"FIND.TXT", "PATH C:\\DOS"},
                        Case{"FIND.TXT", "more"}}) {
    fs::path out = m.folder() / c.file;
    fs::remove(out);
    ASSERT_EQ(shell("MTOOLS_SKIP_CHECK=1 " + tool("mcopy") + " -n -i " + q(image(1)) +
                    " ::" + c.file + " " + q(out))
                  .status,
              0);
    EXPECT_NE(slurp(out).find(c.holds), std::string::npos) << c.file << ": " << slurp(out);
  }
  EXPECT_EQ(fsck(image(1)), "");
}

// HV's first floppy session on an image: back GAME up to A:, run it from the floppy's
// zipfile (its files go back into it), bring it back to C:\HV.
TEST_F(ImageDisk, HvBackupRunFromTheImageAndBringBack) {
  ASSERT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& e : fs::directory_iterator(m.host("C:\\GAME")))
    if (e.is_regular_file()) fs::last_write_time(e.path(), hour_ago);
  const std::string scores = m.read_file("C:\\GAME\\SCORES.TXT");
  auto on_image = [&](const char* name) {
    fs::path out = m.folder() / "from-image";
    fs::remove(out);
    shell("MTOOLS_SKIP_CHECK=1 " + tool("mcopy") + " -n -i " + q(image(1)) + " ::" + name + " " +
          q(out));
    return slurp(out);
  };

  RunResult backup = run_hv(m, "GAME", "2x12");  // DRIVE A, a key, ZIP, BACKUP
  EXPECT_EQ(count_lines(backup, "Backing up..."), 1) << shown(backup);
  EXPECT_EQ(screen_rows(backup),
            (std::vector<std::string>{"", "Remove disk from drive bay", "C:\\HV"}))
      << shown(backup);
  const std::string zipped = m.read_file("C:\\HV\\GAME.ZIP");
  EXPECT_TRUE(on_image("GAME.ZIP") == zipped);
  EXPECT_EQ(fsck(image(1)), "");

  m.run("DEL C:\\HV\\GAME.ZIP");
  RunResult run = run_hv(m, "GAME", "1x1x");  // DRIVE A, a key, RUN on C:, play's key
  EXPECT_EQ(count_lines(run, "Updating..."), 1) << shown(run);
  EXPECT_FALSE(m.exists("C:\\GAME"));
  EXPECT_FALSE(on_image("GAME.ZIP") == zipped) << "the run's files went back into it";
  EXPECT_EQ(fsck(image(1)), "");

  RunResult copy = run_hv(m, "GAME", "1x4");  // DRIVE A, a key, COPY zipfile to C:\HV
  EXPECT_EQ(count_lines(copy, "Copying..."), 1) << shown(copy);
  EXPECT_TRUE(m.read_file("C:\\HV\\GAME.ZIP") == on_image("GAME.ZIP"));
  run_hv(m, "GAME", "32");  // UNZIP, keep the zipfile
  const std::string now = m.read_file("C:\\GAME\\SCORES.TXT");
  EXPECT_EQ(std::count(now.begin(), now.end(), '\n'),
            std::count(scores.begin(), scores.end(), '\n') + 1)
      << "the game played from the image kept its score";
}

// HV's backup onto a read-only image: the cause is named and the zipfile stays on C:.
TEST_F(ImageDisk, HvBackupOntoAWriteProtectedImage) {
  ASSERT_EQ(m.hvdos({"disk", "A", "new", "--image"}).exit_code, 0);
  fs::permissions(image(1), fs::perms::owner_read | fs::perms::group_read);
  const std::string before = slurp(image(1));
  RunResult backup = run_hv(m, "GAME", "2x12x");
  EXPECT_EQ(count_lines(backup, "The copy to A: did not complete: the disk is write-protected"), 1)
      << shown(backup);
  EXPECT_TRUE(m.exists("C:\\HV\\GAME.ZIP"));
  EXPECT_TRUE(slurp(image(1)) == before);
}

}  // namespace
}  // namespace hvtest
