// What many tests need and none should write again: the bytes of host files, a
// temporary folder, names for the cases of a table, and screens as pictures. Pure
// host-side helpers: nothing here starts a machine (the harness does).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hvtest {

// The bytes of a host file; "" when it cannot be opened, what came before a read
// error (a file of /proc whose process ended) when one stops it.
std::string slurp(const std::filesystem::path& path);
// Writes `bytes` as the whole host file, making its folders first.
void spit(const std::filesystem::path& path, const std::string& bytes);

// A new empty folder below the host's temporary folder, for one test; the destructor
// removes it with everything in it, read-only files and folders too.
class TempFolder {
 public:
  // `prefix` starts the folder's name, to tell whose folder is left after a crash.
  explicit TempFolder(const std::string& prefix = "hvtest");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A test name for the case at `index` of a table, from its text: the index, then its
// letters and digits, any run of other characters as one "_" (32 characters at most).
std::string case_name(size_t index, std::string_view text);

// Screen rows as a test writes the screen it expects: a raw string that opens with the
// line break after R"( and holds one line per row, each closed by "|" so that blanks at
// the end of a row show:
//
//   EXPECT_EQ(hvtest::rows_picture(rows), R"(
//   C:\>DIR|
//   |
//    Volume in drive C has no label|
//   )") << hvtest::paste_form(rows);
std::string rows_picture(const std::vector<std::string>& rows);
// The rows in the form above, raw-string quotes and all, ready to paste into a test;
// for failure messages.
std::string paste_form(const std::vector<std::string>& rows);
// A picture with each mark (such as "{size}") replaced by the text a run tells, for the
// parts of a screen that depend on the host (free bytes, sizes).
std::string filled(std::string picture,
                   const std::vector<std::pair<std::string, std::string>>& marks);

}  // namespace hvtest
