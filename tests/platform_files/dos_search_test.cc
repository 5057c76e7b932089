// The file search as programs use it: every entry at once, and which paths name a
// directory.
#include <gtest/gtest.h>

#include "fresh_machine_test.h"

namespace dos {
namespace {

class DosSearchTest : public FreshMachineTest {};

TEST_F(DosSearchTest, FindAllGivesEveryEntryOrTheFirstError) {
  ASSERT_EQ(make_directory("\\S"), Error::none);
  // Made out of alphabetical order, so a search that sorted its results would fail the cases
  // below.
  for (const char* name : {"\\S\\B.TXT", "\\S\\A.TXT", "\\S\\C.DAT"}) {
    auto h = create(name);
    ASSERT_TRUE(h);
    close(*h);
  }
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
    Error error;
  } cases[] = {
      {"\\S\\*.TXT", {"B.TXT", "A.TXT"}, Error::none},  // in the order they were made
      {"\\S\\*.*", {"B.TXT", "A.TXT", "C.DAT"}, Error::none},
      {"\\S\\*.ZIP", {}, Error::no_more_files},
      {"\\NONE\\*.*", {}, Error::path_not_found},
      {"Q:\\*.*", {}, Error::invalid_drive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The dos:: is needed: the fixture's own find_all hides this one, and it returns bare names,
    // losing the error.
    auto found = dos::find_all(c.pattern, 0);
    // Checked on success too, where error() must read Error::none.
    EXPECT_EQ(found.error(), c.error);
    std::vector<std::string> names;
    // A failed search yields an empty list here, which matches the empty names of the error cases.
    for (const auto& e : found.value_or({})) names.push_back(e.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(DosSearchTest, WhichPathsNameADirectory) {
  ASSERT_EQ(make_directory("\\S"), Error::none);
  auto h = create("\\S\\FILE.TXT");
  ASSERT_TRUE(h);
  close(*h);
  // "s", "" and "." count from the root, where the fixture's SetUp puts every drive. A pattern is
  // no directory, even though \S\*.* matches a file here.
  const std::pair<const char*, bool> cases[] = {
      {"\\S", true},     {"C:\\S", true},          {"s", true},       {"\\S\\", true},
      {"C:", true},      {"C:\\", true},           {"", true},        {".", true},
      {"\\S\\..", true}, {"\\S\\FILE.TXT", false}, {"\\NONE", false}, {"\\S\\*.*", false},
  };
  for (const auto& [path, directory] : cases) EXPECT_EQ(is_directory(path), directory) << path;
}

}  // namespace
}  // namespace dos
