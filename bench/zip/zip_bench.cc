// Zips and unzips a ~200 MB tree of ~1000 files of mixed kinds (text, binaries,
// incompressible data) with our PKZIP/PKUNZIP (run on a fresh machine through hvdos,
// as the manager runs them) and with Info-ZIP's zip -9 -r and unzip, and prints the
// time, size and peak memory of each, and their ratios.
//
// Then HV's own cycle on the same tree: the first zip (ZIP), and RUN after which the
// application has changed one file, beside the same steps by hand with Info-ZIP.
//
//   zip_bench [megabytes] [files]      (defaults 200 and 1000)
//   ZIP_BENCH_KEEP=1 keeps the temporary folder (tree, machine, zipfiles) for a look.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Sizes are summed for regular files at any depth and folders add nothing; the sum is the size
// shown in the unzip rows and the base of the compression percentages.
uint64_t tree_bytes(const fs::path& dir) {
  uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

// ---------------------------------------------------------------- the tree

const char* const words[] = {
    "the",     "of",      "program", "disk",     "file",   "memory", "directory", "and",
    "zip",     "archive", "drive",   "copy",     "screen", "key",    "menu",      "game",
    "system",  "to",      "in",      "is",       "data",   "byte",   "table",     "record",
    "compile", "library", "return",  "function", "value",  "string", "error",     "number"};

// Builds lines of 4 to 15 words from the list, a comma after about one word in 13, each closed by
// a number below 10000 and CRLF. The loop overshoots and the final resize cuts to exactly n bytes,
// so the last line may end in mid-word.
void text_data(std::mt19937_64& g, size_t n, std::string& s) {
  s.clear();
  while (s.size() < n) {
    int line = 4 + static_cast<int>(g() % 12);
    for (int i = 0; i < line; ++i) {
      s += words[g() % (sizeof words / sizeof *words)];
      s += (g() % 13 == 0) ? ", " : " ";
    }
    s += std::to_string(g() % 10000);
    s += ".\r\n";
  }
  s.resize(n);
}

// Like a program file: instruction-like records with small fields, tables, zeros.
void binary_data(std::mt19937_64& g, size_t n, std::string& s) {
  // Records are appended until n is reached. Two of the four draws reach the default case, so
  // opcode-like pairs come up about twice as often as zero runs or tables.
  s.clear();
  uint32_t base = static_cast<uint32_t>(g());
  while (s.size() < n) {
    switch (g() % 4) {
      case 0:
        s.append(16 + g() % 64, '\0');
        break;
      case 1:
        for (int i = 0; i < 32; ++i) {
          // Entries are base plus a multiple of 4 below 16384, so neighbours mostly share their
          // upper bytes, as offsets in a table do.
          uint32_t v = base + static_cast<uint32_t>(g() % 4096) * 4;
          s.append(reinterpret_cast<const char*>(&v), 4);
        }
        break;
      default:
        for (int i = 0; i < 64; ++i) {
          static const unsigned char ops[] = {0x8B, 0x89, 0xE8, 0x55, 0x5D, 0xC3, 0x83, 0x50};
          s.push_back(static_cast<char>(ops[g() % 8]));
          s.push_back(static_cast<char>(g() % 16));
        }
    }
  }
  s.resize(n);
}

// Fills whole 8-byte words: at n = 100 the first 96 bytes are fresh and the last 4 stay as resize
// left them.
void random_data(std::mt19937_64& g, size_t n, std::string& s) {
  s.resize(n);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = g();
    std::memcpy(s.data() + i, &v, 8);
  }
}

