// The ZIP writer and reader on memory: what one writes the other (and libzip's own
// checks, Info-ZIP's unzip where installed) reads back, bytes, names, times and all.
#include "ziplib/zip_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/dos.h"
#include "tests/toolkit/toolkit.h"
#include "ziplib/deflater.h"
#include "ziplib/zip_reader.h"

namespace ziplib {
namespace {

// The same seed gives the same bytes each time, so a test can build its expected items again
// instead of keeping them.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

// Every line ends in the length so far (0, then 47, and so on), so the text compresses well yet a
// piece lost or moved shows up. The resize cuts the last line to give exactly n bytes.
std::string text_bytes(size_t n) {
  std::string s;
  while (s.size() < n)
    s += "The quick brown fox jumps over the lazy dog " + std::to_string(s.size()) + "\r\n";
  s.resize(n);
  return s;
}

// The seconds are even because DOS times hold steps of two; an odd value would not read back as
// written.
const dos::DateTime stamp{2024, 5, 17, 13, 45, 30};

// The name is in code page 437 with "/" between folders, and one that ends in "/" is a folder.
// Attributes are DOS bits.
struct Item {
  std::string name;
  std::string data;
  uint8_t attributes;
};

// Writes the items, big ones through the chunked stream, small ones whole.
std::string write_zip(const std::vector<Item>& items, uint64_t zip64_limit = 0xFFFFFFFFu) {
  MemoryOutput out;
  ZipWriter w(out, zip64_limit);
  std::vector<EntryInfo> order;
  for (const Item& it : items) {
    EntryInfo e;
    e.name = it.name;
    e.attributes = it.attributes;
    e.dos_date = stamp.dos_date();
    e.dos_time = stamp.dos_time();
    e.size = it.data.size();
    // Of mixed_items just BIG.TXT, with 4.7 million bytes, goes this way. Its CRC and compressed
    // size are unknown until the stream ends, so begin_entry comes first, the data follows through
    // write_data, and finish_entry gets the completed values. Method and flags must be set before
    // begin_entry.
    if (it.data.size() > 100000) {
      e.method = method_deflated;
      e.flags = flag_maximum;
      EXPECT_TRUE(w.begin_entry(e));
      MemoryInput in(it.data);
      StreamResult r = deflate_stream(
          in, [&](const void* d, size_t n) { return w.write_data(d, n); }, 9, 4);
      EXPECT_TRUE(r.ok);
      e.crc = r.crc;
      e.compressed_size = r.compressed_size;
      EXPECT_TRUE(w.finish_entry(e));
    } else {
      // The compressor chooses the method, and data that does not shrink comes back stored. The
      // flag describes a deflate level, so it is set for deflated entries alone.
      Compressed c = compress_buffer(it.data.data(), it.data.size(), 12);
      e.method = c.method;
      e.flags = c.method == method_deflated ? flag_maximum : 0;
      e.crc = c.crc;
      EXPECT_TRUE(w.add(e, c.data.data(), c.data.size()));
    }
    order.push_back(e);
  }
  EXPECT_TRUE(w.finish(order));
  return out.bytes();
}

// Expects the entries in the same order as the items. The ASSERT on the count keeps the indexing
// below within both lists.
void expect_reads_back(const std::string& zip, const std::vector<Item>& items) {
  MemoryInput in(zip);
  auto r = ZipReader::open(in);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->entries().size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const EntryInfo& e = r->entries()[i];
    EXPECT_EQ(e.name, items[i].name);
    EXPECT_EQ(e.attributes, items[i].attributes) << e.name;
    EXPECT_EQ(e.dos_date, stamp.dos_date());
    EXPECT_EQ(e.dos_time, stamp.dos_time());
    std::string data;
    auto read = r->read_data(i, [&](const void* d, size_t n) {
      data.append(static_cast<const char*>(d), n);
      return true;
    });
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(data, items[i].data) << e.name;
  }
}

// Covers a text that shrinks, noise that does not, an empty file, a folder, a file large enough
// for the stream and a name outside ASCII. The attributes include read-only with archive (0x21),
// hidden (0x02), folder (0x10) and none.
std::vector<Item> mixed_items() {
  return {{"APP/TEXT.TXT", text_bytes(50000), 0x20},
          {"APP/RANDOM.DAT", random_bytes(3000, 1), 0x21},
          {"APP/EMPTY", "", 0x02},
          {"APP/SUB/", "", 0x10},
          {"APP/SUB/BIG.TXT", text_bytes(3'500'000) + random_bytes(1'200'000, 2), 0x20},
          {"APP/SUB/\x82T\x82.TXT", "cp437 name", 0x00}};
}

TEST(ZipWriter, RoundTrip) {
  expect_reads_back(write_zip(mixed_items()), mixed_items());
}

TEST(ZipWriter, Zip64RecordsWhereNeeded) {
  // A low limit puts every size, offset and the directory into ZIP64 fields.
  std::string zip = write_zip(mixed_items(), 1000);
  // This is the signature of the ZIP64 end record. It has to be present with the low limit and
  // absent with the normal one, so that small zipfiles stay readable by tools without ZIP64.
  EXPECT_NE(zip.find(std::string("PK\x06\x06", 4)), std::string::npos);
  expect_reads_back(zip, mixed_items());
  std::string plain = write_zip(mixed_items());
  EXPECT_EQ(plain.find(std::string("PK\x06\x06", 4)), std::string::npos);
}

TEST(ZipWriter, IncompressibleDataIsStored) {
  std::string data = random_bytes(50000, 3);
  Compressed c = compress_buffer(data.data(), data.size(), 12);
  EXPECT_EQ(c.method, method_stored);
  EXPECT_EQ(c.data, data);
  // Big incompressible files grow by a few bytes per megabyte at most.
  std::string big = random_bytes(3'000'000, 4);
  MemoryInput in(big);
  uint64_t out = 0;
  // The callback discards the data and returns true through the comma. Deflate can wrap noise in
  // stored blocks of up to 65535 bytes with about 5 bytes of header each: 46 blocks, some 230
  // bytes for 3,000,000, well below the 1000 allowed.
  StreamResult r = deflate_stream(
      in, [&](const void*, size_t n) { return out += n, true; }, 9, 3);
  ASSERT_TRUE(r.ok);
  EXPECT_LT(r.compressed_size, big.size() + 1000);
}

TEST(ZipWriter, FullDiskIsReported) {
  // The output takes 5000 bytes and the data alone has 8000, so the write cannot fit whatever the
  // headers need, and add has to pass the failure on.
  MemoryOutput out(5000);
  ZipWriter w(out);
  std::string data = random_bytes(8000, 5);
  EntryInfo e;
  e.name = "X";
  e.size = data.size();
  EXPECT_FALSE(w.add(e, data.data(), data.size()));
}

// A big file that could not be read to its end is abandoned; what follows it (here
// one small entry and the directory) is shorter, and the zipfile must still end at its
// end records, not at the abandoned bytes.
TEST(ZipWriter, AbandonedLastEntryLeavesNoTail) {
  MemoryOutput out;
  ZipWriter w(out);
  std::string data = random_bytes(300000, 6);
  EntryInfo big;
  big.name = "APP/BIG.DAT";
  big.size = data.size();
  ASSERT_TRUE(w.begin_entry(big));
  ASSERT_TRUE(w.write_data(data.data(), data.size()));
  // Must come after begin_entry and in place of finish_entry. The next entry then takes over the
  // room, and the 300000 bytes already written must not remain behind the shorter zipfile.
  w.abandon_entry();
  EntryInfo small;
  small.name = "APP/SMALL.TXT";
  small.size = 5;
  small.crc = crc32_of(0, "small", 5);
  ASSERT_TRUE(w.add(small, "small", 5));
  // The directory lists what is passed here, so the abandoned entry is left out. The size check
  // below fails if its bytes are still in the output.
  ASSERT_TRUE(w.finish({small}));
  EXPECT_LT(out.bytes().size(), 1000u);
  MemoryInput in(out.bytes());
  auto r = ZipReader::open(in);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->entries().size(), 1u);
  EXPECT_EQ(r->entries()[0].name, "APP/SMALL.TXT");
}

