/*
 * Plays PKZIP and PKUNZIP by splitting an argument text into words, changing a MemoryDisk to match
 * and returning an exit code word. The fakes themselves stay as the test set them: a zip writes
 * marker bytes to the disk and leaves `stored` alone, and an unzip restores from `stored`, not
 * from the zipfile's bytes. Those bytes matter to an unzip only when `readable` has entries, and
 * then they decide whether it goes ahead.
 */
#include "tests/toolkit/fake_archivers.h"

#include <algorithm>

#include "dosrules/paths.h"

namespace hvtest {
namespace {

// A leading or doubled space makes an empty stretch, which is skipped: " -t A" gives "-t" and "A".
std::vector<std::string> words_of(std::string_view arguments) {
  std::vector<std::string> words;
  for (size_t at = 0; at < arguments.size();) {
    const size_t end = std::min(arguments.find(' ', at), arguments.size());
    if (end > at) words.emplace_back(arguments.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The folder a pattern names ("\GAME\*.*" and "GAME\*.*" are "GAME").
std::string folder_of(std::string pattern) {
  std::string dir = dos::directory_part(pattern);
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == ':')) dir.pop_back();
  while (!dir.empty() && dir.front() == '\\') dir.erase(0, 1);
  return dir;
}

std::string zipfile_path(const MemoryDisk& disk, std::string name) {
  if (dos::file_part(name).find('.') == std::string::npos) name += ".ZIP";
  return disk.full(name);
}

}  // namespace

uint16_t FakeArchivers::pkzip(MemoryDisk& disk, std::string_view arguments,
                              const std::string& output) const {
  const std::vector<std::string> words = words_of(arguments);
  if (words.size() < 2) return 16;
  // The listing comes before the zip_word check, so a zip set to fail can still be listed.
  if (words[0] == "-vbs") {
    std::vector<std::string> names;
    for (const auto& [path, bytes] : stored) names.push_back(path);
    if (!output.empty() && output != "nul") disk.files[output] = pkzip_listing(names);
    return 0;
  }
  if (zip_word != 0) return zip_word;
  // The closing backslash keeps C:\GAMES\OTHER out when the folder is C:\GAME.
  const std::string folder = disk.full("\\" + folder_of(words.back())) + "\\";
  const bool move = words[0].find('m') != std::string::npos;
  std::string content = "zip";
  for (auto it = disk.files.begin(); it != disk.files.end();) {
    if (!it->first.starts_with(folder)) {
      ++it;
      continue;
    }
    content += "+" + it->first.substr(folder.size());
    if (move) {
      // The path is the key inside the files entry, so the attribute byte must go before that
      // entry does.
      disk.attributes.erase(it->first);
      it = disk.files.erase(it);
    } else {
      ++it;
    }
  }
  // Written after the loop, so the new zipfile is not among the files it takes.
  disk.add_file(zipfile_path(disk, words[1]), zipfile_bytes.value_or(content));
  return 0;
}

uint16_t FakeArchivers::pkunzip(MemoryDisk& disk, std::string_view arguments) const {
  const std::vector<std::string> words = words_of(arguments);
  if (words.size() < 2) return 16;
  if (!readable.empty()) {
    const std::string zipfile = zipfile_path(disk, words[1]);
    if (!disk.has(zipfile)) return 2;
    if (std::find(readable.begin(), readable.end(), disk.content(zipfile)) == readable.end())
      return 1;
  }
  if (words[0] == "-t") return 0;
  const std::string folder = words.size() >= 4 ? folder_of(words[3]) : "";
  for (const auto& [path, bytes] : stored) {
    if (folder.empty() || path.starts_with(folder + "\\")) disk.add_file("C:\\" + path, bytes);
  }
  return unzip_word;
}

std::string pkzip_listing(const std::vector<std::string>& stored) {
  std::string listing = "--------  ------  -----  --------  -----  ----\r\n";
  for (std::string name : stored) {
    std::replace(name.begin(), name.end(), '\\', '/');
    listing += "      10      10     0%  12-21-26  01:02  " + name + "\r\n";
  }
  return listing + "--------  ------  -----                   ----\r\n";
}

}  // namespace hvtest
