// The DOS file services on a fresh machine in a temporary folder.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "host/host_drive.h"
#include "host/machine.h"
#include "platform/dos.h"
#include "tests/platform_files/fresh_machine_test.h"
#include "tests/toolkit/toolkit.h"

namespace dos {
namespace {

// Both helpers go through the DOS calls under test rather than the host's, so names are folded and
// handles used as a DOS program would. Tests that must know what really reached the host look
// below the machine's folder m instead.
class DosFilesTest : public FreshMachineTest {
 protected:
  void put(std::string_view path, std::string_view text) {
    auto h = create(path);
    // This ends put alone; the test that called it goes on, and its later checks meet the file
    // that is not there.
    ASSERT_TRUE(h) << path;
    EXPECT_EQ(write(*h, text).value_or(0), text.size());
    close(*h);
  }
  std::string get(std::string_view path) {
    auto h = open(path, Access::read);
    // An error comes back as its text in angle brackets, so a test can compare it in the same way
    // as contents: a missing file reads as "<File not found>".
    if (!h) return "<" + std::string(error_text(h.error())) + ">";
    std::string out;
    char buf[4096];
    for (;;) {
      auto n = read(*h, buf, sizeof buf);
      // Zero bytes read is the end of the file. A failed read ends the loop as well, and what was
      // gathered until then is returned.
      if (!n || *n == 0) break;
      out.append(buf, *n);
    }
    close(*h);
    return out;
  }
};

TEST_F(DosFilesTest, WritesReadsAndFindsFilesOnDriveC) {
  ASSERT_EQ(make_directory("\\work"), Error::none);
  ASSERT_EQ(change_directory("work"), Error::none);
  EXPECT_EQ(current_directory(drive_c), "\\WORK");
  // These names are relative to \WORK, made current above, and mix upper and lower case with a
  // full path. All five files must land in that one directory under upper case names.
  put("game.1", "one");
  put("GAME.2", "two");
  put("C:\\WORK\\game.10", "ten");
  put("game.zip", "zip");
  put("game", "none");
  EXPECT_EQ(get("\\work\\GAME.1"), "one");
  EXPECT_TRUE(std::filesystem::exists(m / "C" / "WORK" / "GAME.10"));
  EXPECT_EQ(find_all("GAME.??"), (std::vector<std::string>{"GAME.1", "GAME.2", "GAME.10", "GAME"}));
  EXPECT_EQ(find_all("*.*").size(), 5u);
  EXPECT_EQ(get("nosuch"), "<File not found>");
  EXPECT_EQ(get("\\nosuch\\x"), "<Path not found>");
  EXPECT_EQ(get("D:\\x"), "<Invalid drive specified>");
  // From \WORK the first ".." reaches the root and the second stays there. The wildcard is kept,
  // as the path need not name a file.
  EXPECT_EQ(full_path("..\\..\\hv\\*.zip").value_or(""), "C:\\HV\\*.ZIP");
  EXPECT_EQ(remove_directory("\\WORK"), Error::current_directory);
}

// Whatever a call that names a path or a drive looks at, it sees every byte written
// through a handle still open, even bytes the handle has not given to the host yet;
// the calls that fail after finding their drive too.
TEST_F(DosFilesTest, EveryCallThatNamesAPathFindsTheBytesWrittenOnTheHost) {
  put("OTHER.TXT", "other");
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // The order matters, since all cases share one machine: remove_directory needs the D1 made
  // before it, and replace brings back the OTHER.TXT that rename took away, which open then needs.
  const Case cases[] = {
      {"change_directory", [] { EXPECT_EQ(change_directory("C:\\"), Error::none); }},
      {"change_directory, none there",
       [] { EXPECT_EQ(change_directory("C:\\NOSUCH"), Error::path_not_found); }},
      {"make_directory", [] { EXPECT_EQ(make_directory("C:\\D1"), Error::none); }},
      {"remove_directory", [] { EXPECT_EQ(remove_directory("C:\\D1"), Error::none); }},
      {"get_attributes", [] { EXPECT_TRUE(get_attributes("C:\\OTHER.TXT")); }},
      {"set_attributes", [] { EXPECT_EQ(set_attributes("C:\\OTHER.TXT", 0), Error::none); }},
      {"find_first", [this] { EXPECT_EQ(find_all("C:\\OUT.DAT").size(), 1u); }},
      {"file_stamp", [] { EXPECT_TRUE(file_stamp("C:\\OUT.DAT")); }},
      {"host_path", [] { EXPECT_TRUE(host_path("C:\\OUT.DAT")); }},
      {"disk_free", [] { EXPECT_TRUE(disk_free(drive_c)); }},
      {"rename", [] { EXPECT_EQ(rename("C:\\OTHER.TXT", "C:\\OTHER.BAK"), Error::none); }},
      {"replace", [] { EXPECT_EQ(replace("C:\\OTHER.BAK", "C:\\OTHER.TXT"), Error::none); }},
      {"remove, none there", [] { EXPECT_EQ(remove("C:\\NOSUCH.TXT"), Error::file_not_found); }},
      {"open",
       [] {
         auto h = open("C:\\OTHER.TXT", Access::read);
         ASSERT_TRUE(h);
         close(*h);
       }},
  };
  const std::string bytes(1000, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round makes OUT.DAT anew and empty, so the size found below can only come from this
    // round's write.
    auto h = create("C:\\OUT.DAT");
    ASSERT_TRUE(h);
    ASSERT_EQ(write(*h, bytes).value_or(0), bytes.size());
    c.call();
    // The size is asked of the host, as a DOS call could itself bring the bytes out, and before
    // the close, which would do so too.
    EXPECT_EQ(std::filesystem::file_size(m / "C" / "OUT.DAT"), bytes.size());
    EXPECT_EQ(close(*h), Error::none);
  }
}

TEST_F(DosFilesTest, AppendsAtTheEndAndTruncatesWithAnEmptyWrite) {
  put("\\LOG.TXT", "first\r\n");
  auto h = open("\\LOG.TXT", Access::write);
  ASSERT_TRUE(h);
  EXPECT_EQ(seek(*h, 0, Origin::end).value_or(0), 7u);
  write(*h, "second\r\n");
  seek(*h, 5, Origin::start);
  // A write of no bytes cuts the file at the file pointer. Here it stands at 5 of 15 bytes, so
  // "first" is left. The 99 keeps a failed call from passing as 0 bytes written.
  EXPECT_EQ(write(*h, "", 0).value_or(99), 0u);
  close(*h);
  EXPECT_EQ(get("\\LOG.TXT"), "first");
  auto r = open("\\LOG.TXT", Access::read);
  ASSERT_TRUE(r);
  EXPECT_EQ(write(*r, "x").error(), Error::access_denied);
  close(*r);
}

TEST_F(DosFilesTest, SearchHonoursTheAttributeFilter) {
  put("\\PLAIN.TXT", "p");
  put("\\SECRET.SYS", "s");
  put("\\RO.TXT", "r");
  ASSERT_EQ(set_attributes("\\SECRET.SYS", attr::hidden | attr::system), Error::none);
  ASSERT_EQ(set_attributes("\\RO.TXT", attr::read_only), Error::none);
  // Read-only files are found without asking for them; only the hidden, system and directory bits
  // keep an entry out of a plain search.
  EXPECT_EQ(find_all("\\*.TXT"), (std::vector<std::string>{"PLAIN.TXT", "RO.TXT"}));
  EXPECT_EQ(find_all("\\*.SYS"), std::vector<std::string>{});
  // Every such bit of the file has to be in the filter. SECRET.SYS is hidden and system, so asking
  // for hidden alone does not find it.
  EXPECT_EQ(find_all("\\*.SYS", attr::hidden), std::vector<std::string>{});
  EXPECT_EQ(find_all("\\*.SYS", attr::hidden | attr::system),
            std::vector<std::string>{"SECRET.SYS"});
  // The directory bit adds directories to the ordinary files instead of replacing them. SECRET.SYS
  // still stays out.
  EXPECT_EQ(find_all("\\*.*", attr::directory),
            (std::vector<std::string>{"COMMAND.COM", "AUTOEXEC.BAT", "DOS", "HV", "GAME", "NOTES",
                                      "PLAIN.TXT", "RO.TXT"}));
  EXPECT_EQ(find_all("\\*.*", attr::volume_label), std::vector<std::string>{});
  // ATTRIB gives back the directory bit it read; a hidden directory needs the hidden bit.
  ASSERT_EQ(set_attributes("\\GAME", attr::directory | attr::hidden), Error::none);
  EXPECT_EQ(get_attributes("\\GAME").value_or(0), attr::directory | attr::hidden);
  EXPECT_EQ(find_all("\\G*", attr::directory), std::vector<std::string>{});
  EXPECT_EQ(find_all("\\G*", attr::directory | attr::hidden), std::vector<std::string>{"GAME"});
  FindState s;
  // A directory that does not exist and a directory without a match are different errors, and
  // callers can tell them apart.
  EXPECT_EQ(find_first("\\NOSUCH\\*.*", 0, s).error(), Error::path_not_found);
  EXPECT_EQ(find_first("\\*.XYZ", 0, s).error(), Error::no_more_files);
  // A read-only file is kept from DOS changes, also when the PC runs as root.
  EXPECT_EQ(open("\\RO.TXT", Access::write).error(), Error::access_denied);
  EXPECT_EQ(remove("\\RO.TXT"), Error::access_denied);
  EXPECT_EQ(rename("\\RO.TXT", "\\RW.TXT"), Error::access_denied);
}

TEST_F(DosFilesTest, DeviceNulIsFoundInEveryDirectoryThatExists) {
  EXPECT_EQ(find_all("\\GAME\\NUL"), std::vector<std::string>{"NUL"});
  EXPECT_EQ(find_all("\\game\\nul"), std::vector<std::string>{"NUL"});
  EXPECT_EQ(find_all("\\NOSUCH\\NUL"), std::vector<std::string>{});
  auto h = open("\\HV\\NUL", Access::write);
  ASSERT_TRUE(h);
  // The device reports all nine bytes as written though it keeps none, so a program that compares
  // the count does not take it for a full disk.
  EXPECT_EQ(write(*h, "discarded").value_or(0), 9u);
  close(*h);
  EXPECT_FALSE(std::filesystem::exists(m / "C" / "HV" / "NUL"));
}

// No file can take a device's name through DOS: a create of CON.TXT opens the screen,
// a rename or replace to a device name is refused, and the host path of one is none.
TEST_F(DosFilesTest, NoFileIsMadeUnderADeviceName) {
  put("\\A.TXT", "kept");
  // The device is recognised in any case, behind a directory and with any extension, so
  // \GAME\aux.c is AUX as much as CON is CON.
  for (const char* device : {"CON", "NUL.ZIP", "\\GAME\\aux.c", "LPT1.TXT", "CLOCK$"}) {
    EXPECT_EQ(rename("\\A.TXT", device), Error::access_denied) << device;
    EXPECT_EQ(replace("\\A.TXT", device), Error::access_denied) << device;
    EXPECT_EQ(make_directory(device), Error::access_denied) << device;
    EXPECT_FALSE(host_path(device)) << device;
  }
  // As the source of a rename a device is no file at all, hence another error than for the target.
  EXPECT_EQ(rename("NUL", "\\B.TXT"), Error::file_not_found);
  auto h = create("\\NUL.TXT");
  ASSERT_TRUE(h);
  EXPECT_EQ(write(*h, "gone").value_or(0), 4u);
  close(*h);
  EXPECT_EQ(get("\\A.TXT"), "kept");
  std::vector<std::string> host_names;
  // The whole tree is walked, since a file made by mistake could lie in a subdirectory, as AUX.C
  // would in GAME.
  for (const auto& e : std::filesystem::recursive_directory_iterator(m / "C"))
    host_names.push_back(e.path().filename().string());
  for (const char* device : {"CON", "NUL.TXT", "NUL.ZIP", "AUX.C", "LPT1.TXT", "CLOCK$"})
    EXPECT_EQ(std::count(host_names.begin(), host_names.end(), device), 0) << device;
}

// Reads in pieces of every size give the file's bytes in order, wherever the file
// pointer is asked for or moved, and a duplicate goes on where DOS stands.
TEST_F(DosFilesTest, ReadsInPiecesGiveTheFileInOrder) {
  std::string data(400000, '\0');
  // Neighbouring bytes differ, so a read that starts one byte off is noticed.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 7919) >> 3);
  put("\\BIG.DAT", data);
  auto h = open("\\BIG.DAT", Access::read);
  ASSERT_TRUE(h);
  // The steps mix counts far below and far above each other. The first five end at 140971, the
  // seek goes back to 10, and the one to 399990 leaves ten bytes: that read gets 10 of 40960, and
  // the last one gets 0.
  const struct {
    uint32_t count;
    int64_t seek_to;  // -1: stay
  } steps[] = {{1, -1},     {7, -1}, {40960, -1}, {3, -1},         {100000, -1},
               {40960, 10}, {5, -1}, {70000, -1}, {40960, 399990}, {40960, -1}};
  size_t pos = 0;
  // It must hold the largest count in the table, 100000.
  std::vector<char> buf(100000);
  for (const auto& step : steps) {
    if (step.seek_to >= 0) {
      EXPECT_EQ(seek(*h, step.seek_to, Origin::start).value_or(0), uint64_t(step.seek_to));
      pos = static_cast<size_t>(step.seek_to);
    }
    auto n = read(*h, buf.data(), step.count);
    ASSERT_TRUE(n);
    const size_t want = std::min<size_t>(step.count, data.size() - pos);
    ASSERT_EQ(*n, want) << "at " << pos;
    EXPECT_EQ(std::string(buf.data(), *n), data.substr(pos, want)) << "at " << pos;
    pos += *n;
    // A seek by 0 from the current place only asks for the pointer. It has to count the bytes
    // handed out, not those that may have been read ahead.
    EXPECT_EQ(seek(*h, 0, Origin::current).value_or(0), pos);
  }
  ASSERT_EQ(seek(*h, 1000, Origin::start).value_or(0), 1000u);
  ASSERT_EQ(read(*h, buf.data(), 10).value_or(0), 10u);
  auto twin = duplicate(*h);
  ASSERT_TRUE(twin);
  // A duplicate shares the file pointer with its original. The first handle read bytes 1000 to
  // 1009, the twin goes on at 1010, and the first then continues at 1020.
  ASSERT_EQ(read(*twin, buf.data(), 10).value_or(0), 10u);
  EXPECT_EQ(std::string(buf.data(), 10), data.substr(1010, 10));
  ASSERT_EQ(read(*h, buf.data(), 10).value_or(0), 10u);
  EXPECT_EQ(std::string(buf.data(), 10), data.substr(1020, 10));
  close(*twin);
  close(*h);
}

// What a reader has read ahead never hides a change: a write through another handle,
// the file made anew, or more written at its end.
TEST_F(DosFilesTest, AReaderSeesChangesMadeSinceItsLastRead) {
  put("\\LOG.TXT", std::string(1000, 'a'));
  auto r = open("\\LOG.TXT", Access::read);
  ASSERT_TRUE(r);
  char buf[64];
  // This small read leaves the reader at 10 of 1000 bytes, where anything it has read ahead holds
  // the old letters.
  ASSERT_EQ(read(*r, buf, 10).value_or(0), 10u);
  auto w = open("\\LOG.TXT", Access::write);
  ASSERT_TRUE(w);
  // The writer changes exactly the bytes the reader takes next, so stale ones would show as
  // "aaaaaaa".
  ASSERT_EQ(seek(*w, 10, Origin::start).value_or(0), 10u);
  ASSERT_EQ(write(*w, "changed").value_or(0), 7u);
  close(*w);
  ASSERT_EQ(read(*r, buf, 7).value_or(0), 7u);
  EXPECT_EQ(std::string(buf, 7), "changed");
  put("\\LOG.TXT", "new");  // made anew: shorter than where the reader stands
  // The reader stands at 17 and the file now ends at 3. That is a read of 0 bytes, not an error,
  // which would give 99.
  EXPECT_EQ(read(*r, buf, 10).value_or(99), 0u);
  ASSERT_EQ(seek(*r, 0, Origin::start).value_or(1), 0u);
  ASSERT_EQ(read(*r, buf, 10).value_or(0), 3u);
  EXPECT_EQ(std::string(buf, 3), "new");
  auto a = open("\\LOG.TXT", Access::write);
  ASSERT_TRUE(a);
  seek(*a, 0, Origin::end);
  write(*a, "+more");
  close(*a);
  // The reader had reached the end at 3. The end is not remembered: the five bytes added since are
  // read from there.
  ASSERT_EQ(read(*r, buf, 10).value_or(0), 5u);
  EXPECT_EQ(std::string(buf, 5), "+more");
  close(*r);
}

// Writes in pieces of every size are the file's bytes for everything that looks at it
// next: its size, another handle, a duplicate, a search, the time set on it.
TEST_F(DosFilesTest, WritesInPiecesAreThereForWhateverLooksNext) {
  auto h = create("\\OUT.DAT");
  ASSERT_TRUE(h);
  // This string is the model of the file. Every write below is repeated on it, and the host's file
  // must equal it at the end.
  std::string want;
  const uint32_t sizes[] = {1, 7, 40960, 3, 100000, 40960, 5, 70000, 40960, 40960};
  for (uint32_t n : sizes) {
    // The letter follows from the offset, so the pieces can be told apart: those at 0, 1 and 8 are
    // made of "a", "b" and "i".
    std::string piece(n, static_cast<char>('a' + want.size() % 26));
    ASSERT_EQ(write(*h, piece).value_or(0), n);
    want += piece;
    EXPECT_EQ(file_size(*h).value_or(0), want.size());
  }
  EXPECT_EQ(get("\\OUT.DAT"), want);  // another handle
  FindState fs;
  EXPECT_EQ(find_first("\\OUT.DAT", 0, fs).value_or(FindEntry{}).size, want.size());
  // Back over what was written, through the handle and through a duplicate.
  ASSERT_EQ(seek(*h, 10, Origin::start).value_or(0), 10u);
  ASSERT_EQ(write(*h, "XYZ").value_or(0), 3u);
  want.replace(10, 3, "XYZ");
  auto twin = duplicate(*h);
  ASSERT_TRUE(twin);
  // The twin goes on behind "XYZ" at 13, and the first handle behind "tw" at 15, as the two share
  // one pointer. Bytes one of them still holds back must not land after the other's.
  ASSERT_EQ(write(*twin, "tw").value_or(0), 2u);
  want.replace(13, 2, "tw");
  ASSERT_EQ(write(*h, "h").value_or(0), 1u);
  want.replace(15, 1, "h");
  close(*twin);
  // Two handles on one file, writing by turns.
  auto other = open("\\OUT.DAT", Access::read_write);
  ASSERT_TRUE(other);
  for (int i = 0; i < 4; ++i) {  // the later write of each byte is the one that stays
    // This handle moves on by itself from 16 to 19, while the other, opened on its own, has its
    // own pointer and must seek. Each turn both write the same byte, this one first, and "o" has
    // to win.
    ASSERT_EQ(write(*h, "H").value_or(0), 1u);
    ASSERT_EQ(seek(*other, 16 + i, Origin::start).value_or(0), uint64_t(16 + i));
    ASSERT_EQ(write(*other, "o").value_or(0), 1u);
    want[16 + i] = 'o';
  }
  const DateTime stamp{1999, 12, 31, 23, 59, 58};
  // The handle now stands at 20. This byte is written just before the time is set, and handing it
  // to the host later must not replace the stamp with the present time.
  ASSERT_EQ(write(*h, "!").value_or(0), 1u);
  want[20] = '!';
  ASSERT_EQ(set_file_time(*h, stamp), Error::none);
  EXPECT_EQ(get_file_time(*h).value_or(DateTime{}), stamp);
  EXPECT_EQ(close(*other), Error::none);
  EXPECT_EQ(close(*h), Error::none);
  EXPECT_EQ(hvtest::slurp(m / "C" / "OUT.DAT"), want);
  FindState after;
  auto e = find_first("\\OUT.DAT", 0, after);
  ASSERT_TRUE(e);
  // The stamp has to outlast both closes, and 58 is an even second, so DOS can hold it exactly.
  EXPECT_EQ(e->time, stamp);
}

TEST_F(DosFilesTest, PathsNeverLeaveTheDrive) {
  // At the root ".." stays at the root, so the file lands in C and not in the machine's folder
  // above it.
  put("\\..\\..\\ESCAPE.TXT", "x");
  EXPECT_TRUE(std::filesystem::exists(m / "C" / "ESCAPE.TXT"));
  EXPECT_FALSE(std::filesystem::exists(m / "ESCAPE.TXT"));
  // The expected path has its links resolved, as the temporary folder may itself be reached
  // through one.
  EXPECT_EQ(host_path("\\..\\..\\..\\AUTOEXEC.BAT").value_or(""),
            (std::filesystem::canonical(m) / "C" / "AUTOEXEC.BAT").string());
  ASSERT_EQ(change_directory("\\..\\.."), Error::none);
  EXPECT_EQ(current_directory(drive_c), "\\");
}

TEST_F(DosFilesTest, TheInstallersTemporaryFileIsAHostNameInUtf8) {
  put("\xDB\xDD", "edited AUTOEXEC.BAT");
  // The two DOS bytes are block characters of the PC's character set. The host's name holds them
  // in UTF-8, and the search below has to turn them back into the same two bytes.
  EXPECT_EQ(hvtest::slurp(m / "C" / "█▌"), "edited AUTOEXEC.BAT");
  EXPECT_EQ(find_all("\xDB\xDD"), std::vector<std::string>{"\xDB\xDD"});
  EXPECT_EQ(remove("\xDB\xDD"), Error::none);
  EXPECT_FALSE(std::filesystem::exists(m / "C" / "█▌"));
}

TEST_F(DosFilesTest, WritingSetsTheArchiveBit) {
  put("\\DATA.DAT", "x");
  // The write in put has set the archive bit already, so it is cleared first.
  ASSERT_EQ(set_attributes("\\DATA.DAT", 0), Error::none);
  auto h = open("\\DATA.DAT", Access::read_write);
  ASSERT_TRUE(h);
  // Opening for writing changes nothing yet; only the write sets the bit. The 0xFF keeps a failed
  // call from passing as 0.
  EXPECT_EQ(get_attributes("\\DATA.DAT").value_or(0xFF), 0);
  write(*h, "y");
  close(*h);
  EXPECT_EQ(get_attributes("\\DATA.DAT").value_or(0), attr::archive);
}

TEST_F(DosFilesTest, FileTimesComeInTwoSecondSteps) {
  put("\\T.TXT", "t");
  auto h = open("\\T.TXT", Access::read_write);
  ASSERT_TRUE(h);
  DateTime t{1994, 6, 15, 13, 45, 31};
  ASSERT_EQ(set_file_time(*h, t), Error::none);
  auto back = get_file_time(*h);
  close(*h);
  ASSERT_TRUE(back);
  // The odd second is rounded down, from 31 to 30.
  EXPECT_EQ(*back, (DateTime{1994, 6, 15, 13, 45, 30}));
  EXPECT_EQ(DateTime::from_dos(back->dos_date(), back->dos_time()), *back);
  // A DOS date packs the years since 1980 above bit 9, the month above bit 5 and the day below:
  // 1994 is 14, giving 7168 + 192 + 15 = 7375.
  EXPECT_EQ(back->dos_date(), (14 << 9) | (6 << 5) | 15);
}

TEST_F(DosFilesTest, AFullFloppyStoresOnlyWhatFits) {
  EXPECT_EQ(disk_free(drive_a)->free_bytes(), 1457664u);
  auto h = create("A:\\BIG.DAT");
  ASSERT_TRUE(h);
  std::string block(65536, 'z');
  uint64_t total = 0;
  for (;;) {
    auto n = write(*h, block);
    ASSERT_TRUE(n);
    total += *n;
    // A full disk is a short count and not an error. Of the blocks 22 fit whole, 1441792 bytes,
    // and the 23rd stores the 15872 left.
    if (*n < block.size()) break;
  }
  EXPECT_EQ(total, 1457664u);
  EXPECT_EQ(write(*h, "more").value_or(99), 0u);
  close(*h);
  EXPECT_EQ(disk_free(drive_a)->free_bytes(), 0u);
  EXPECT_EQ(std::filesystem::file_size(disk(drive_a) / "BIG.DAT"), 1457664u);
  // A directory needs room on the disk as well, and none is left.
  EXPECT_EQ(make_directory("A:\\SUB"), Error::access_denied);
  EXPECT_EQ(disk_free(drive_b)->free_bytes(), 1457664u);
}

TEST_F(DosFilesTest, AnInheritedDescriptorKeepsTheFloppyCapacity) {
  put("A:\\FILL.DAT", std::string(1457664 - 1024, 'f'));
  // As a redirected standard output: a descriptor the file services did not open.
  int fd = ::open((disk(drive_a) / "OUT.TXT").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Within this namespace the plain write, read and close are the DOS services; only ::open above
  // is the host's. The file put on the disk left 1024 bytes, so that many of the 4000 are stored.
  EXPECT_EQ(write(fd, std::string(4000, 'o')).value_or(0), 1024u);
  // The descriptor is open for writing only, and a read is refused even when it asks for no bytes.
  EXPECT_EQ(read(fd, nullptr, 0).error(), Error::access_denied);
  close(fd);
  // An appending descriptor (">>" of a host shell) is bounded the same way.
  put("A:\\OUT.TXT", std::string(1000, 'o'));
  fd = ::open((disk(drive_a) / "OUT.TXT").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  // OUT.TXT was made anew with 1000 of the 1024 bytes, which leaves 24 of these 100.
  EXPECT_EQ(write(fd, std::string(100, 'p')).value_or(0), 24u);
  close(fd);
}

TEST_F(DosFilesTest, TheNextDiskGoesInAndTheSetGrows) {
  put("A:\\ONE.TXT", "1");
  ASSERT_EQ(make_directory("A:\\SUB"), Error::none);
  ASSERT_EQ(change_directory("A:\\SUB"), Error::none);
  ASSERT_EQ(insert_next_disk(drive_a), Error::none);  // the empty disk after DISK1
  EXPECT_EQ(current_directory(drive_a), "\\");        // a new disk starts at its root
  EXPECT_EQ(disk_label(drive_a), "A: disk 2 of 2");
  EXPECT_EQ(find_all("A:\\*.*"), std::vector<std::string>{});
  put("A:\\TWO.TXT", "2");
  ASSERT_EQ(insert_next_disk(drive_a), Error::none);  // a third, empty one was added
  EXPECT_EQ(disk_label(drive_a), "A: disk 3 of 3");
  ASSERT_EQ(insert_next_disk(drive_a), Error::none);  // and round to the first
  EXPECT_EQ(disk_label(drive_a), "A: disk 1 of 3");
  // Without a backslash the name starts at the drive's current directory, which is the root again
  // after the change of disks, not the SUB chosen before.
  EXPECT_EQ(get("A:ONE.TXT"), "1");
  // The disk in the drive is the machine's state, kept in drive.cfg.
  EXPECT_NE(hvtest::slurp(m / "A" / "drive.cfg").find("disk=DISK1"), std::string::npos);
}

TEST_F(DosFilesTest, ADriveWithoutADiskFailsForAProgramThatAskedToFail) {
  // The index -1 takes the disk out and leaves the drive, so the calls below report not_ready,
  // while a number without a drive gives invalid_drive.
  ASSERT_EQ(insert_disk(drive_b, -1), Error::none);
  EXPECT_EQ(disk_label(drive_b), "B: no disk");
  EXPECT_EQ(disk_free(drive_b).error(), Error::not_ready);
  EXPECT_EQ(create("B:\\X").error(), Error::not_ready);
  FindState s;
  EXPECT_EQ(find_first("B:\\*.*", 0, s).error(), Error::not_ready);
  EXPECT_EQ(set_current_drive(drive_b), Error::none);  // selecting reads nothing
  EXPECT_EQ(set_current_drive(3), Error::invalid_drive);
  EXPECT_EQ(disk_free(5).error(), Error::invalid_drive);
}

TEST_F(DosFilesTest, ReplaceAndRenameStayOnOneDrive) {
  put("\\NEW.TMP", "new");
  EXPECT_EQ(replace("\\NEW.TMP", "A:\\AUTOEXEC.BAT"), Error::not_same_device);
  EXPECT_EQ(rename("\\NEW.TMP", "A:\\X"), Error::not_same_device);
  // Replace overwrites a target that exists, whereas rename refuses one, as the last check shows
  // with COMMAND.COM. Both can move a file to another directory of the same drive.
  EXPECT_EQ(replace("\\NEW.TMP", "\\AUTOEXEC.BAT"), Error::none);
  EXPECT_EQ(get("\\AUTOEXEC.BAT"), "new");
  EXPECT_EQ(rename("\\AUTOEXEC.BAT", "\\HV\\AUTO.BAK"), Error::none);
  EXPECT_EQ(get("\\HV\\AUTO.BAK"), "new");
  EXPECT_EQ(rename("\\HV\\AUTO.BAK", "\\COMMAND.COM"), Error::access_denied);
}

TEST_F(DosFilesTest, DenyWriteKeepsASecondDenyWriteOpenOut) {
  put("\\Z.ZIP", "old");
  auto first = open("\\Z.ZIP", Access::read, Share::deny_write);
  ASSERT_TRUE(first);
  // The mode belongs to the file and not to the spelling of its name, so lower case is kept out
  // too.
  EXPECT_EQ(open("\\z.zip", Access::read, Share::deny_write).error(), Error::sharing_violation);
  auto plain = open("\\Z.ZIP", Access::read);  // a reader without the mode is let in
  ASSERT_TRUE(plain);
  close(*plain);
  // Another program puts a new file in its place: a new holder gets that one.
  put("\\NEW.TMP", "new");
  ASSERT_EQ(replace("\\NEW.TMP", "\\Z.ZIP"), Error::none);
  // The first handle is still open here, but it holds the old file. The name now leads to another
  // one, which nobody holds.
  auto second = open("\\Z.ZIP", Access::read, Share::deny_write);
  ASSERT_TRUE(second);
  char buf[8] = {};
  EXPECT_EQ(read(*second, buf, sizeof buf).value_or(0), 3u);
  EXPECT_EQ(std::string(buf, 3), "new");
  close(*second);
  close(*first);
  auto made = create_new("\\M.TMP", 0, Share::deny_write);
  ASSERT_TRUE(made);
  // A file just created is held in the same way as an opened one, until its handle is closed.
  EXPECT_EQ(open("\\M.TMP", Access::read, Share::deny_write).error(), Error::sharing_violation);
  close(*made);
  auto again = open("\\M.TMP", Access::read, Share::deny_write);
  EXPECT_TRUE(again);
  if (again) close(*again);
}

TEST_F(DosFilesTest, ExactTimesAreTheHostsAndDosTimesFollowThem) {
  put("\\T.TXT", "abc");
  auto h = open("\\T.TXT", Access::read_write);
  ASSERT_TRUE(h);
  const int64_t t = int64_t{1718454331} * 1000000000 + 987654321;  // an odd second
  ASSERT_EQ(set_modified_time(*h, t), Error::none);
  auto by_handle = file_stamp(*h);
  auto dos_time = get_file_time(*h);
  close(*h);
  auto by_path = file_stamp("\\t.txt");
  ASSERT_TRUE(by_handle && by_path && dos_time);
  // The host's time keeps the odd second and its fraction. Only the DOS view of it, checked below,
  // is cut to two seconds, so the two must not be mixed when times are compared exactly.
  EXPECT_EQ(by_handle->modified_ns, t);
  EXPECT_EQ(by_handle->size, 3u);
  EXPECT_EQ(*by_path, *by_handle);
  EXPECT_EQ(*dos_time, DateTime::from_utc_ns(t));
  EXPECT_EQ(DateTime::from_utc_ns(t).second % 2, 0);
  EXPECT_EQ(file_stamp("\\NONE.TXT").error(), Error::file_not_found);
  EXPECT_FALSE(file_stamp("\\NUL"));
}

TEST(DosTime, OneConversionClampsToTheDosRange) {
  ::setenv("TZ", "UTC0", 1);
  // The C library reads TZ again only when told to. With UTC the expected fields do not depend on
  // where the test runs.
  tzset();
  struct Case {
    int64_t utc_seconds;
    DateTime expected;
  } cases[] = {
      {0, DateTime{1980, 1, 1, 0, 0, 0}},          // before 1980
      {315532801, DateTime{1980, 1, 1, 0, 0, 0}},  // down to two seconds
      {1718454331, DateTime{2024, 6, 15, 12, 25, 30}},
      {int64_t{4354819200}, DateTime{2107, 12, 31, 23, 59, 58}},  // 2108
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utc_seconds);
    DateTime d = DateTime::from_utc_ns(c.utc_seconds * 1000000000);
    EXPECT_EQ(d, c.expected);
    // Times outside the DOS range were clamped and cannot come back. Inside it the way back gives
    // the even second below: 1718454331 returns as 1718454330.
    if (c.utc_seconds > 315532800 && c.utc_seconds < 4354819200) {
      EXPECT_EQ(d.to_utc_ns(), c.utc_seconds / 2 * 2 * 1000000000);
    }
  }
  ::unsetenv("TZ");
  tzset();
}

TEST(DosTime, TimeOfDayHasHundredths) {
  auto t = time_of_day();
  EXPECT_LT(t.hour, 24);
  EXPECT_LT(t.minute, 60);
  EXPECT_LT(t.second, 60);
  EXPECT_LT(t.hundredths, 100);
  EXPECT_GE(date().year, 2000);
}

TEST(ErrorText, FollowsTheDosNumbering) {
  EXPECT_STREQ(error_text(Error::file_not_found), "File not found");
  EXPECT_STREQ(error_text(Error::invalid_drive), "Invalid drive specified");
  EXPECT_STREQ(error_text(Error::current_directory), "Attempted to remove the current directory");
  // A number without a text gives an empty string and not a null pointer, so callers can print the
  // result unchecked.
  EXPECT_STREQ(error_text(static_cast<Error>(14)), "");
}

}  // namespace
}  // namespace dos