TEST(ZipReader, DamagedAndTruncatedZipfilesAreRefused) {
  std::string zip = write_zip(mixed_items());
  // Without a comment the end record is 22 bytes, so cutting 10 leaves its signature in place but
  // the record incomplete.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a zipfile", text_bytes(4000)},
      {"truncated", zip.substr(0, zip.size() / 2)},
      {"cut before the end record", zip.substr(0, zip.size() - 10)},
  };
  for (const Case& c : cases) {
    MemoryInput in(c.bytes);
    auto r = ZipReader::open(in);
    EXPECT_FALSE(r) << c.what;
    EXPECT_FALSE(r.error().empty()) << c.what;
  }
  // A flipped byte inside the data: the CRC check finds it.
  std::string bad = zip;
  // Local headers precede the directory, so find meets the first entry's own header. The name has
  // 12 bytes, which puts the flipped byte 28 bytes after its end.
  size_t at = bad.find("APP/TEXT.TXT") + 40;
  bad[at] = static_cast<char>(bad[at] ^ 0x55);
  MemoryInput in(bad);
  auto r = ZipReader::open(in);
  // Opening must still succeed: the headers are intact, and the data is checked when it is read.
  ASSERT_TRUE(r) << r.error();
  auto read = r->read_data(0, [](const void*, size_t) { return true; });
  EXPECT_FALSE(read);
  EXPECT_FALSE(read.error().empty());
}

