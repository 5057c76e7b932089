// The zip reader on zipfiles of other tools, in memory: bytes around the zipfile,
// entries copied into a new zipfile unchanged, times outside DOS's dates.
#include "ziplib/zip_reader.h"

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "tests/dosutils_zip/zip_records.h"
#include "ziplib/zip_writer.h"

namespace ziplib {
namespace {

using ziptest::hand_entry;
using ziptest::hand_zip;
using ziptest::HandEntry;
using ziptest::put;

// A zipfile of our writer with two stored entries; `prefix` is written first, so that
// the offsets count from the start of the file, as a self-extractor's are.
std::string our_zip(uint64_t zip64_limit = 0xFFFFFFFFu, const std::string& prefix = "") {
  // The prefix goes through the writer itself, so its bytes are counted in the offsets the writer
  // records. Putting a stub in front of the finished string instead leaves the offsets counted
  // from the zipfile; the tests need both forms.
  MemoryOutput out;
  ZipWriter w(out, zip64_limit);
  EXPECT_TRUE(w.write_data(prefix.data(), prefix.size()));
  std::vector<EntryInfo> order;
  for (std::string name : {"APP/ONE.TXT", "APP/TWO.TXT"}) {
    EntryInfo e;
    e.name = name;
    std::string data = "data of " + name;
    e.size = data.size();
    e.crc = crc32_of(0, data.data(), data.size());
    EXPECT_TRUE(w.add(e, data.data(), data.size()));
    // Pushed after add, so that finish gets the entry as add left it.
    order.push_back(e);
  }
  EXPECT_TRUE(w.finish(order));
  return out.bytes();
}

// Collects the data of entry i from however many pieces the reader hands over. The callback
// returns true to go on; a failed read marks the test as failed but still returns what had
// arrived.
std::string data_of(ZipReader& r, size_t i) {
  std::string d;
  auto read = r.read_data(i, [&](const void* b, size_t n) {
    d.append(static_cast<const char*>(b), n);
    return true;
  });
  EXPECT_TRUE(read) << read.error();
  return d;
}

TEST(ZipReader, BytesOutsideTheZipfileAreNoDamage) {
  // 2 + 138 = 140 bytes, the leading count that the rows with a program in front expect.
  const std::string stub = "MZ" + std::string(138, 'S');
  const std::string zip = our_zip(), padding(100, '\x1A');
  const std::string commented = hand_zip({hand_entry("A.TXT", "a")}, "the zipfile's comment");
  // The junk row has 5 bytes before the false signature, 4 of signature and 24 after it, 33 in
  // all. From the signature on that is 28 bytes, more than the 22 of an end record, so the reader
  // cannot dismiss it for want of room and has to look at its contents.
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t leading, trailing;
  } cases[] = {
      {"a NUL after the end record", zip + std::string(1, '\0'), 0, 1},
      {"100 bytes of ^Z after it", zip + padding, 0, 100},
      {"junk holding an end record's signature", zip + "junk PK\x05\x06 and more junk of twenty", 0,
       33},
      {"a program in front, the offsets counted from the zipfile", stub + zip, 140, 0},
      {"a program in front, the offsets counted from the file", our_zip(0xFFFFFFFFu, stub), 140, 0},
      {"a program in front and padding after", stub + zip + padding, 140, 100},
      {"a comment, then padding", commented + padding, 0, 100},
      {"ZIP64 records, a program in front", stub + our_zip(50), 140, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryInput in(c.bytes);
    auto r = ZipReader::open(in);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->leading_bytes(), c.leading);
    EXPECT_EQ(r->trailing_bytes(), c.trailing);
    ASSERT_FALSE(r->entries().empty());
    // Reading the data proves that the offsets were resolved correctly, which the counts of
    // leading and trailing bytes alone would not show.
    for (size_t i = 0; i < r->entries().size(); ++i) {
      const std::string& name = r->entries()[i].name;
      EXPECT_EQ(data_of(*r, i), name == "A.TXT" ? "a" : "data of " + name);
    }
    std::string leading;
    // The comma expression appends and then yields true, which tells copy_leading to continue.
    ASSERT_TRUE(r->copy_leading([&](const void* d, size_t n) {
      return leading.append(static_cast<const char*>(d), n), true;
    }));
    EXPECT_EQ(leading, c.bytes.substr(0, c.leading));
  }
  // The padding rows above must not disturb the comment, and without padding it has to come back
  // whole.
  MemoryInput in(commented);
  auto r = ZipReader::open(in);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->comment(), "the zipfile's comment");
}

