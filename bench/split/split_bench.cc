// Splits one big file with hvsplit (large mode, a size limit) and with coreutils split
// at the same piece size, one after the other in the same run, and prints the times,
// their ratio and the peak memory of each.
//
// A DOS extension holds three digits, so a set has at most 999 split files: a 1 GiB
// file in 327680-byte pieces (3277 of them) is refused by hvsplit before it writes
// anything, and the bench shows that refusal. The timed runs therefore cut the same
// 1 GiB into 1310720-byte pieces (820 split files), and 312 MiB into 327680-byte
// pieces (999 split files), the manager's own piece size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit.h"

namespace fs = std::filesystem;

namespace {

struct Measure {
  int status = -1;
  double seconds = 0;
  double cpu = 0;  // user and system time
  long peak_kib = 0;
};

Measure run(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env_extra) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& e : env_extra) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      dup2(null_fd, 1);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Measure m;
  struct rusage usage {};
  wait4(pid, &m.status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peak_kib = usage.ru_maxrss;
  m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return m;
}

struct Summary {
  double best_wall = 0, median_wall = 0, best_cpu = 0, median_cpu = 0;
  long peak_kib = 0;
};

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Summary summary_of(const std::vector<Measure>& runs) {
  std::vector<double> wall, cpu;
  Summary s;
  for (const auto& m : runs) {
    wall.push_back(m.seconds);
    cpu.push_back(m.cpu);
    s.peak_kib = std::max(s.peak_kib, m.peak_kib);
  }
  s.best_wall = *std::min_element(wall.begin(), wall.end());
  s.best_cpu = *std::min_element(cpu.begin(), cpu.end());
  s.median_wall = median_of(wall);
  s.median_cpu = median_of(cpu);
  return s;
}

void make_source(const fs::path& path, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  uint32_t x = 12345;
  for (auto& c : block) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  for (uint64_t written = 0; written < size; written += block.size()) {
    out.write(block.data(),
              static_cast<std::streamsize>(std::min<uint64_t>(block.size(), size - written)));
  }
}

// The file read once from end to end, so that its pages are in the host's cache.
void read_through(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
  }
}

uint64_t total_of(const fs::path& dir, const std::string& prefix, int& count) {
  uint64_t total = 0;
  count = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name != "BIG.DAT") {
      total += e.file_size();
      ++count;
    }
  }
  return total;
}

void clear(const fs::path& dir, const std::string& prefix) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name != "BIG.DAT") fs::remove(e.path());
  }
}

