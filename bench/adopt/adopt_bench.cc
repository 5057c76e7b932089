// The cost of adopting a collection: `hvdos import DIR` of many small zipfiles made
// with Info-ZIP (half with their files at the top, half under one folder of a long
// name, as downloads come), each run on a fresh machine, beside unzipping the same
// zipfiles with Info-ZIP, one unzip per zipfile into a folder of its own (what a user
// does by hand: for f in *.zip; do unzip -q -d out/$f $f; done). Rounds alternate the
// two; prints each round's wall and CPU time, the medians and their ratio.
//
//   adopt_bench [zipfiles] [rounds]      (default 500 zipfiles, 5 rounds)
//   ADOPT_BENCH_KEEP=1 keeps the temporary folder for a look.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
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

// `count` zipfiles of 5 to 44 small files (100 to 2,000 bytes) each, made with zip -9 -r;
// the odd ones hold their files under one folder of a long name.
bool make_collection(const fs::path& work, const fs::path& zips, int count) {
  std::mt19937_64 g(20270103);
  const std::string line = "A small file of an application, one of very many.\r\n";
  fs::create_directories(zips);
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "APP%04d", i);
    const fs::path src = work / "src" / name;
    const fs::path top = i % 2 == 0 ? src : src / ("Application number " + std::to_string(i));
    fs::create_directories(top);
    const int files = 5 + static_cast<int>(g() % 40);
    for (int k = 0; k < files; ++k) {
      std::string data;
      const size_t size = 100 + g() % 1900;
      while (data.size() < size) data += line + std::to_string(g()) + "\r\n";
      data.resize(size);
      char file[16];
      std::snprintf(file, sizeof file, "F%03d.DAT", k);
      std::ofstream(top / (k == 0 ? std::string("RUN.EXE") : std::string(file)), std::ios::binary)
          << data;
    }
    const fs::path zip = fs::absolute(zips / (std::string(name) + ".zip"));
    if (run({"zip", "-q", "-9", "-r", zip.string(), "."}, {}, src).exit_code != 0) return false;
  }
  fs::remove_all(work / "src");
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char pattern[] = "/tmp/adopt-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path work = pattern;
  const fs::path zips = work / "zips";
  if (!make_collection(work, zips, count)) {
    std::fprintf(stderr, "adopt_bench: Info-ZIP's zip could not make the zipfiles\n");
    return 2;
  }
  const std::string hvdos = ADOPT_BENCH_HVDOS;
  struct utsname u {};
  uname(&u);
  double load[1] = {0};
  getloadavg(load, 1);
  std::printf("%d zipfiles, %u cores, %s %s, load %.1f\n\n", count,
              std::thread::hardware_concurrency(), u.sysname, u.release, load[0]);

  std::vector<double> ours_wall, ours_cpu, theirs_wall, theirs_cpu;
  bool all_ok = true;
  for (int r = 0; r < rounds; ++r) {
    const fs::path machine = work / "machine";
    fs::remove_all(machine);
    const std::vector<std::string> env = {"HVDOS_MACHINE=" + machine.string(),
                                          std::string("HVDOS_LIBEXEC=") + ADOPT_BENCH_LIBEXEC};
    run({hvdos, "/C", "rem"}, env, work);  // the fresh machine, not timed
    const fs::path out = work / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    // The zipfiles' names, for one unzip each.
    std::string loop = "for f in *.zip; do unzip -q -d " + out.string() + "/$f $f || exit 1; done";

    Measure ours, theirs;
    auto ours_run = [&] { ours = run({hvdos, "import", zips.string()}, env, work); };
    auto theirs_run = [&] { theirs = run({"sh", "-c", loop}, {}, zips); };
    if (r % 2 == 0) {
      ours_run();
      theirs_run();
    } else {
      theirs_run();
      ours_run();
    }
    size_t adopted = 0;
    for (const auto& e : fs::directory_iterator(machine / "C" / "HV"))
      adopted +=
          e.path().filename().string().rfind("APP", 0) == 0 && e.path().extension() == ".ZIP";
    const bool ok =
        ours.exit_code == 0 && theirs.exit_code == 0 && adopted == static_cast<size_t>(count);
    all_ok = all_ok && ok;
    std::printf(
        "round %d: hvdos import %.2f s wall %.2f s CPU, unzip each %.2f s wall %.2f s CPU%s\n",
        r + 1, ours.seconds, ours.cpu, theirs.seconds, theirs.cpu,
        ok ? "" : "  (FAILED: not every zipfile adopted and unzipped)");
    ours_wall.push_back(ours.seconds);
    ours_cpu.push_back(ours.cpu);
    theirs_wall.push_back(theirs.seconds);
    theirs_cpu.push_back(theirs.cpu);
  }
  std::printf("\nmedians: hvdos import %.2f s wall %.2f s CPU; unzip each %.2f s wall %.2f s CPU\n",
              median(ours_wall), median(ours_cpu), median(theirs_wall), median(theirs_cpu));
  std::printf("ratio (ours / Info-ZIP's): wall %.2f, CPU %.2f\n",
              median(ours_wall) / median(theirs_wall), median(ours_cpu) / median(theirs_cpu));
  if (std::getenv("ADOPT_BENCH_KEEP"))
    std::printf("Kept %s\n", work.c_str());
  else
    fs::remove_all(work);
  return all_ok ? 0 : 1;
}