TEST(ZipReader, AZipfileWithoutItsFirstBytesIsStillRefused) {
  const std::string zip = our_zip();
  // The cuts fall after the first byte, after the 30 fixed bytes of the first local header, and
  // beyond its name. The directory then lies before the place its recorded offset gives, the
  // reverse of a file with a program in front, so no count of leading bytes can explain it.
  for (size_t cut : {size_t{1}, size_t{30}, size_t{60}}) {
    MemoryInput in(zip.substr(cut));
    auto r = ZipReader::open(in);
    EXPECT_FALSE(r) << cut;
  }
}

// An extra field of an NTFS time (all three times `filetime`), or of an extended
// timestamp of `seconds`.
std::string ntfs_field(uint64_t filetime) {
  // Tag 0x000a, then a length of 32: 4 reserved bytes, the attribute tag 1 with its size 24 (2 + 2
  // bytes), and three times of 8 bytes each.
  std::string x;
  put(x, 0x000a, 2);
  put(x, 32, 2);
  put(x, 0, 4);
  put(x, 1, 2);
  put(x, 24, 2);
  for (int k = 0; k < 3; ++k) put(x, filetime, 8);
  return x;
}

// Tag 0x5455 with a length of 5: one flag byte, where bit 0 says that a modification time follows,
// and 4 bytes of seconds. The cast keeps the bits of a negative number, so INT32_MIN is stored as
// 0x80000000.
std::string extended_time_field(int32_t seconds) {
  std::string x;
  put(x, 0x5455, 2);
  put(x, 5, 2);
  x.push_back(1);
  put(x, static_cast<uint32_t>(seconds), 4);
  return x;
}

