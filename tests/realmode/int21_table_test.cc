// The INT 21h functions the core answers, as its tables hold them, are the ones the
// manual lists, no more and no fewer; each AH is answered by one group only.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "realmode/machine.h"

namespace {

// The AH values named in the manual's INT 21h paragraph ("01h–0Ch", "39h"), leaving
// out what is no AH there: an interrupt ("INT 24h") and a register's value ("AL = FFh").
std::set<int> functions_in_manual() {
  std::ifstream in(MANUAL_FILE);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  size_t start = text.find("\n- INT 21h:");
  EXPECT_NE(start, std::string::npos) << "no INT 21h paragraph in " << MANUAL_FILE;
  size_t end = text.find("\n- ", start + 1);
  std::string paragraph = text.substr(start, end - start);
  paragraph = std::regex_replace(paragraph, std::regex("INT\\s+[0-9A-F]{2}h"), "");
  paragraph = std::regex_replace(paragraph, std::regex("AL\\s*=\\s*[0-9A-F]{2}h"), "");
  std::set<int> named;
  const std::regex number("([0-9A-F]{2})h(\xE2\x80\x93([0-9A-F]{2})h)?");
  for (std::sregex_iterator it(paragraph.begin(), paragraph.end(), number), last; it != last;
       ++it) {
    int from = std::stoi((*it)[1].str(), nullptr, 16);
    int to = (*it)[3].matched ? std::stoi((*it)[3].str(), nullptr, 16) : from;
    for (int ah = from; ah <= to; ++ah) named.insert(ah);
  }
  return named;
}

TEST(Int21Table, AnswersWhatTheManualListsAndEachFunctionOnce) {
  std::set<int> answered;
  for (const auto* group : {&realmode::dos_console_calls(), &realmode::dos_file_calls(),
                            &realmode::dos_fcb_calls(), &realmode::dos_process_calls()}) {
    for (const realmode::Int21Function& f : *group) {
      EXPECT_TRUE(answered.insert(f.ah).second) << "AH " << std::hex << int{f.ah} << " twice";
      EXPECT_NE(f.call, nullptr);
      EXPECT_EQ(realmode::int21_functions()[f.ah], f.call);
      EXPECT_STRNE(f.what, "");
    }
  }
  const std::set<int> listed = functions_in_manual();
  for (int ah : answered)
    EXPECT_TRUE(listed.count(ah)) << std::hex << ah << "h is not in the manual";
  for (int ah : listed) EXPECT_TRUE(answered.count(ah)) << std::hex << ah << "h is not answered";
}

}  // namespace
