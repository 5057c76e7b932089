// What `hvdos import` brings when no DOS path (or C:\HV) is named: a zipfile made
// elsewhere, to be adopted as an application of HV's library, or a collection of them
// (a folder whose top holds zipfiles and no folder), each adopted in turn; anything
// else is copied as it is. The machine remembers what it adopted (adopted.cfg in the
// machine folder, outside every drive), so importing a collection again takes only
// what is new.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct HostFile {
  std::filesystem::path path;
  std::string name;  // the host name ("Keen 4.zip")
  uint64_t size = 0;
  int64_t modified_ns = 0;
  bool zipfile = false;  // a regular file whose name ends in .zip, in any case
  // Why it is none, for a collection's table: "not a zipfile", "a link (links are not
  // followed)", "not a regular file" (a pipe, a device).
  std::string not_zipfile;
};

struct ImportSource {
  enum class Kind { zipfile, collection, other };
  Kind kind = Kind::other;
  std::vector<HostFile> files;  // the zipfile; or the collection's files, by name
};

// Looks at `host` without following links inside it.
ImportSource classify_import(const std::filesystem::path& host);

// The name under which this host file was adopted before, if it was: the same path,
// size and time, or the same bytes (a zipfile downloaded again, or moved).
std::optional<std::string> adopted_before(const HostFile& file);
// Remembers the adoption of `file` as `name`.
void record_adoption(const HostFile& file, std::string_view name);

// The names of the files at the root of disk `disk` ("DISK2") of floppy drive `drive`
// (0 = A:), upper case as DOS shows them; none for a disk that is not there.
std::vector<std::string> disk_root_names(int drive, const std::string& disk);

// Whether the host command's standard output is a terminal (a progress bar drawn in
// place), not a pipe or a file (plain lines).
bool output_is_terminal();
// The width of that terminal in columns; 0 when it does not say.
int output_columns();

}  // namespace dos
