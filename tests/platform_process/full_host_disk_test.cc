// A machine on a host file system that is full: booting says so and ends, a DOS write
// that meets the full disk is a failed write; never a signal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs in a mount namespace of its own with a small tmpfs at $1: a fresh machine on it,
// a 200 KB file on C:, then the file system filled but for 64 KB kept aside.
const char* const script = R"(
small="$1"; out="$2"
mount -t tmpfs -o size=1m tmpfs "$small" || exit 0
: > "$out/mounted"
export HVDOS_MACHINE="$small/m"
"$HVDOS" disk A > /dev/null 2>&1 || exit 0
dd if=/dev/zero of="$small/m/C/BIG.TXT" bs=1k count=200 2>/dev/null
dd if=/dev/zero of="$small/spare" bs=64k count=1 2>/dev/null
dd if=/dev/zero of="$small/fill" bs=4k 2>/dev/null
"$HVDOS" /C VER > "$out/boot.out" 2> "$out/boot.err" < /dev/null; echo $? > "$out/boot.rc"
rm "$small/spare"
HVDOS_SCREEN="$out/write.screen" HVDOS_STDOUT=screen "$HVDOS" /C "COPY C:\BIG.TXT C:\COPY.TXT" \
  > /dev/null 2> "$out/write.err" < /dev/null
echo $? > "$out/write.rc"
)";

TEST(FullHostFileSystem, BootAndWritesSayTheDiskIsFull) {
  hvtest::Machine machine;
  fs::path base = machine.folder().parent_path();
  fs::path small = base / "small", out = base / "out";
  fs::create_directories(small);
  fs::create_directories(out);
  std::vector<std::string> env;
  for (auto& e : machine.environment())
    if (e.rfind("HVDOS_MACHINE=", 0) != 0) env.push_back(e);
  env.push_back("HVDOS=" + hvtest::hvdos_path().string());
  // A mount namespace needs root, or an unprivileged user namespace where the host
  // allows one.
  std::vector<std::string> argv = {
      "unshare",   geteuid() == 0 ? "-m" : "-Urm", "sh", "-c", script, "sh", small.string(),
      out.string()};
  std::vector<char*> a, e;
  for (auto& x : argv) a.push_back(x.data());
  a.push_back(nullptr);
  for (auto& x : env) e.push_back(x.data());
  e.push_back(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execvpe(a[0], a.data(), e.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (!fs::exists(out / "mounted")) GTEST_SKIP() << "no small file system can be mounted here";

  // Booting on the full file system: a message and exit code 2.
  EXPECT_EQ(slurp(out / "boot.rc"), "2\n") << slurp(out / "boot.err");
  EXPECT_NE(
      slurp(out / "boot.err").find("hvdos: the host file system that holds the machine is full"),
      std::string::npos)
      << slurp(out / "boot.err");
  // With room for the session only, a copy that meets the full disk fails as a write.
  EXPECT_LT(std::stoi(slurp(out / "write.rc")), 128) << slurp(out / "write.err");
  auto lines = hvtest::appeared_lines(slurp(out / "write.screen"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Insufficient disk space"), lines.end())
      << slurp(out / "write.screen");
}

}  // namespace
