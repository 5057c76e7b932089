// A directory's bookkeeping files (the order, alias and kept-names files) on any
// bytes: whatever they say, loading the directory's index never gives a host name
// that is not one plain name inside the directory (no "/", no "..", no NUL), neither
// for an entry nor for a file made under any DOS name; nor do the kept names a
// directory made again takes back.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dosrules/names.h"
#include "fuzz/fuzz_check.h"
#include "host/directory_index.h"

namespace fs = std::filesystem;

namespace {

const fs::path& folder() {
  return fuzz::run_folder();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The DOS names the bookkeeping's lines may stand for: each line's words as far as
// a "/", upper case.
std::vector<std::string> names_in(const std::string& text) {
  std::vector<std::string> names;
  std::string word;
  for (char c : text) {
    if (c == '/' || c == '\n') {
      if (!word.empty() && word.size() <= 12) names.push_back(word);
      word.clear();
    } else {
      word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
  }
  return names;
}

void check_index(const fs::path& dir, const std::vector<std::string>& tried) {
  struct ::stat st;
  FUZZ_CHECK(::stat(dir.c_str(), &st) == 0, dir.string());
  dos::DirectoryIndex index;
  FUZZ_CHECK(index.load(dir.string(), st), dir.string());
  for (const auto& e : index.entries()) {
    FUZZ_CHECK(fuzz::plain_host_name(e.host_name), e.host_name);
    FUZZ_CHECK(fs::exists(fs::symlink_status(dir / e.host_name)), e.host_name);
    FUZZ_CHECK(fuzz::plain_host_name(index.new_host_name(e.dos_name)), e.dos_name);
  }
  for (const std::string& n : tried) {
    if (const std::string* host = index.host_name(n))
      FUZZ_CHECK(fuzz::plain_host_name(*host), n + " -> " + *host);
    // A file is made under a DOS name (the resolver gives nothing else).
    if (dos::dos_name(n) == n)
      FUZZ_CHECK(fuzz::plain_host_name(index.new_host_name(n)),
                 n + " -> " + index.new_host_name(n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string order = in.ConsumeRandomLengthString(512);
  std::string alias = in.ConsumeRandomLengthString(512);
  std::string kept = in.ConsumeRemainingBytesAsString();

  const fs::path parent = folder() / "P";
  const fs::path dir = parent / "GAME";
  std::error_code ec;
  fs::remove_all(parent, ec);
  fs::create_directories(dir);
  for (const char* name : {"readme.txt", "A long name.txt", "NOTES.TXT", "notes.txt", "aux.c"})
    write_file(dir / name, "x");
  fs::create_directory(dir / "SUB");
  write_file(dir / dos::DirectoryIndex::order_file, order);
  write_file(dir / dos::DirectoryIndex::alias_file, alias);
  write_file(parent / dos::DirectoryIndex::kept_file, kept);

  std::vector<std::string> tried = names_in(order + "\n" + alias + "\n" + kept);
  tried.push_back("README.TXT");
  tried.push_back("ALONGN~1.TXT");
  check_index(dir, tried);

  // The directory removed and made again: it takes back what its parent kept.
  fs::remove_all(dir, ec);
  fs::create_directory(dir);
  dos::DirectoryIndex::take_back_aliases(parent.string(), "GAME");
  check_index(dir, tried);
  check_index(parent, tried);
  return 0;
}
