#include "ziplib/listing.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ziplib {
namespace {

std::vector<std::string> lines_with_percent(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.find('%') != std::string::npos) out.push_back(line);
  return out;
}

std::vector<EntryInfo> sample() {
  EntryInfo a;
  a.name = "GAME/PLAY.EXE";
  a.size = 1000;
  a.compressed_size = 250;
  a.method = method_deflated;
  a.flags = flag_maximum;
  EntryInfo b;
  b.name = "GAME/SUB/";
  b.attributes = 0x10;
  EntryInfo c;
  c.name = "GAME/RANDOM.DAT";
  c.size = 500;
  c.compressed_size = 500;
  return {a, b, c};
}

TEST(Listing, OnePercentLinePerEntryAndTheTotals) {
  for (bool brief : {true, false}) {
    SCOPED_TRACE(brief ? "brief" : "full");
    ViewOptions v;
    v.brief = brief;
    std::string text = listing_text("C:\\HV\\GAME.ZIP", sample(), v);
    auto lines = lines_with_percent(text);
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_NE(lines[0].find("75%"), std::string::npos);
    EXPECT_NE(lines[0].find("GAME/PLAY.EXE"), std::string::npos);
    EXPECT_NE(lines[1].find("0%"), std::string::npos);
    EXPECT_NE(lines[2].find("GAME/RANDOM.DAT"), std::string::npos);
    EXPECT_NE(lines[3].find("1500"), std::string::npos);  // the totals
    EXPECT_NE(lines[3].find("50%"), std::string::npos);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);  // CR LF line ends
  }
}

TEST(Listing, EmptyZipfileHasTotalsOnly) {
  auto lines = lines_with_percent(listing_text("X.ZIP", {}, ViewOptions{}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("0%"), std::string::npos);
}

TEST(Listing, SortedBySizeAndReversed) {
  ViewOptions v;
  v.brief = true;
  v.sort = 's';
  auto lines = lines_with_percent(listing_text("X.ZIP", sample(), v));
  EXPECT_NE(lines[0].find("GAME/SUB/"), std::string::npos);
  EXPECT_NE(lines[2].find("GAME/PLAY.EXE"), std::string::npos);
  v.reverse = true;
  lines = lines_with_percent(listing_text("X.ZIP", sample(), v));
  EXPECT_NE(lines[0].find("GAME/PLAY.EXE"), std::string::npos);
}

TEST(Listing, Ratio) {
  EXPECT_EQ(compression_ratio(0, 0), 0);
  EXPECT_EQ(compression_ratio(100, 100), 0);
  EXPECT_EQ(compression_ratio(100, 120), -20);  // it grew
  EXPECT_EQ(compression_ratio(1, 100), -9900);
  EXPECT_EQ(compression_ratio(100, 1), 99);
  EXPECT_EQ(compression_ratio(5000000000ull, 2500000000ull), 50);
}

TEST(Listing, MethodColumn) {
  struct Case {
    uint16_t method, flags;
    const char* column;
  } cases[] = {
      {0, 0, "Stored"},       {8, 0x0000, "DeflatN"}, {8, 0x0002, "DeflatX"},
      {8, 0x0004, "DeflatF"}, {8, 0x0006, "DeflatS"}, {8, 0x0808, "DeflatN"},
      {8, 0x000B, "DeflatX"}, {1, 0, "Shrunk"},       {2, 0, "Reduce1"},
      {5, 0, "Reduce4"},      {6, 0x0006, "Implode"}, {9, 0, "DeflatE"},
      {12, 0, "BZip2"},       {14, 0, "LZMA"},        {99, 0, "AES"},
      {77, 0, "Unk:077"},     {1234, 0, "Unk:1234"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(method_name(c.method, c.flags), c.column) << c.method << " " << c.flags;
}

TEST(Listing, AnEntryThatGrewShowsItsRatioBelowZero) {
  EntryInfo grown;
  grown.name = "RANDOM.DAT";
  grown.size = 1000;
  grown.compressed_size = 1050;
  grown.method = method_deflated;
  auto lines = lines_with_percent(listing_text("X.ZIP", {grown}, ViewOptions{}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("DeflatN     1050    -5%"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("   -5%"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace ziplib
