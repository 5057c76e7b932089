#include "command/prompt_text.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(ExpandPrompt, DollarCodes) {
  PromptFacts f{"C:\\HV", 'C', "22:10:05.00", "Sun 12-20-2026", "HVDOS Version 5.00"};
  struct Case {
    const char* prompt;
    const char* shown;
  } cases[] = {
      {"$P$G", "C:\\HV>"},      {"$n$g", "C>"},     {"$t$_$d", "22:10:05.00\r\nSun 12-20-2026"},
      {"[$Q$B$L$$]", "[=|<$]"}, {"$X$P", "C:\\HV"}, {"plain$", "plain"},
      {"$e[1m", "\x1b[1m"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_prompt(c.prompt, f), c.shown) << c.prompt;
}

}  // namespace
}  // namespace shell
