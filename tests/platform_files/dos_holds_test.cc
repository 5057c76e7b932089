// Holds on names: kept against every other process of the machine folder, given up
// when the holder ends however it ends, and no file of any drive is touched.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform_files/fresh_machine_test.h"

namespace dos {
namespace {

class HoldsTest : public FreshMachineTest {
 protected:
  // What hold_name answers in another process of the same machine.
  Error elsewhere(const std::string& name) {
    pid_t pid = fork();
    if (pid == 0) _exit(static_cast<int>(hold_name(name)));
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? static_cast<Error>(WEXITSTATUS(status)) : Error::general_failure;
  }
};

std::vector<std::string> tree(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(HoldsTest, AHeldNameIsRefusedToEveryOtherProcessInAnyCase) {
  const std::vector<std::string> drive_c = tree(m / "C");
  ASSERT_EQ(hold_name("HV GAME"), Error::none);
  EXPECT_EQ(hold_name("hv game"), Error::none);  // this process holds it already
  struct Case {
    std::string name;
    Error expected;
  } cases[] = {
      {"HV GAME", Error::sharing_violation},
      {"hv Game", Error::sharing_violation},
      {"HV NOTES", Error::none},
      {"HV GAME2", Error::none},
      {"HV/GAME", Error::none},  // a name of its own, not a path to another's lock
      {"../holds/HV%20GAME", Error::none},
      {"..", Error::none},
      {"", Error::invalid_data},
      {std::string(65, 'X'), Error::invalid_data},
  };
  for (const auto& c : cases) EXPECT_EQ(elsewhere(c.name), c.expected) << c.name;
  // Every lock file lies in the machine's holds folder, none on a drive.
  for (const auto& e : std::filesystem::recursive_directory_iterator(m / "holds"))
    EXPECT_EQ(e.path().parent_path(), m / "holds") << e.path();
  EXPECT_EQ(tree(m / "C"), drive_c);
}

// A holder ended by SIGKILL (no handler of its own runs) lets the name go.
TEST_F(HoldsTest, AKilledHolderLetsTheNameGo) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    const char answer = hold_name("HV GAME") == Error::none ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(hold_name("HV GAME"), Error::sharing_violation);
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(hold_name("HV GAME"), Error::none);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace dos
