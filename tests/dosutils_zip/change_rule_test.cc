// Which is newer, a file or its entry: the rule PKZIP -u, -m and PKUNZIP share.
#include "ziplib/change_rule.h"

#include <gtest/gtest.h>

#include "platform/dos.h"
#include "ziplib/deflater.h"
#include "ziplib/zip_reader.h"

namespace ziplib {
namespace {

constexpr int64_t second = 1000000000;
constexpr int64_t base = int64_t{1716000000} * second + 123456700;  // on a 100 ns step

EntryInfo entry(TimePrecision precision, uint64_t size, uint32_t crc) {
  EntryInfo e;
  e.precision = precision;
  e.utc_ns = precision == TimePrecision::seconds ? base / second * second : base;
  e.dos_date = dos::DateTime{2024, 5, 18, 2, 40, 0}.dos_date();
  e.dos_time = dos::DateTime{2024, 5, 18, 2, 40, 0}.dos_time();
  e.size = size;
  e.crc = crc;
  return e;
}

TEST(ChangeRule, TimesAtTheEntrysPrecisionThenSizeThenContent) {
  const uint32_t stored_crc = 0x1234, other_crc = 0x9999;
  struct Case {
    const char* what;
    TimePrecision precision;
    int64_t file_offset_ns;  // the file's time after the entry's
    int dos_seconds;         // the file's DOS time after the entry's (0, 2 or -2)
    uint64_t file_size;
    uint32_t file_crc;
    Newer expected;
    bool crc_read;
  } cases[] = {
      {"exact: same time, same size", TimePrecision::exact, 0, 0, 10, stored_crc, Newer::neither,
       false},
      {"exact: 1 us later, same second", TimePrecision::exact, 1000, 0, 10, stored_crc, Newer::file,
       false},
      {"exact: 1 us earlier", TimePrecision::exact, -1000, 0, 10, stored_crc, Newer::entry, false},
      {"exact: same time, other size", TimePrecision::exact, 0, 0, 11, stored_crc, Newer::file,
       false},
      {"exact: 50 ns later is the same step", TimePrecision::exact, 50, 0, 10, other_crc,
       Newer::neither, false},
      {"exact: an hour later, same DOS time", TimePrecision::exact, 3600 * second, 0, 10,
       stored_crc, Newer::file, false},
      {"exact: an hour earlier, later DOS time", TimePrecision::exact, -3600 * second, 2, 10,
       stored_crc, Newer::entry, false},
      {"seconds: same second, other content", TimePrecision::seconds, 400000000, 0, 10, other_crc,
       Newer::file, true},
      {"seconds: same second, same content", TimePrecision::seconds, 400000000, 0, 10, stored_crc,
       Newer::neither, true},
      {"seconds: next second", TimePrecision::seconds, second, 0, 10, stored_crc, Newer::file,
       false},
      {"dos: same two seconds, same content", TimePrecision::dos, 0, 0, 10, stored_crc,
       Newer::neither, true},
      {"dos: same two seconds, other content", TimePrecision::dos, 0, 0, 10, other_crc, Newer::file,
       true},
      {"dos: same two seconds, other size", TimePrecision::dos, 0, 0, 12, stored_crc, Newer::file,
       false},
      {"dos: later DOS time", TimePrecision::dos, 0, 2, 10, stored_crc, Newer::file, false},
      {"dos: earlier DOS time", TimePrecision::dos, 0, -2, 10, stored_crc, Newer::entry, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EntryInfo e = entry(c.precision, 10, stored_crc);
    FileFacts f;
    f.utc_ns = e.utc_ns + c.file_offset_ns;
    f.dos_date = e.dos_date;
    f.dos_time = static_cast<uint16_t>(e.dos_time + c.dos_seconds / 2);
    f.size = c.file_size;
    bool read = false;
    Newer got = which_is_newer(e, f, [&] {
      read = true;
      return std::optional<uint32_t>(c.file_crc);
    });
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(read, c.crc_read);
  }
}

TEST(ChangeRule, AFileThatCannotBeReadCountsAsChanged) {
  EntryInfo e = entry(TimePrecision::dos, 10, 1);
  FileFacts f{e.utc_ns, e.dos_date, e.dos_time, 10};
  EXPECT_EQ(which_is_newer(e, f, [] { return std::optional<uint32_t>(); }), Newer::file);
}

// The exact time goes into the NTFS field (100 ns) and the extended timestamp field
// (seconds); each is read back, and the NTFS one wins.
TEST(ChangeRule, ExactTimesSurviveTheZipfile) {
  for (int64_t t :
       {base, base + 999999900, int64_t{4102444800} * second + 700,  // 2100: no 32-bit seconds
        int64_t{315532800} * second}) {
    SCOPED_TRACE(t);
    MemoryOutput out;
    ZipWriter w(out);
    EntryInfo e;
    e.name = "F.TXT";
    e.precision = TimePrecision::exact;
    e.utc_ns = t;
    std::string data = "data";
    e.size = data.size();
    e.crc = crc32_of(0, data.data(), data.size());
    ASSERT_TRUE(w.add(e, data.data(), data.size()));
    ASSERT_TRUE(w.finish({e}));
    MemoryInput in(out.bytes());
    auto r = ZipReader::open(in);
    ASSERT_TRUE(r) << r.error();
    const EntryInfo& back = r->entries().at(0);
    EXPECT_EQ(back.precision, TimePrecision::exact);
    EXPECT_EQ(back.utc_ns, t / 100 * 100);
    std::string got;
    ASSERT_TRUE(r->read_data(0, [&](const void* d, size_t n) {
      return got.append(static_cast<const char*>(d), n), true;
    }));
    EXPECT_EQ(got, data);
  }
}

}  // namespace
}  // namespace ziplib
