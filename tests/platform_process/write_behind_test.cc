// Written bytes are gathered into blocks before they reach the host; whatever looks at
// the file next sees every byte a write said it stored: another handle, another
// program, a search, the handle's own size and position, a time set on it, a rename,
// the program's end (with the file still open, and by a signal), and a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/harness/harness.h"
#include "tests/platform_process/small_file_system.h"

namespace {

namespace fs = std::filesystem;

using hvtest::host_file_text;

// The bytes test-write writes: byte p of a file is p % 251.
bool holds_pattern(const std::string& bytes) {
  for (size_t p = 0; p < bytes.size(); ++p)
    if (bytes[p] != static_cast<char>(p % 251)) return false;
  return true;
}

fs::path program(const std::string& name) {
  return fs::path(HVTEST_PROGRAMS) / name;
}

class WriteBehindTest : public ::testing::Test {
 protected:
  WriteBehindTest() { machine.list_host_program("C:\\T\\WRITE.COM", "test-write"); }

  fs::path script_file(const std::string& name, const std::string& script) {
    fs::path file = machine.folder().parent_path() / name;
    std::ofstream(file) << script;
    return file;
  }
  // Runs test-write with `script`; gives its reports, one a line.
  std::vector<std::string> run(const std::string& script) {
    auto r =
        machine.run_program(program("test-write"), {script_file("script.txt", script).string()});
    std::vector<std::string> lines;
    std::istringstream in(r.stderr_bytes);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  hvtest::Machine machine;
};

// 300000 bytes: seven 40960-byte writes and a short one, neither a block nor a
// multiple of one.
constexpr const char* written = "create C:\\OUT.DAT\nwrite 300000\n";

TEST_F(WriteBehindTest, WhateverLooksAtTheFileNextSeesEveryByte) {
  fs::path child = script_file("child.txt", "read C:\\OUT.DAT\nfound C:\\OUT.DAT\n");
  struct Case {
    std::string look;                  // what the program does after the writes
    std::vector<std::string> reports;  // how what it says after "wrote=300000" begins
    const char* file;                  // the file that holds the bytes at the end
    size_t size;
  };
  const Case cases[] = {
      {"read C:\\OUT.DAT\nclose\n", {"read=300000 good", "close=none"}, "C:\\OUT.DAT", 300000},
      // Another program: its reports come on the same standard error.
      {"run  " + child.string() + "\nclose\n",
       {"read=300000 good", "found=300000 ", "word=0000", "close=none"},
       "C:\\OUT.DAT",
       300000},
      {"found C:\\OUT.DAT\nclose\n", {"found=300000 ", "close=none"}, "C:\\OUT.DAT", 300000},
      {"size\nwrite 7\nclose\n", {"size=300000", "wrote=7", "close=none"}, "C:\\OUT.DAT", 300007},
      {"tell\nwrite 7\nclose\n", {"tell=300000", "wrote=7", "close=none"}, "C:\\OUT.DAT", 300007},
      {"rename C:\\OUT.DAT C:\\NEW.DAT\nread C:\\NEW.DAT\nclose\n",
       {"read=300000 good", "close=none"},
       "C:\\NEW.DAT",
       300000},
      {"stamp\nclose\nfound C:\\OUT.DAT\n",
       {"close=none", "found=300000 1999-12-31 23:59:58"},
       "C:\\OUT.DAT",
       300000},
      {"end\n", {}, "C:\\OUT.DAT", 300000},  // dos::exit with the file open
      {"", {}, "C:\\OUT.DAT", 300000},       // the end of main with the file open
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    auto lines = run(std::string(written) + c.look);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "wrote=300000");
    ASSERT_EQ(lines.size(), c.reports.size() + 1);
    for (size_t i = 0; i < c.reports.size(); ++i)
      EXPECT_EQ(lines[i + 1].substr(0, c.reports[i].size()), c.reports[i]);
    std::string bytes = machine.read_file(c.file);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_TRUE(holds_pattern(bytes));
    fs::remove(machine.host(c.file));
  }
}

// SIGTERM while the program waits: every byte it was told was written is in the file.
TEST_F(WriteBehindTest, ASignalThatEndsTheProgramLeavesEveryWrittenByte) {
  fs::path script = script_file("script.txt", std::string(written) + "wait\n");
  std::vector<std::string> env = machine.environment();
  std::vector<char*> e;
  for (auto& x : env) e.push_back(x.data());
  e.push_back(nullptr);
  std::string prog = program("test-write").string(), arg = script.string();
  char* argv[] = {prog.data(), arg.data(), nullptr};
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::execve(argv[0], argv, e.data());
    _exit(127);
  }
  ::close(out[1]);
  std::string said;
  char buf[256];
  while (said.find("waiting") == std::string::npos) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(said.find("wrote=300000\r\nwaiting"), std::string::npos) << said;
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(out[0]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  std::string bytes = machine.read_file("C:\\OUT.DAT");
  EXPECT_EQ(bytes.size(), 300000u);
  EXPECT_TRUE(holds_pattern(bytes));
}

// A program that writes and then computes, calling no DOS service: what it wrote reaches
// the host within a second, so a SIGKILL (a crash, an out-of-memory kill) a moment later
// finds every byte in the file.
TEST_F(WriteBehindTest, BytesReachTheHostWithinASecondWhileTheProgramComputes) {
  fs::path script = script_file("script.txt", "create C:\\OUT.DAT\nwrite 100000\ncompute\n");
  std::vector<std::string> env = machine.environment();
  std::vector<char*> e;
  for (auto& x : env) e.push_back(x.data());
  e.push_back(nullptr);
  std::string prog = program("test-write").string(), arg = script.string();
  char* argv[] = {prog.data(), arg.data(), nullptr};
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::execve(argv[0], argv, e.data());
    _exit(127);
  }
  ::close(out[1]);
  std::string said;
  char buf[256];
  while (said.find("computing") == std::string::npos) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(said.find("wrote=100000\r\ncomputing"), std::string::npos) << said;
  // The bound of a second, and half as much again for a host under load.
  const fs::path file = machine.host("C:\\OUT.DAT");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::error_code ec;
  while (fs::file_size(file, ec) < 100000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(out[0]);
  std::string bytes = machine.read_file("C:\\OUT.DAT");
  EXPECT_EQ(bytes.size(), 100000u);
  EXPECT_TRUE(holds_pattern(bytes));
}

// In a mount namespace of its own, a small tmpfs at $1 holds a fresh machine. There
// test-write ($3) writes until the disk is full, then gathers bytes that another
// writer leaves no room for.
const char* const full_script = R"(
small="$1"; out="$2"; prog="$3"
mount -t tmpfs -o size=80m tmpfs "$small" || exit 0
: > "$out/mounted"
export HVDOS_MACHINE="$small/m"
"$HVDOS" disk A > /dev/null 2>&1 || exit 0
printf 'create C:\\OUT.DAT\nwrite 100000000\nclose\nread C:\\OUT.DAT\n' > "$out/full.txt"
"$prog" "$out/full.txt" 2> "$out/full.err" > /dev/null < /dev/null
stat -c %s "$small/m/C/OUT.DAT" > "$out/full.size"
rm "$small/m/C/OUT.DAT"
printf 'create C:\\OUT.DAT\nwrite 100000\nfill %s\nwrite 1000000\nclose\n' "$small/fill" > "$out/later.txt"
"$prog" "$out/later.txt" 2> "$out/later.err" > /dev/null < /dev/null
rm -f "$small/m/C/OUT.DAT" "$small/fill"
printf 'create C:\\OUT.DAT\nwrite 100000\nfill %s\nend\n' "$small/fill" > "$out/end.txt"
HVDOS_SCREEN="$out/end.screen" "$prog" "$out/end.txt" 2> "$out/end.err" > /dev/null < /dev/null
)";

