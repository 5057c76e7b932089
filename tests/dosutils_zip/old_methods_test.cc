// The methods libzip does not read: our decoders on streams of every kind that our test
// encoders, 7-Zip and PKZIP itself made, each zipfile also read by Info-ZIP's unzip, byte
// for byte; and damaged streams, each refused with its named error.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "tests/dosutils_zip/old_method_encoders.h"
#include "tests/toolkit/toolkit.h"
#include "ziplib/byte_stream.h"
#include "ziplib/explode.h"
#include "ziplib/inflate64.h"
#include "ziplib/unreduce.h"
#include "ziplib/unshrink.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using hvtest::slurp;
using ziplib::DecodeError;
using ziplib::EntryInfo;

// Text of many words, so that strings repeat near and far as in a program's notes.
std::string text(size_t n, unsigned seed) {
  static const char* words[] = {"the ",  "file ",   "of ",     "DOS ",   "program ", "menu ",
                                "runs ", "memory ", "config ", "disk ",  "\r\n",     "zip ",
                                "a ",    "sound ",  "card ",   "setup ", "\x90",     "1989 "};
  std::mt19937 g(seed);
  std::string s;
  while (s.size() < n) {
    s += words[g() % (sizeof words / sizeof *words)];
    if (g() % 7 == 0) s += std::to_string(g() % 1000);
  }
  s.resize(n);
  return s;
}

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