// The seed is fixed, so the same arguments give the same tree on each run of one build and results
// can be compared. Making stops when `total` is reached, even if fewer than `files` files exist by
// then.
void make_tree(const fs::path& root, uint64_t total, int files) {
  std::mt19937_64 g(20261220);
  std::string data;
  uint64_t written = 0;
  // 1000 files give 25 folders; below 40 files the division gives 0, which would break i % dirs,
  // hence the floor of 1.
  int dirs = std::max(1, files / 40);
  // A few big files test the chunked path; the rest log-uniform around the mean.
  double mean = static_cast<double>(total) * 0.85 / files;
  for (int i = 0; i < files && written < total; ++i) {
    size_t size;
    // With 1000 files, numbers 7, 257, 507 and 757 get 8 MiB each. The others get the mean (170000
    // bytes at the defaults) times a log-normal factor; that factor averages exp(1.2 * 1.2 / 2),
    // about 2.05, so dividing by it brings the average back to the mean.
    if (i % 250 == 7)
      size = 8u << 20;
    else
      size = static_cast<size_t>(mean * std::exp(std::normal_distribution<>(0, 1.2)(g)) / 2.05);
    // The floor of 100 is applied first and the cap on what is left last, so the sum never passes
    // `total`; the last file may be smaller than 100 bytes.
    size = std::min<uint64_t>(std::max<size_t>(size, 100), total - written);
    int kind = static_cast<int>(g() % 100);
    const char* ext;
    if (kind < 55) {
      text_data(g, size, data);
      ext = "TXT";
    } else if (kind < 85) {
      binary_data(g, size, data);
      ext = "EXE";
    } else {
      random_data(g, size, data);
      ext = "DAT";
    }
    char dir[32], name[32];
    std::snprintf(dir, sizeof dir, "SUB%03d", i % dirs);
    std::snprintf(name, sizeof name, "F%05d.%s", i, ext);
    // Number 3 lands in SUB003/DEEP, number 5 in the root and number 10 in DEEP right under the
    // root, so paths of different depth are archived.
    fs::path d = (i % 5 == 0) ? root : root / dir;
    if (i % 7 == 3) d /= "DEEP";
    fs::create_directories(d);
    std::ofstream(d / name, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    written += size;
  }
}

// Compares two trees file by file (names case-insensitively are the same here).
bool same_tree(const fs::path& a, const fs::path& b) {
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), a);
    fs::path other = b / rel;
    // A file counts as the same when b holds the relative path with an equal size; the walk
    // follows a, so extra files in b play no part.
    if (!fs::exists(other) || fs::file_size(other) != e.file_size()) {
      std::fprintf(stderr, "differs: %s\n", rel.c_str());
      return false;
    }
    ++count;
  }
  // A tree without files gives false, so an empty one cannot pass as equal.
  return count > 0;
}

