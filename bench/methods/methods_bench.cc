// Decodes a zipfile of one entry per method (Shrink, Reduce with factor 4, Implode with
// an 8 KB window and three trees, Deflate64) with our zip reader, in this process, CRC
// check included, and tests the same zipfile with Info-ZIP's unzip -t and 7-Zip's 7z t
// where they read the method; prints the time and the rate of each.
//
//   methods_bench [megabytes]      (default 20: text of a program's notes, some binary)
//
// The old methods' zipfiles come from the tests' own encoders; Deflate64's from 7-Zip
// (7z a -tzip -mm=Deflate64), whose encoder is the one a user meets.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/dosutils_zip/old_method_encoders.h"
#include "tests/toolkit/toolkit.h"
#include "ziplib/byte_stream.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace fs = std::filesystem;

namespace {

std::string sample(size_t n) {
  static const char* words[] = {"the ",    "file ", "of ",     "DOS ",  "program ", "menu ",
                                "memory ", "\r\n",  "config ", "disk ", "setup ",   "sound "};
  std::mt19937 g(1);
  std::string s;
  while (s.size() < n) {
    if (g() % 50 == 0) {
      for (int k = 0; k < 200; ++k) s += static_cast<char>(g() % 64);  // a little binary
    }
    s += words[g() % (sizeof words / sizeof *words)];
    if (g() % 7 == 0) s += std::to_string(g() % 1000);
  }
  s.resize(n);
  return s;
}

void write_zip(const fs::path& p, uint16_t method, uint16_t flags, const std::string& data,
               const std::string& packed) {
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  ziplib::EntryInfo e;
  e.name = "NOTES.TXT";
  e.method = method;
  e.flags = flags;
  e.size = data.size();
  e.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  w.add(e, packed.data(), packed.size());
  w.finish({e});
  std::ofstream(p, std::ios::binary) << out.bytes();
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Our reader on the zipfile: the seconds, or -1 where it fails.
double ours(const fs::path& zip) {
  ziplib::MemoryInput in(hvtest::slurp(zip));
  auto t = std::chrono::steady_clock::now();
  auto r = ziplib::ZipReader::open(in);
  if (!r) return -1;
  auto got = r->read_data(0, [](const void*, size_t) { return true; });
  return got ? seconds_since(t) : -1;
}

// A tool's test of the zipfile: the seconds, or -1 where it fails.
double tool(const std::string& line) {
  auto t = std::chrono::steady_clock::now();
  if (std::system((line + " >/dev/null 2>&1").c_str()) != 0) return -1;
  return seconds_since(t);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20;
  const std::string data = sample(mb << 20);
  const fs::path dir = fs::temp_directory_path() / ("methods_bench." + std::to_string(getpid()));
  fs::create_directories(dir);
  struct Method {
    const char* name;
    fs::path zip;
  };
  std::vector<Method> methods;
  write_zip(dir / "shrink.zip", 1, 0, data, testenc::shrink(data));
  methods.push_back({"Shrink", dir / "shrink.zip"});
  write_zip(dir / "reduce.zip", 5, 0, data, testenc::reduce(data, {.factor = 4}));
  methods.push_back({"Reduce4", dir / "reduce.zip"});
  testenc::ImplodeOptions big{.large_window = true, .literal_tree = true};
  write_zip(dir / "implode.zip", 6, testenc::implode_flags(big), data, testenc::implode(data, big));
  methods.push_back({"Implode", dir / "implode.zip"});
  std::ofstream(dir / "NOTES.TXT", std::ios::binary) << data;
  if (std::system(("cd '" + dir.string() +
                   "' && 7z a -tzip -mm=Deflate64 d64.zip NOTES.TXT >/dev/null 2>&1")
                      .c_str()) == 0)
    methods.push_back({"Deflate64", dir / "d64.zip"});

  std::printf("%zu MB of text with some binary; seconds (MB/s of the data)\n\n", mb);
  std::printf("%-10s %10s  %-18s %-18s %-18s\n", "method", "stored", "ours", "unzip -t", "7z t");
  auto cell = [&](double s) {
    char buf[32];
    if (s < 0)
      std::snprintf(buf, sizeof buf, "-");
    else
      std::snprintf(buf, sizeof buf, "%.3f (%.0f)", s, static_cast<double>(mb) / s);
    return std::string(buf);
  };
  for (const Method& m : methods) {
    std::string q = "'";  // built in steps: GCC 12 takes "'" + path + "'" for a bad memcpy
    q += m.zip.string();
    q += '\'';
    std::printf("%-10s %10ju  %-18s %-18s %-18s\n", m.name,
                static_cast<uintmax_t>(fs::file_size(m.zip)), cell(ours(m.zip)).c_str(),
                cell(tool("unzip -tq " + q)).c_str(), cell(tool("7z t " + q)).c_str());
  }
  fs::remove_all(dir);
  return 0;
}