uint32_t crc_of(const std::string& s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// A zipfile of one entry whose data is already compressed by `method`.
std::string zipfile_of(const std::string& name, uint16_t method, uint16_t flags,
                       const std::string& data, const std::string& packed) {
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  EntryInfo e;
  e.name = name;
  e.method = method;
  e.flags = flags;
  e.crc = crc_of(data);
  e.size = data.size();
  EXPECT_TRUE(w.add(e, packed.data(), packed.size()));
  EXPECT_TRUE(w.finish({e}));
  return out.bytes();
}

// Each entry's data as our reader gives it, or its error.
std::vector<std::string> read_all(const std::string& zip, std::string& error) {
  std::vector<std::string> all;
  ziplib::MemoryInput in(zip);
  auto r = ziplib::ZipReader::open(in);
  if (!r) {
    error = r.error();
    return all;
  }
  for (size_t i = 0; i < r->entries().size(); ++i) {
    std::string d;
    auto got = r->read_data(
        i, [&](const void* b, size_t n) { return d.append(static_cast<const char*>(b), n), true; });
    if (!got) error = r->entries()[i].name + ": " + got.error();
    all.push_back(d);
  }
  return all;
}

bool have(const char* probe) {
  return std::system(probe) == 0;
}

// A file in a folder of its own, gone with the test.
class Scratch {
 public:
  fs::path put(const std::string& name, const std::string& bytes) const {
    hvtest::spit(path(name), bytes);
    return path(name);
  }
  fs::path path(const std::string& name) const { return folder_.path() / name; }

 private:
  hvtest::TempFolder folder_{"oldmethods"};
};

// What Info-ZIP's unzip extracts of a zipfile's one entry (unzip -p), and whether it
// found the entry sound.
bool unzip_extracts(const fs::path& zip, const fs::path& out, std::string& data) {
  int rc =
      std::system(("unzip -p '" + zip.string() + "' > '" + out.string() + "' 2>/dev/null").c_str());
  data = slurp(out);
  return rc == 0;
}

struct MethodCase {
  const char* label;
  uint16_t method;
  uint16_t flags;
  std::string data;
  std::function<std::string(const std::string&)> encode;
};

std::vector<MethodCase> method_cases() {
  using namespace testenc;
  std::vector<MethodCase> cases;
  auto shrink_case = [&](const char* label, std::string data, ShrinkOptions o) {
    cases.push_back(
        {label, 1, 0, std::move(data), [o](const std::string& d) { return shrink(d, o); }});
  };
  // Width growth from 9 to 11 bits; the table filled (13 bits) and its leaves cleared
  // again and again; clears well before the table is full; data that repeats nothing.
  shrink_case("ShrinkGrowsItsWidth", text(6000, 1), {});
  shrink_case("ShrinkClearsAFullTable", text(400000, 2), {});
  shrink_case("ShrinkClearsAtAnyTime", text(60000, 3), {.clear_every = 700});
  shrink_case("ShrinkRandomBytes", random_bytes(30000, 4), {});
  shrink_case("ShrinkOneByte", "x", {});
  shrink_case("ShrinkOneLongRun", std::string(50000, 'A'), {});
  auto reduce_case = [&](const char* label, std::string data, ReduceOptions o) {
    cases.push_back({label, static_cast<uint16_t>(1 + o.factor), 0, std::move(data),
                     [o](const std::string& d) { return reduce(d, o); }});
  };
  reduce_case("ReduceFactor1", text(30000, 5), {.factor = 1});
  reduce_case("ReduceFactor2", text(30000, 6), {.factor = 2});
  reduce_case("ReduceFactor3", text(30000, 7), {.factor = 3});
  reduce_case("ReduceFactor4", text(30000, 8), {.factor = 4});
  reduce_case("ReduceSetsOfOne", text(20000, 9), {.factor = 2, .largest_set = 1});
  reduce_case("ReduceSetsOfThree", text(20000, 10), {.factor = 3, .largest_set = 3});
  reduce_case("ReduceLongRunsAndDle", std::string(3000, '\x90') + std::string(9000, 'z'),
              {.factor = 4});
  reduce_case("ReduceMatchesIntoTheZerosBeforeTheStart", std::string(700, '\0') + text(5000, 11),
              {.factor = 4, .zeros_before = true});
  reduce_case("ReduceRandomBytes", random_bytes(8000, 12), {.factor = 1});
  auto implode_case = [&](const char* label, std::string data, ImplodeOptions o) {
    cases.push_back({label, 6, implode_flags(o), std::move(data),
                     [o](const std::string& d) { return implode(d, o); }});
  };
  // Matches more than 4 KB back need the 8 KB window: a block repeated 6,000 bytes on.
  const std::string far = random_bytes(6000, 13);
  implode_case("Implode4kTwoTrees", text(40000, 14), {});
  implode_case("Implode4kThreeTrees", text(40000, 15), {.literal_tree = true});
  implode_case("Implode8kTwoTrees", far + far + text(9000, 16), {.large_window = true});
  implode_case("Implode8kThreeTrees", far + text(3000, 17) + far,
               {.large_window = true, .literal_tree = true});
  implode_case("ImplodeLongMatchesWithTheExtraByte", std::string(70000, '\x01'),
               {.literal_tree = true});
  implode_case("ImplodeMatchesIntoTheZerosBeforeTheStart", std::string(900, '\0') + text(4000, 18),
               {.zeros_before = true});
  implode_case("ImplodeRandomBytes", random_bytes(10000, 19), {.literal_tree = true});
  // Deflate64's own codes: distances past 32 KB (codes 30 and 31), and lengths up to
  // 65,538 through code 285's 16 extra bits, the longest among them.
  {
    const std::string head = random_bytes(61000, 20);
    std::vector<Token> tokens;
    for (char c : head) tokens.push_back({static_cast<uint8_t>(c), 0});
    tokens.push_back({200, 40000});      // code 30
    tokens.push_back({258, 60000});      // code 31
    tokens.push_back({50000, 1});        // code 285
    tokens.push_back({3, 65536, true});  // the farthest, through code 285
    tokens.push_back({65538, 61200});    // the longest
    tokens.push_back({'!', 0});
    std::string data = head;
    for (size_t k = 61000; k < tokens.size(); ++k) {
      const Token& t = tokens[k];
      if (t.distance == 0) {
        data += static_cast<char>(t.length);
        continue;
      }
      for (uint32_t n = 0; n < t.length; ++n) data += data[data.size() - t.distance];
    }
    cases.push_back({"Deflate64FarAndLong", 9, 0, data,
                     [tokens](const std::string&) { return deflate64_fixed(tokens); }});
  }
  return cases;
}

class Methods : public testing::TestWithParam<MethodCase> {};

TEST_P(Methods, OursAndInfoZipReadTheSameBytes) {
  const MethodCase& c = GetParam();
  const std::string packed = c.encode(c.data);
  const std::string zip = zipfile_of("FILE.DAT", c.method, c.flags, c.data, packed);
  std::string error;
  std::vector<std::string> got = read_all(zip, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0] == c.data) << "our decoder differs: " << got[0].size() << " bytes of "
                                << c.data.size();
  // Neither Info-ZIP's unzip as Debian builds it (without the unreducing method) nor
  // 7-Zip reads Reduce: there our decoder answers to the data alone.
  if (c.method >= 2 && c.method <= 5) return;
  if (!have("unzip -v >/dev/null 2>&1")) GTEST_SKIP() << "Info-ZIP unzip not installed";
  Scratch s;
  std::string theirs;
  EXPECT_TRUE(unzip_extracts(s.put("t.zip", zip), s.path("out"), theirs));
  EXPECT_TRUE(theirs == got[0]) << "unzip gives " << theirs.size() << " bytes, we "
                                << got[0].size();
}