void row(const char* what, const Measure& m, uint64_t size) {
  std::printf("  %-34s %8.2f s %10.1f MB %8.1f MB peak%s\n", what, m.seconds,
              static_cast<double>(size) / 1e6, static_cast<double>(m.peak_kb) / 1024,
              m.exit_code == 0 ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
  int files = argc > 2 ? std::atoi(argv[2]) : 1000;
  // mkdtemp writes the name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/zip-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  fs::path work = pattern;
  fs::path machine = work / "machine";
  std::vector<std::string> env = {"HVDOS_MACHINE=" + machine.string(),
                                  std::string("HVDOS_LIBEXEC=") + ZIP_BENCH_LIBEXEC};
  const std::string hvdos = ZIP_BENCH_HVDOS;
  run({hvdos, "/C", "rem"}, env, work);  // makes the fresh machine
  fs::path c = machine / "C";
  std::printf("Making %llu MB in %d files under %s ...\n",
              static_cast<unsigned long long>(megabytes), files, c.c_str());
  make_tree(c / "BENCH", megabytes * 1000000, files);
  uint64_t raw = tree_bytes(c / "BENCH");
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(c / "BENCH")) count += e.is_regular_file();
  std::printf("Tree: %.1f MB in %zu files, %u cores\n\n", static_cast<double>(raw) / 1e6, count,
              std::thread::hardware_concurrency());

  // Writes the two steps as ZB.BAT in the root of C, over the last one, and has hvdos run it. The
  // stream is a temporary that closes at the end of its statement, so the file is complete before
  // run() starts.
  auto batch = [&](const std::string& dir, const std::string& line) {
    std::ofstream(c / "ZB.BAT", std::ios::binary) << "@echo off\r\ncd " << dir << "\r\n"
                                                  << line << "\r\n";
    return run({hvdos, "/C", "ZB"}, env, work);
  };

  // Info-ZIP first (its files are read from the host folder, the same bytes).
  fs::path iz = work / "infozip.zip";
  // Started inside C so that the stored names begin with BENCH; the comparison below looks for
  // iz_out/BENCH.
  Measure iz_zip = run({"zip", "-9", "-r", "-q", iz.string(), "BENCH"}, {}, c);
  uint64_t iz_size = fs::file_size(iz);
  fs::path iz_out = work / "iz_out";
  fs::create_directories(iz_out);
  Measure iz_unzip = run({"unzip", "-q", iz.string(), "-d", iz_out.string()}, {}, work);

  Measure our_zip = batch("\\HV", "pkzip -uexrP BENCH \\BENCH\\*.*");
  uint64_t our_size = fs::file_size(c / "HV" / "BENCH.ZIP");
  Measure our_unzip = batch("\\HV", "pkunzip -d BENCH c:\\OUT\\");
  // Both comparisons have to come before the tree is changed below, or the appended line would
  // show as a difference.
  bool ours_ok = same_tree(c / "BENCH", c / "OUT" / "BENCH");
  bool theirs_ok = same_tree(c / "BENCH", iz_out / "BENCH");

  // One changed file, then the update.
  fs::path changed;
  for (const auto& e : fs::recursive_directory_iterator(c / "BENCH"))
    if (e.is_regular_file() && e.path().extension() == ".TXT") {
      changed = e.path();
      break;
    }
  std::ofstream(changed, std::ios::app) << "One more line.\r\n";
  // ZIP's DOS times step by two seconds and the update option goes by time; ten seconds ahead
  // makes the file surely newer than its entry.
  fs::last_write_time(changed, fs::file_time_type::clock::now() + std::chrono::seconds(10));
  Measure our_update = batch("\\HV", "pkzip -uexrP BENCH \\BENCH\\*.*");
  uint64_t our_update_size = fs::file_size(c / "HV" / "BENCH.ZIP");
  Measure iz_update = run({"zip", "-9", "-r", "-u", "-q", iz.string(), "BENCH"}, {}, c);
  uint64_t iz_update_size = fs::file_size(iz);

  std::printf("%-36s %10s %13s %13s\n", "", "time", "size", "memory");
  row("Info-ZIP zip -9 -r", iz_zip, iz_size);
  row("PKZIP -uexrP (first zip)", our_zip, our_size);
  row("Info-ZIP unzip", iz_unzip, raw);
  row("PKUNZIP -d", our_unzip, raw);
  row("Info-ZIP zip -9 -r -u (one changed)", iz_update, iz_update_size);
  row("PKZIP -uexrP (one changed)", our_update, our_update_size);
  std::printf("\nRatios, ours / Info-ZIP's (below 1 is better):\n");
  std::printf("  zip time %.2f, zip size %.4f, zip memory %.2f\n", our_zip.seconds / iz_zip.seconds,
              static_cast<double>(our_size) / static_cast<double>(iz_size),
              static_cast<double>(our_zip.peak_kb) / static_cast<double>(iz_zip.peak_kb));
  std::printf("  unzip time %.2f, unzip memory %.2f\n", our_unzip.seconds / iz_unzip.seconds,
              static_cast<double>(our_unzip.peak_kb) / static_cast<double>(iz_unzip.peak_kb));
  std::printf("  update time %.2f (and %.3f of our first zip)\n",
              our_update.seconds / iz_update.seconds, our_update.seconds / our_zip.seconds);
  std::printf("  compression: ours %.1f%%, Info-ZIP %.1f%% of the tree\n",
              100.0 * static_cast<double>(our_size) / static_cast<double>(raw),
              100.0 * static_cast<double>(iz_size) / static_cast<double>(raw));
  std::printf("\nRound trip: ours %s, Info-ZIP %s\n", ours_ok ? "same files" : "DIFFERS",
              theirs_ok ? "same files" : "DIFFERS");

  // HV's own cycle on the same tree: its first zip (ZIP from the directory menu moves
  // C:\BENCH into C:\HV\BENCH.ZIP), then RUN (unzip, the command word changes one
  // file, zip back), beside the same steps done by hand with Info-ZIP.
  fs::remove(c / "HV" / "BENCH.ZIP");
  fs::remove_all(c / "OUT");
  // The batch file becomes part of the tree before the first zip; when RUN starts it, it appends
  // to PLAYS.TXT, which is the one change to zip back.
  std::ofstream(c / "BENCH" / "BENCH.BAT", std::ios::binary)
      << "@echo off\r\necho One more play.>>\\BENCH\\PLAYS.TXT\r\n";
  const fs::path key_one = work / "key1";
  std::ofstream(key_one, std::ios::binary) << "1";
  Measure hv_zip = run({hvdos, "/C", "HV BENCH"}, env, work, key_one);
  const bool hv_moved = fs::exists(c / "HV" / "BENCH.ZIP") && !fs::exists(c / "BENCH");
  // The same command as before, but now the folder is gone and the zipfile is there, which
  // hv_moved has just recorded.
  Measure hv_run = run({hvdos, "/C", "HV BENCH"}, env, work, key_one);
  const bool hv_kept = !fs::exists(c / "BENCH") && fs::exists(c / "HV" / "BENCH.ZIP");

  const fs::path iz_cycle = work / "iz_cycle";
  fs::create_directories(iz_cycle);
  // This copy was unzipped before the change above, and a rename inside the work folder moves it
  // without copying.
  fs::rename(iz_out / "BENCH", iz_cycle / "BENCH");
  // Without this, zip would update the old archive instead of making a first one.
  fs::remove(iz);
  // -m deletes the files once they are in the archive, to match HV, which moves the folder.
  Measure iz_first = run({"zip", "-9", "-r", "-m", "-q", iz.string(), "BENCH"}, {}, iz_cycle);
  Measure iz_run_unzip = run({"unzip", "-q", iz.string()}, {}, iz_cycle);
  std::ofstream(iz_cycle / "BENCH" / "PLAYS.TXT", std::ios::app | std::ios::binary)
      << "One more play.\r\n";
  Measure iz_run_zip =
      run({"zip", "-9", "-r", "-u", "-m", "-q", iz.string(), "BENCH"}, {}, iz_cycle);
  // The append between the two steps is not timed, so this sum counts the two tools alone.
  const double iz_run = iz_run_unzip.seconds + iz_run_zip.seconds;
  // file_size throws on a missing file, hence the 0. The size is read after RUN and is printed in
  // both HV rows.
  const uint64_t hv_size = hv_kept ? fs::file_size(c / "HV" / "BENCH.ZIP") : 0;

  std::printf("\nHV's cycle on the tree (key 1: ZIP, then key 1: RUN with one changed file):\n");
  row("Info-ZIP zip -9 -r -m (first zip)", iz_first, fs::file_size(iz));
  row("HV BENCH, ZIP (first zip)", hv_zip, hv_size);
  std::printf("  %-34s %8.2f s\n", "Info-ZIP unzip, change, zip -u -m", iz_run);
  row("HV BENCH, RUN (unzip, run, zip back)", hv_run, hv_size);
  std::printf("  RUN cycle %.2f of Info-ZIP's by hand, %.2f of HV's first zip; first zip %.2f\n",
              hv_run.seconds / iz_run, hv_run.seconds / hv_zip.seconds,
              hv_zip.seconds / iz_first.seconds);
  std::printf("  HV: zipfile made and directory moved %s, RUN zipped back %s\n",
              hv_moved ? "yes" : "NO", hv_kept ? "yes" : "NO");

  if (std::getenv("ZIP_BENCH_KEEP"))
    std::printf("Kept %s\n", work.c_str());
  else
    fs::remove_all(work);
  // The exit status rests on our own tools and checks; a failure of Info-ZIP shows in the table
  // and leaves it at 0.
  bool failed = our_zip.exit_code || our_unzip.exit_code || our_update.exit_code || !ours_ok ||
                !hv_moved || !hv_kept;
  return failed ? 1 : 0;
}