TEST_F(WriteBehindTest, AFullDiskIsMetByTheWriteThatFindsItAndReportedWhenItComesLater) {
  auto run =
      hvtest::run_on_small_file_system(machine, full_script, {program("test-write").string()});
  if (!run.mounted) GTEST_SKIP() << "no small file system can be mounted here";
  const fs::path& out = run.out;

  // Written until full: the write that meets the full disk stores what fits, and the
  // file holds exactly the bytes the writes said they stored.
  std::string said = host_file_text(out / "full.err");
  auto at = said.find("wrote=");
  ASSERT_NE(at, std::string::npos) << said;
  uint64_t stored = std::stoull(said.substr(at + 6));
  EXPECT_GT(stored, 40000000u) << said;
  EXPECT_LT(stored, 100000000u) << said;
  EXPECT_EQ(std::stoull(host_file_text(out / "full.size")), stored);
  EXPECT_NE(said.find("close=none\r\nread=" + std::to_string(stored) + " good"), std::string::npos)
      << said;
  // Gathered bytes that find no room later: the writes go on being gathered up to the
  // next boundary of the gathering, the one that reaches it stores nothing (the program
  // stops at that short write), and the close reports the loss.
  std::string later = host_file_text(out / "later.err");
  const std::string head = "wrote=100000\r\nwrote=", tail = "\r\nclose=Write fault\r\n";
  ASSERT_EQ(later.rfind(head, 0), 0u) << later;
  ASSERT_GT(later.size(), head.size() + tail.size()) << later;
  EXPECT_EQ(later.substr(later.size() - tail.size()), tail) << later;
  const uint64_t taken = std::stoull(later.substr(head.size()));
  EXPECT_EQ(taken % 40960, 0u) << later;  // whole 40960-byte writes taken, then one refused
  EXPECT_LT(100000 + taken, uint64_t{1} << 20) << later;
  // Gathered bytes that find no room when the program ends with the file open: no call
  // is left to fail, so the screen says what was lost, once.
  std::string screen = host_file_text(out / "end.screen");
  const std::string said_lost =
      "Write fault: the disk is full; 100000 bytes written to files still";
  const size_t first = screen.find(said_lost);
  EXPECT_NE(first, std::string::npos) << screen;
  EXPECT_EQ(screen.find(said_lost, first + 1), std::string::npos) << screen;
}

}  // namespace