INSTANTIATE_TEST_SUITE_P(Cases, Methods, testing::ValuesIn(method_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Zipfiles that other programs wrote: 7-Zip's Deflate64 of text and of a block repeated
// 40 KB on, and the imploded and Deflate64 zipfiles of Debian's clamav-testfiles
// (PKZIP's own Implode among them), each read by us as Info-ZIP's unzip reads it.
TEST(OtherEncoders, OursReadsWhatInfoZipReads) {
  if (!have("unzip -v >/dev/null 2>&1")) GTEST_SKIP() << "Info-ZIP unzip not installed";
  Scratch s;
  std::vector<fs::path> zips;
  if (have("7z i >/dev/null 2>&1")) {
    const std::string block = random_bytes(40000, 21);
    // Random bytes at the end make the stored data larger than one piece the reader takes.
    s.put("notes.txt",
          text(300000, 22) + block + text(1000, 23) + block + random_bytes(300000, 24));
    ASSERT_EQ(std::system(("cd '" + s.path("").string() +
                           "' && 7z a -tzip -mm=Deflate64 d64.zip notes.txt >/dev/null")
                              .c_str()),
              0);
    zips.push_back(s.path("d64.zip"));
  }
  for (const char* name : {"clam.impl.zip", "clam.d64.zip"}) {
    fs::path p = fs::path("/usr/share/clamav-testfiles") / name;
    if (fs::exists(p)) zips.push_back(p);
  }
  if (zips.empty()) GTEST_SKIP() << "neither 7z nor clamav-testfiles installed";
  for (const fs::path& zip : zips) {
    SCOPED_TRACE(zip.string());
    std::string error, theirs;
    std::vector<std::string> ours = read_all(slurp(zip), error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(ours.size(), 1u);
    ASSERT_TRUE(unzip_extracts(zip, s.path("out"), theirs));
    EXPECT_FALSE(theirs.empty());
    EXPECT_TRUE(ours[0] == theirs) << ours[0].size() << " bytes, unzip " << theirs.size();
  }
}

}  // namespace

namespace {

// ------------------------------------------------------------------ damaged streams

using Decoder =
    std::function<DecodeError(std::span<const uint8_t>, uint64_t, const ziplib::ByteSink&)>;

struct Stream {
  const char* label;
  Decoder decode;
  std::string data;    // what the stream holds
  std::string packed;  // the stream
};

std::span<const uint8_t> span_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

const Decoder unshrink_all = [](auto in, uint64_t n, const auto& sink) {
  return ziplib::unshrink(in, n, sink);
};
const Decoder inflate64_all = [](auto in, uint64_t n, const auto& sink) {
  return ziplib::inflate64(in, n, sink);
};

// A sound stream of each method, of text that compresses well.
std::vector<Stream> sound_streams() {
  using namespace testenc;
  const std::string data = text(3000, 30);
  std::vector<Stream> all = {
      {"Shrink", unshrink_all, data, shrink(data, {.clear_every = 200})},
      {"Reduce",
       [](auto in, uint64_t n, const auto& sink) { return ziplib::unreduce(in, 3, n, sink); }, data,
       reduce(data, {.factor = 3})},
      {"Implode",
       [](auto in, uint64_t n, const auto& sink) { return ziplib::explode(in, 6, n, sink); }, data,
       implode(data, {.large_window = true, .literal_tree = true})},
  };
  std::vector<Token> tokens;
  for (char c : data.substr(0, 500)) tokens.push_back({static_cast<uint8_t>(c), 0});
  tokens.push_back({2500, 500, true});
  std::string d64 = data.substr(0, 500);
  for (int k = 0; k < 2500; ++k) d64 += d64[d64.size() - 500];
  all.push_back({"Deflate64", inflate64_all, d64, deflate64_fixed(tokens)});
  return all;
}

// Decodes, keeping what the sink was given.
DecodeError run(const Decoder& decode, const std::string& packed, uint64_t size, std::string& out) {
  out.clear();
  return decode(span_of(packed), size, [&](const void* d, size_t n) {
    return out.append(static_cast<const char*>(d), n), true;
  });
}

TEST(DamagedStreams, SoundOnesDecodeAndEveryCutIsTruncated) {
  for (const Stream& s : sound_streams()) {
    SCOPED_TRACE(s.label);
    std::string out;
    ASSERT_EQ(run(s.decode, s.packed, s.data.size(), out), DecodeError::none);
    ASSERT_TRUE(out == s.data);
    for (size_t cut = 0; cut < s.packed.size(); ++cut) {
      DecodeError e = run(s.decode, s.packed.substr(0, cut), s.data.size(), out);
      ASSERT_EQ(e, DecodeError::truncated) << "cut at " << cut << " of " << s.packed.size();
      ASSERT_LT(out.size(), s.data.size());
    }
  }
}

// The same streams given to the decoders in pieces, as the zip reader gives them: any
// piece size decodes the same, and a cut is still named.
TEST(DamagedStreams, PiecesDecodeAsTheWhole) {
  using Piecewise =
      std::function<DecodeError(ziplib::BitReader&, uint64_t, const ziplib::ByteSink&)>;
  const Piecewise decoders[] = {
      [](auto& in, uint64_t n, const auto& sink) { return ziplib::unshrink(in, n, sink); },
      [](auto& in, uint64_t n, const auto& sink) { return ziplib::unreduce(in, 3, n, sink); },
      [](auto& in, uint64_t n, const auto& sink) { return ziplib::explode(in, 6, n, sink); },
      [](auto& in, uint64_t n, const auto& sink) { return ziplib::inflate64(in, n, sink); },
  };
  const std::vector<Stream> streams = sound_streams();
  for (size_t k = 0; k < streams.size(); ++k) {
    const Stream& s = streams[k];
    for (size_t piece : {1, 7, 4096}) {
      for (bool cut : {false, true}) {
        SCOPED_TRACE(std::string(s.label) + " in pieces of " + std::to_string(piece) +
                     (cut ? ", cut" : ""));
        const std::string packed = cut ? s.packed.substr(0, s.packed.size() - 1) : s.packed;
        size_t at = 0;
        ziplib::BitReader bits([&]() -> std::span<const uint8_t> {
          size_t n = std::min(piece, packed.size() - at);
          at += n;
          return span_of(packed).subspan(at - n, n);
        });
        std::string out;
        DecodeError e = decoders[k](bits, s.data.size(), [&](const void* d, size_t n) {
          return out.append(static_cast<const char*>(d), n), true;
        });
        EXPECT_EQ(e, cut ? DecodeError::truncated : DecodeError::none);
        if (!cut) {
          EXPECT_TRUE(out == s.data);
        }
      }
    }
  }
}

// Bytes changed at random: whatever comes out, no more than the entry's size is given
// on, and a stream that decodes whole yet differs is caught by the CRC, not here.
TEST(DamagedStreams, ChangedBytesNeverOverrunTheSize) {
  std::mt19937 g(31);
  for (const Stream& s : sound_streams()) {
    SCOPED_TRACE(s.label);
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
      std::string bad = s.packed;
      for (int k = 0; k < 1 + round % 4; ++k)
        bad[g() % bad.size()] ^= static_cast<char>(1 + g() % 255);
      std::string out;
      DecodeError e = run(s.decode, bad, s.data.size(), out);
      ASSERT_LE(out.size(), s.data.size());
      if (e != DecodeError::none) {
        ++refused;
        EXPECT_NE(ziplib::decode_message(e), "");
      } else {
        EXPECT_EQ(out.size(), s.data.size());
      }
    }
    EXPECT_GT(refused, 0);
  }
}

std::string bits_of(const std::function<void(testenc::BitWriter&)>& write) {
  testenc::BitWriter w;
  write(w);
  return w.bytes();
}

struct Damage {
  const char* label;
  Decoder decode;
  std::string packed;
  uint64_t size;
  DecodeError expected;
};

Decoder reduce_by(int factor) {
  return [factor](auto in, uint64_t n, const auto& sink) {
    return ziplib::unreduce(in, factor, n, sink);
  };
}
Decoder implode_with(uint16_t flags) {
  return [flags](auto in, uint64_t n, const auto& sink) {
    return ziplib::explode(in, flags, n, sink);
  };
}

// The follower sets of Reduce, all empty but those given (byte -> its set).
void follower_sets(testenc::BitWriter& w, const std::map<int, std::string>& sets) {
  for (int j = 255; j >= 0; --j) {
    auto it = sets.find(j);
    w.put(it == sets.end() ? 0 : static_cast<uint32_t>(it->second.size()), 6);
    if (it != sets.end())
      for (char c : it->second) w.put(static_cast<uint8_t>(c), 8);
  }
}

// An Implode tree of `symbols` codes all of one `length` (16 to a byte).
void flat_tree(testenc::BitWriter& w, int symbols, int length) {
  w.put(static_cast<uint32_t>(symbols / 16 - 1), 8);
  for (int k = 0; k < symbols / 16; ++k) w.put(static_cast<uint32_t>(15 << 4 | (length - 1)), 8);
}

std::vector<Damage> damages() {
  using testenc::BitWriter;
  return {
      {"ShrinkFirstCodeNotALiteral", unshrink_all, bits_of([](BitWriter& w) { w.put(300, 9); }), 10,
       DecodeError::bad_code},
      {"ShrinkCodeNotYetMade", unshrink_all,
       bits_of([](BitWriter& w) { w.put('a', 9), w.put(400, 9); }), 10, DecodeError::bad_code},
      {"ShrinkUnknownControl", unshrink_all,
       bits_of([](BitWriter& w) { w.put('a', 9), w.put(256, 9), w.put(5, 9); }), 10,
       DecodeError::bad_control},
      {"ShrinkWiderThan13Bits", unshrink_all, bits_of([](BitWriter& w) {
         for (int width = 9; width <= 13; ++width) w.put(256, width), w.put(1, width);
       }),
       10, DecodeError::bad_control},
      {"ReduceFollowerSetOver32", reduce_by(1), bits_of([](BitWriter& w) { w.put(40, 6); }), 10,
       DecodeError::bad_tables},
      {"ReduceIndexPastTheSet", reduce_by(2), bits_of([](BitWriter& w) {
         follower_sets(w, {{0, "abc"}});
         w.put(0, 1), w.put(3, 2);
       }),
       10, DecodeError::bad_code},
      {"ReduceNoSuchFactor", reduce_by(5), std::string(300, '\0'), 10, DecodeError::bad_tables},
      {"ImplodeTreeOfTooFewCodes", implode_with(0),
       bits_of([](BitWriter& w) { w.put(0, 8), w.put(15 << 4 | 3, 8); }), 10,
       DecodeError::bad_tables},
      {"ImplodeTreeOfTooManyShortCodes", implode_with(0),
       bits_of([](BitWriter& w) { flat_tree(w, 64, 1); }), 10, DecodeError::bad_tables},
      {"ImplodePathTheTreeLacks", implode_with(0), bits_of([](BitWriter& w) {
         flat_tree(w, 64, 6);   // lengths: complete
         flat_tree(w, 64, 16);  // distances: 64 codes of 16 bits, most paths missing
         w.put(0, 1), w.put(0, 6), w.put(0xFFFF, 16);
       }),
       10, DecodeError::bad_code},
      {"Deflate64ReservedBlockType", inflate64_all,
       bits_of([](BitWriter& w) { w.put(1, 1), w.put(3, 2); }), 10, DecodeError::bad_block},
      {"Deflate64StoredLengthCheck", inflate64_all, bits_of([](BitWriter& w) {
         w.put(1, 1), w.put(0, 2), w.put(0, 5), w.put(4, 16), w.put(4, 16), w.put(0, 32);
       }),
       4, DecodeError::bad_block},
      {"Deflate64TooManyLiteralCodes", inflate64_all,
       bits_of([](BitWriter& w) { w.put(1, 1), w.put(2, 2), w.put(30, 5), w.put(0, 9); }), 10,
       DecodeError::bad_tables},
      {"Deflate64MatchBeforeTheStart", inflate64_all, testenc::deflate64_fixed({{'a', 0}, {10, 5}}),
       11, DecodeError::bad_distance},
      {"Deflate64MoreThanTheSize", inflate64_all, testenc::deflate64_fixed({{'a', 0}, {10, 1}}), 10,
       DecodeError::too_long},
      {"Deflate64LessThanTheSize", inflate64_all, testenc::deflate64_fixed({{'a', 0}, {10, 1}}), 12,
       DecodeError::truncated},
  };
}

class Damaged : public testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsRefusedWithItsError) {
  const Damage& d = GetParam();
  std::string out;
  EXPECT_EQ(run(d.decode, d.packed, d.size, out), d.expected)
      << ziplib::decode_message(run(d.decode, d.packed, d.size, out));
  EXPECT_LE(out.size(), d.size);
}

INSTANTIATE_TEST_SUITE_P(Cases, Damaged, testing::ValuesIn(damages()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DamagedStreams, ASinkThatTakesNoMoreStopsTheDecoding) {
  for (const Stream& s : sound_streams()) {
    SCOPED_TRACE(s.label);
    int calls = 0;
    DecodeError e = s.decode(span_of(s.packed), s.data.size(), [&](const void*, size_t) {
      ++calls;
      return false;
    });
    EXPECT_EQ(e, DecodeError::sink_refused);
    EXPECT_EQ(calls, 1);
  }
}

}  // namespace
