#include "attrib/attrib_arguments.h"

#include <gtest/gtest.h>

#include "platform/dos_types.h"

namespace attrib {
namespace {

TEST(AttribArguments, ChangesAndNames) {
  AttribArguments a = parse_attrib_arguments(" -a NAME.??");
  ASSERT_FALSE(a.error);
  EXPECT_EQ(a.clear, dos::attr::archive);
  EXPECT_EQ(a.set, 0);
  EXPECT_EQ(a.names, (std::vector<std::string>{"NAME.??"}));

  AttribArguments b = parse_attrib_arguments(" +R +h -S \\HV\\*.* /s");
  ASSERT_FALSE(b.error);
  EXPECT_EQ(b.set, dos::attr::read_only | dos::attr::hidden);
  EXPECT_EQ(b.clear, dos::attr::system);
  EXPECT_TRUE(b.subdirectories);

  AttribArguments last_wins = parse_attrib_arguments(" +a -a x");
  EXPECT_EQ(last_wins.set, 0);
  EXPECT_EQ(last_wins.clear, dos::attr::archive);
}

TEST(AttribArguments, Errors) {
  EXPECT_TRUE(parse_attrib_arguments(" +x NAME").error);
  EXPECT_TRUE(parse_attrib_arguments(" /q").error);
  EXPECT_TRUE(parse_attrib_arguments("").names.empty());
}

TEST(AttribArguments, ListingColumns) {
  EXPECT_EQ(attribute_columns(dos::attr::archive), "A          ");
  EXPECT_EQ(attribute_columns(dos::attr::archive | dos::attr::system | dos::attr::hidden |
                              dos::attr::read_only),
            "A  SHR     ");
  EXPECT_EQ(attribute_columns(dos::attr::read_only), "     R     ");
}

}  // namespace
}  // namespace attrib
