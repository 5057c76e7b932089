// The cost of many files: the zip and unzip of an HV cycle (PKZIP -uexmrP moving a
// directory into its zipfile, PKUNZIP -d bringing it back, run on a fresh machine
// through hvdos as the manager runs them) beside Info-ZIP's zip -9 -r -m and unzip on
// the same tree, for small files spread over 1,000-file directories and for as many
// in one directory. Prints the time and peak memory of each and the ratios.
//
//   files_bench [files]      (default 20000)
//   FILES_BENCH_KEEP=1 keeps the temporary folder for a look.
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/measure.h"

namespace fs = std::filesystem;

namespace {

using bench::Measure;
using bench::run;

// `files` small text files (100 to 2,000 bytes) under root, `per_dir` to a directory.
void make_tree(const fs::path& root, int files, int per_dir) {
  std::mt19937_64 g(20261221);
  std::string line = "A small file of an application, one of very many.\r\n";
  for (int i = 0; i < files; ++i) {
    char dir[16], name[16];
    std::snprintf(dir, sizeof dir, "D%04d", i / per_dir);
    std::snprintf(name, sizeof name, "F%06d.TXT", i);
    fs::path d = per_dir >= files ? root : root / dir;
    if (i % per_dir == 0) fs::create_directories(d);
    std::string data;
    size_t size = 100 + g() % 1900;
    while (data.size() < size) data += line + std::to_string(g()) + "\r\n";
    data.resize(size);
    std::ofstream(d / name, std::ios::binary) << data;
  }
}

// The files DOS sees (the platform's own bookkeeping files aside).
size_t count_files(const fs::path& dir) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    n += e.is_regular_file() && e.path().filename().string().rfind(".hvdos-", 0) != 0;
  return n;
}

void row(const char* what, const Measure& m) {
  std::printf("  %-30s %7.2f s wall %7.2f s CPU %7.1f MB peak%s\n", what, m.seconds, m.cpu,
              static_cast<double>(m.peak_kb) / 1024, m.exit_code == 0 ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  char pattern[] = "/tmp/files-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path work = pattern;
  const fs::path machine = work / "machine";
  const std::vector<std::string> env = {"HVDOS_MACHINE=" + machine.string(),
                                        std::string("HVDOS_LIBEXEC=") + FILES_BENCH_LIBEXEC};
  const std::string hvdos = FILES_BENCH_HVDOS;
  run({hvdos, "/C", "rem"}, env, work);  // makes the fresh machine
  const fs::path c = machine / "C";
  struct utsname u {};
  uname(&u);
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("%d small files, %u cores, %s %s, load %.1f\n\n", files,
              std::thread::hardware_concurrency(), u.sysname, u.release, load[0]);

  auto batch = [&](const std::string& line) {
    std::ofstream(c / "FB.BAT", std::ios::binary) << "@echo off\r\ncd \\HV\r\n" << line << "\r\n";
    return run({hvdos, "/C", "FB"}, env, work);
  };
  bool all_ok = true;
  for (int per_dir : {1000, files}) {
    std::printf("%s:\n", per_dir >= files ? "all in one directory" : "1,000 to a directory");
    fs::remove_all(c / "BENCH");
    make_tree(c / "BENCH", files, per_dir);
    const fs::path iz_dir = work / "iz";
    fs::remove_all(iz_dir);
    fs::create_directories(iz_dir);
    fs::copy(c / "BENCH", iz_dir / "BENCH", fs::copy_options::recursive);

    Measure iz_zip = run({"zip", "-9", "-r", "-m", "-q", "iz.zip", "BENCH"}, {}, iz_dir);
    bool iz_moved = !fs::exists(iz_dir / "BENCH");
    Measure iz_unzip = run({"unzip", "-q", "iz.zip"}, {}, iz_dir);
    bool iz_back = count_files(iz_dir / "BENCH") == static_cast<size_t>(files);

    Measure our_zip = batch("pkzip -uexmrP BENCH \\BENCH\\*.*");
    const size_t left = count_files(c / "BENCH");
    const bool our_moved = left == 0;
    Measure our_unzip = batch("pkunzip -d BENCH c:\\ BENCH\\*.*");
    const size_t back = count_files(c / "BENCH");
    const bool our_back = back == static_cast<size_t>(files);
    fs::remove(c / "HV" / "BENCH.ZIP");

    row("Info-ZIP zip -9 -r -m", iz_zip);
    row("PKZIP -uexmrP (HV's zip)", our_zip);
    row("Info-ZIP unzip", iz_unzip);
    row("PKUNZIP -d (HV's unzip)", our_unzip);
    const double ours = our_zip.seconds + our_unzip.seconds;
    const double theirs = iz_zip.seconds + iz_unzip.seconds;
    const double ours_cpu = our_zip.cpu + our_unzip.cpu, theirs_cpu = iz_zip.cpu + iz_unzip.cpu;
    std::printf("  cycle wall: ours %.2f s, Info-ZIP %.2f s, ratio %.2f (zip %.2f, unzip %.2f)\n",
                ours, theirs, ours / theirs, our_zip.seconds / iz_zip.seconds,
                our_unzip.seconds / iz_unzip.seconds);
    std::printf("  cycle CPU:  ours %.2f s, Info-ZIP %.2f s, ratio %.2f\n", ours_cpu, theirs_cpu,
                ours_cpu / theirs_cpu);
    std::printf("  files moved and back: ours %s (%zu left, %zu back), Info-ZIP %s\n\n",
                our_moved && our_back ? "yes" : "NO", left, back,
                iz_moved && iz_back ? "yes" : "NO");
    all_ok = all_ok && our_moved && our_back && our_zip.exit_code == 0 && our_unzip.exit_code == 0;
  }
  if (std::getenv("FILES_BENCH_KEEP"))
    std::printf("Kept %s\n", work.c_str());
  else
    fs::remove_all(work);
  return all_ok ? 0 : 1;
}
