// The stand-ins for PKZIP and PKUNZIP that tests of HV's flows run on the in-memory
// disk instead of the archivers: what a zipfile holds is set by the test, and each run
// does to the disk what the real one would do to the files it names.
//
//   FakeArchivers zip;
//   zip.stored = {{"GAME\\GAME.BAT", "@echo off\r\n"}};
//   zip.pkunzip(disk, " -d C:\\HV\\GAME.ZIP c:\\ GAME\\*.*");  // C:\GAME\GAME.BAT is back
//
// The arguments are HV's argument texts: options first (" -vbs ZIPFILE", " -d ZIPFILE
// c:\ NAME\*.*", " -t ZIPFILE", " -uexmrP ZIPFILE [-bc:] \NAME\*.*").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/toolkit/memory_disk.h"

namespace hvtest {

struct FakeArchivers {
  // The entries of every zipfile, by path below the root of C: ("GAME\GAME.BAT"), with
  // the bytes PKUNZIP writes for each: PKZIP -vbs lists them.
  std::vector<std::pair<std::string, std::string>> stored;
  uint16_t unzip_word = 0;  // PKUNZIP's exit code word, after it has restored
  uint16_t zip_word = 0;    // PKZIP's for a zip (not a listing): nonzero does nothing
  // When not empty, the only zipfiles PKUNZIP can read, by their bytes: a zipfile that
  // is not there gives 2, one of other bytes (damaged) gives 1 and restores nothing.
  std::vector<std::string> readable;
  // What PKZIP writes as the zipfile it updates; unset: "zip" and "+" and the name of
  // each file it took below the folder it was given ("zip+GAME.BAT+SCORES.TXT").
  std::optional<std::string> zipfile_bytes;

  // PKZIP: -vbs writes the listing of `stored` to `output` (a full path); a zip writes
  // the zipfile (".ZIP" added where its name has no extension) and, with "m" among its
  // options, takes away the files of the folder it stored.
  uint16_t pkzip(MemoryDisk& disk, std::string_view arguments, const std::string& output) const;
  // PKUNZIP: -d brings back the entries below the folder its pattern names (all without
  // one) into C:\; -t reads the zipfile only.
  uint16_t pkunzip(MemoryDisk& disk, std::string_view arguments) const;
};

// What PKZIP -vbs writes of a zipfile whose entries are `stored` (DOS paths below the
// zipfile's folder, "GAME\GAME.BAT"): 10 bytes each, one date.
std::string pkzip_listing(const std::vector<std::string>& stored);

}  // namespace hvtest
