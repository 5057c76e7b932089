// A machine on a host file system that is full: booting says so and ends, a DOS write
// that meets the full disk is a failed write; never a signal.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/harness/harness.h"
#include "tests/platform_process/small_file_system.h"

namespace {

namespace fs = std::filesystem;

using hvtest::host_file_text;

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
  auto run = hvtest::run_on_small_file_system(machine, script);
  if (!run.mounted) GTEST_SKIP() << "no small file system can be mounted here";
  const fs::path& out = run.out;

  // Booting on the full file system: a message and exit code 2.
  EXPECT_EQ(host_file_text(out / "boot.rc"), "2\n") << host_file_text(out / "boot.err");
  EXPECT_NE(host_file_text(out / "boot.err")
                .find("hvdos: the host file system that holds the machine is full"),
            std::string::npos)
      << host_file_text(out / "boot.err");
  // With room for the session only, a copy that meets the full disk fails as a write.
  EXPECT_LT(std::stoi(host_file_text(out / "write.rc")), 128) << host_file_text(out / "write.err");
  auto lines = hvtest::appeared_lines(host_file_text(out / "write.screen"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Insufficient disk space"), lines.end())
      << host_file_text(out / "write.screen");
}

}  // namespace