void compare(const fs::path& machine, uint64_t size, long piece, const char* label, int rounds) {
  fs::path c = machine / "C";
  fs::path theirs = machine / "coreutils";
  fs::create_directories(theirs);
  make_source(c / "BIG.DAT", size);
  std::vector<std::string> env = {"HVDOS_MACHINE=" + machine.string(),
                                  "HVDOS_SCREEN=" + (machine / "screen.txt").string()};

  // The written pieces are flushed and removed between runs, and the two tools run in
  // turn, `rounds` times each, the one and then the other going first; the best and the
  // median time of each are shown, so that neither pays for the other's writeback and a
  // passing load on the machine shows. The source is read through just before each run:
  // a host that takes cold pages back from its cache (a virtual machine's reclaim) would
  // otherwise make whichever runs first read it from the disk.
  ::sync();
  std::vector<Measure> ours, split;
  int our_count = 0, their_count = 0;
  uint64_t our_total = 0, their_total = 0;
  auto run_ours = [&] {
    read_through(c / "BIG.DAT");
    ours.push_back(
        run({SPLIT_BENCH_HVSPLIT, "BIG.DAT", "/l", "/s" + std::to_string(piece)}, c, env));
    our_total = total_of(c, "BIG.", our_count);
    clear(c, "BIG.");
    ::sync();
  };
  auto run_theirs = [&] {
    read_through(c / "BIG.DAT");
    split.push_back(
        run({"split", "-b", std::to_string(piece), (c / "BIG.DAT").string(), "x"}, theirs, {}));
    their_total = total_of(theirs, "x", their_count);
    clear(theirs, "x");
    ::sync();
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      run_ours();
      run_theirs();
    } else {
      run_theirs();
      run_ours();
    }
  }
  fs::remove(c / "BIG.DAT");
  fs::remove(machine / "screen.txt");

  const Summary o = summary_of(ours), t = summary_of(split);
  std::printf("%s: %llu bytes in pieces of %ld, %d rounds\n", label,
              static_cast<unsigned long long>(size), piece, rounds);
  std::printf(
      "  hvsplit /l /s%ld  best %6.3f s, median %6.3f s (CPU %6.3f, %6.3f)  peak %6ld KiB"
      "  %d files, %llu bytes%s\n",
      piece, o.best_wall, o.median_wall, o.best_cpu, o.median_cpu, o.peak_kib, our_count,
      static_cast<unsigned long long>(our_total), our_total == size ? "" : "  (INCOMPLETE)");
  std::printf(
      "  split -b %ld      best %6.3f s, median %6.3f s (CPU %6.3f, %6.3f)  peak %6ld KiB"
      "  %d files, %llu bytes\n",
      piece, t.best_wall, t.median_wall, t.best_cpu, t.median_cpu, t.peak_kib, their_count,
      static_cast<unsigned long long>(their_total));
  std::printf("  ratio hvsplit / split: wall %.2f best, %.2f median; CPU %.2f best, %.2f median\n",
              o.best_wall / t.best_wall, o.median_wall / t.median_wall, o.best_cpu / t.best_cpu,
              o.median_cpu / t.median_cpu);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  fs::path machine = fs::temp_directory_path() / ("split_bench." + std::to_string(getpid()));
  fs::create_directories(machine);
  // A fresh machine, as hvdos makes it on first use.
  Measure boot = run(
      {SPLIT_BENCH_HVDOS, "/C", "rem"}, machine,
      {"HVDOS_MACHINE=" + machine.string(), "HVDOS_SCREEN=" + (machine / "screen.txt").string()});
  if (boot.status != 0 || !fs::exists(machine / "C")) {
    std::fprintf(stderr, "cannot prepare a machine in %s\n", machine.c_str());
    return 1;
  }

  // The manager's piece size on a file too big for it: refused at once, nothing written.
  {
    fs::path c = machine / "C";
    make_source(c / "BIG.DAT", mib << 20);
    Measure refused = run(
        {SPLIT_BENCH_HVSPLIT, "BIG.DAT", "/l", "/s327680"}, c,
        {"HVDOS_MACHINE=" + machine.string(), "HVDOS_SCREEN=" + (machine / "screen.txt").string()});
    int count = 0;
    total_of(c, "BIG.", count);
    const std::string screen = hvtest::slurp(machine / "screen.txt");
    // The recording holds cursor moves between the characters: keep the characters.
    std::string text;
    for (size_t i = 0; i < screen.size(); ++i) {
      if (screen[i] == '\x1b') {
        ++i;
        if (i < screen.size() && (screen[i] == '[' || screen[i] == ']')) {
          while (i + 1 < screen.size() &&
                 !std::isalpha(static_cast<unsigned char>(screen[i + 1])) && screen[i + 1] != '\\')
            ++i;
          ++i;
        }
        continue;
      }
      text += screen[i];
    }
    bool said_so = text.find("More than 999 split files!") != std::string::npos;
    std::printf("%llu MiB with /l /s327680: %d split files written in %.3f s%s\n",
                static_cast<unsigned long long>(mib), count, refused.seconds,
                said_so ? " (more than 999 pieces: refused with a message)" : "");
    clear(c, "BIG.");
    fs::remove(c / "BIG.DAT");
  }

  compare(machine, mib << 20, 1310720, "big file", rounds);
  compare(machine, 999ull * 327680 - 1, 327680, "largest set at the manager's size", rounds);
  fs::remove_all(machine);
  return 0;
}