TEST(ZipReader, ExactTimesOutsideDosDatesAreTheNearestEnd) {
  // The ends of what DOS fields can hold: the year is 7 bits from 1980, so 2107 is the last, and
  // seconds go in steps of two, so 58 is the last.
  const int64_t first = dos::DateTime{1980, 1, 1, 0, 0, 0}.to_utc_ns();
  const int64_t last = dos::DateTime{2107, 12, 31, 23, 59, 58}.to_utc_ns();
  // An NTFS time counts 100 ns steps from 1601, and utc_ns counts nanoseconds from 1970. One step
  // more must therefore add exactly 100, which shows that the precision survives the conversion.
  const uint64_t filetime_2000 = 125911584000000000ull;  // 2000-01-01 00:00 UTC
  const int64_t ns_2000 = int64_t{946684800} * 1000000000;
  struct Case {
    const char* what;
    std::string extra;
    int64_t utc_ns;
  } cases[] = {
      {"NTFS time 0, the year 1601", ntfs_field(0), first},
      {"NTFS time 2^64-1", ntfs_field(UINT64_MAX), last},
      {"NTFS time of the year 2000", ntfs_field(filetime_2000), ns_2000},
      {"NTFS time 100 ns after 2000", ntfs_field(filetime_2000 + 1), ns_2000 + 100},
      {"extended timestamp of 1901", extended_time_field(INT32_MIN), first},
      {"extended timestamp 0, 1970", extended_time_field(0), first},
      {"extended timestamp of 2038", extended_time_field(INT32_MAX),
       int64_t{INT32_MAX} * 1000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandEntry e = hand_entry("T.TXT", "t");
    e.local_extra = e.central_extra = c.extra;
    MemoryInput in(hand_zip({e}));
    auto r = ZipReader::open(in);
    ASSERT_TRUE(r) << r.error();
    // Shows that the time was taken from the extra field even where it was moved to the nearest
    // end, and not from the DOS fields that hand_entry also fills in.
    EXPECT_NE(r->entries()[0].precision, TimePrecision::dos);
    EXPECT_EQ(r->entries()[0].utc_ns, c.utc_ns);
  }
}

// Copies every entry of `source` into a new zipfile, in reverse order so that each
// lands at another offset, with the zipfile's comment.
std::string copied(const std::string& source, uint64_t zip64_limit) {
  MemoryInput in(source);
  auto r = ZipReader::open(in);
  EXPECT_TRUE(r) << r.error();
  if (!r) return "";
  MemoryOutput out;
  ZipWriter w(out, zip64_limit);
  std::vector<EntryInfo> order = r->entries();
  // The test and the decrement are one expression because i is unsigned: it runs from size - 1
  // down to 0 and stops without wrapping.
  for (size_t i = order.size(); i-- > 0;) {
    auto central = r->central_record(i);
    EXPECT_TRUE(central);
    // The original central header must be in the entry before finish writes the directory, as that
    // is where fields EntryInfo does not carry can come from.
    order[i].central_record = central ? *central : "";
    EXPECT_TRUE(w.begin_copy(order[i]));
    auto c = r->copy_entry(i, [&](const void* d, size_t n) { return w.write_data(d, n); });
    EXPECT_TRUE(c) << c.error();
  }
  w.set_comment(r->comment());
  // The data was written backwards, but order still has the source's sequence, so the directory
  // lists the entries as before and callers can compare both zipfiles index by index.
  EXPECT_TRUE(w.finish(order));
  return out.bytes();
}

TEST(ZipWriter, CopiedEntriesStayByteForByte) {
  std::string unicode_path;  // Info-ZIP's Unicode path field
  // Tag 0x7075 with a length of 10: a version byte, 4 bytes of CRC and the 5 bytes of the UTF-8
  // name. Only the local header gets this field, so a copy that rebuilt one header from the other
  // would be noticed.
  put(unicode_path, 0x7075, 2);
  put(unicode_path, 10, 2);
  unicode_path += std::string("\x01\x12\x34\x56\x78", 5) + "\xC3\xA9t\xC3\xA9";
  HandEntry utf8 = hand_entry("\xC3\xA9t\xC3\xA9.txt", "summer", 0x0800);
  utf8.local_extra = extended_time_field(1700000000) + unicode_path;
  utf8.central_extra = extended_time_field(1700000000);
  utf8.comment = "an entry's comment";
  HandEntry dos_made = hand_entry("OLD.TXT", "made on DOS");
  // The high byte 0 means DOS and the low byte 20 means version 2.0; 0x21 is read-only plus
  // archive.
  dos_made.made_by = 0x0014;
  dos_made.external = 0x21;
  HandEntry described = hand_entry("STREAM.TXT", "written as a stream");
  described.descriptor = true;
  // Copied after descriptor was set, so bare differs from described in its name and the missing
  // signature: a descriptor of 12 bytes, not 16.
  HandEntry bare = described;
  bare.name = "BARE.TXT";
  bare.descriptor_signature = false;
  // With a limit of 100, entries that land beyond that offset need a ZIP64 field in the central
  // header; the last row goes the other way, from a limit of 50 to the normal one. The headers
  // then differ rightly, and just names, flags, data and the comment are compared.
  struct Case {
    const char* what;
    std::string source;
    uint64_t limit;
    bool same_records;  // else the ZIP64 fields of the offsets change
  } cases[] = {
      {"a UTF-8 name with extra fields and comments, one of DOS",
       hand_zip({utf8, dos_made}, "zipfile comment"), 0xFFFFFFFFu, true},
      {"data descriptors with and without their signature", hand_zip({described, bare, utf8}),
       0xFFFFFFFFu, true},
      {"offsets that come to need ZIP64 fields", hand_zip({utf8, described, dos_made}), 100, false},
      {"ZIP64 fields that the offsets no longer need", our_zip(50), 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string copy = copied(c.source, c.limit);
    MemoryInput a(c.source), b(copy);
    auto before = ZipReader::open(a), after = ZipReader::open(b);
    ASSERT_TRUE(before && after) << (after ? "" : after.error());
    ASSERT_EQ(after->entries().size(), before->entries().size());
    for (size_t i = 0; i < before->entries().size(); ++i) {
      const EntryInfo &x = before->entries()[i], &y = after->entries()[i];
      EXPECT_EQ(y.name, x.name);
      EXPECT_EQ(y.flags, x.flags);
      EXPECT_EQ(data_of(*after, i), data_of(*before, i));
    }
    EXPECT_EQ(after->comment(), before->comment());
    if (c.same_records) {
      // records_of blanks the offset in each central header, so the reversed layout does not count
      // as a difference while every other byte does.
      auto x = ziptest::records_of(c.source), y = ziptest::records_of(copy);
      ASSERT_EQ(y.size(), x.size());
      ASSERT_FALSE(x.empty());
      for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(y[i].central, x[i].central) << i;
        EXPECT_EQ(y[i].local, x[i].local) << i;
      }
    }
  }
}

// What a stored name reads as in code page 437, by its flag and the system that made
// it: Info-ZIP on Unix stores the system's UTF-8 with no flag; DOS and Windows tools
// store their code page.
TEST(ZipReader, ANameIsUtf8WhenFlaggedOrMadeOnUnixAndReadingAsIt) {
  // The high byte names the system: 3 Unix, 19 macOS, 0 DOS, 11 Windows NTFS. The low byte is the
  // version, 30 or 20.
  constexpr uint16_t unix_made = 0x031E, mac_made = 0x131E, dos_made = 0x0014, ntfs_made = 0x0B14;
  // For example C3 A9 is the UTF-8 form of a letter that code page 437 has at 0x82. With the flag,
  // or made on Unix, it reads as that one byte; made on DOS it stays two characters. A character
  // the code page lacks becomes "_", and bytes that are not valid UTF-8 stay as stored.
  struct Case {
    const char* what;
    std::string stored;
    uint16_t flags, made_by;
    std::string read;
  } cases[] = {
      {"UTF-8 made on Unix, no flag",
       "APP/\xC3\x9Cn\xC3\xAF"
       "code.txt",
       0, unix_made,
       "APP/\x9An\x8B"
       "code.txt"},
      {"UTF-8 made on macOS, no flag", "\xC3\xA9t\xC3\xA9.txt", 0, mac_made, "\x82t\x82.txt"},
      {"flagged UTF-8", "\xC3\xA9t\xC3\xA9.txt", 0x0800, dos_made, "\x82t\x82.txt"},
      {"UTF-8 outside the code page, made on Unix", "\xE6\x97\xA5.txt", 0, unix_made, "_.txt"},
      {"the same bytes made on DOS: code page 437", "\xC3\xA9t\xC3\xA9.txt", 0, dos_made,
       "\xC3\xA9t\xC3\xA9.txt"},
      {"made on Windows: its code page", "\xC3\xA9t\xC3\xA9.txt", 0, ntfs_made,
       "\xC3\xA9t\xC3\xA9.txt"},
      {"code page 437 made on Unix, no UTF-8", "\x82t\x82.txt", 0, unix_made, "\x82t\x82.txt"},
      {"a cut UTF-8 sequence made on Unix", "ab\xC3.txt", 0, unix_made, "ab\xC3.txt"},
      {"an overlong form made on Unix", "\xC0\xAF.txt", 0, unix_made, "\xC0\xAF.txt"},
      {"plain ASCII", "GAME/PLAY.EXE", 0, unix_made, "GAME/PLAY.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandEntry e = hand_entry(c.stored, "data", c.flags);
    e.made_by = c.made_by;
    // Unix systems keep the file mode in the upper 16 bits, here a regular file with rw-r--r--;
    // the others get the DOS archive bit.
    e.external = c.made_by == unix_made || c.made_by == mac_made ? 0x81A40000u : 0x20;
    std::string zip = hand_zip({e});
    MemoryInput in(zip);
    auto r = ZipReader::open(in);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->entries().size(), 1u);
    EXPECT_EQ(r->entries()[0].name, c.read);
  }
}

TEST(ZipReader, AForgedDataDescriptorIsNamed) {
  HandEntry e = hand_entry("STREAM.TXT", "written as a stream");
  e.descriptor = true;
  std::string zip = hand_zip({e});
  // The data is 19 bytes long and the descriptor's signature 4, so this is the first byte of its
  // CRC. The central header keeps the right CRC, so the two disagree.
  const size_t crc_at = zip.find("written as a stream") + 19 + 4;
  zip[crc_at] = static_cast<char>(zip[crc_at] ^ 1);
  MemoryInput in(zip);
  auto r = ZipReader::open(in);
  // Opening succeeds, as the descriptor stands after the data and is compared when the entry is
  // copied.
  ASSERT_TRUE(r) << r.error();
  auto c = r->copy_entry(0, [](const void*, size_t) { return true; });
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().find("data descriptor"), std::string::npos) << c.error();
}

}  // namespace
}  // namespace ziplib