TEST(ZipReader, RawCopyKeepsTheCompressedBytes) {
  std::string zip = write_zip(mixed_items());
  MemoryInput in(zip);
  auto r = ZipReader::open(in);
  ASSERT_TRUE(r) << r.error();
  MemoryOutput out;
  ZipWriter w(out);
  std::vector<EntryInfo> order;
  for (size_t i = 0; i < r->entries().size(); ++i) {
    // The entry comes from the reader with CRC, sizes and method already filled in, so begin_entry
    // and finish_entry need no new values and nothing is decompressed. Copying in the source's
    // order keeps every offset the same, which the comparison of whole files depends on.
    EntryInfo e = r->entries()[i];
    ASSERT_TRUE(w.begin_entry(e));
    ASSERT_TRUE(r->read_raw(i, [&](const void* d, size_t n) { return w.write_data(d, n); }));
    ASSERT_TRUE(w.finish_entry(e));
    order.push_back(e);
  }
  ASSERT_TRUE(w.finish(order));
  EXPECT_TRUE(out.bytes() == zip);  // the same writer, the same entries: the same file
  expect_reads_back(out.bytes(), mixed_items());
}

TEST(ZipWriter, InfoZipUnzipFindsItSound) {
  // Runs unzip once to see whether the shell finds it; any status but 0 skips the test instead of
  // failing it.
  if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "Info-ZIP unzip not installed";
  // The second limit forces ZIP64 fields, so both layouts are judged by an independent program.
  // The folder is made anew in each round, and unzip -t reports a bad CRC or header through its
  // exit status.
  for (uint64_t limit : {uint64_t{0xFFFFFFFFu}, uint64_t{1000}}) {
    const hvtest::TempFolder folder("zipwriter");
    const std::filesystem::path path = folder.path() / "t.zip";
    hvtest::spit(path, write_zip(mixed_items(), limit));
    std::string cmd = "unzip -tq '" + path.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "limit " << limit;
  }
}

}  // namespace
}  // namespace ziplib
