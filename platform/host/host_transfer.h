// Files and folders carried between the host and the machine's drives (hvdos import
// and export), for a user who brings an application in without knowing the folders.
//
// Both ways copy host files as they are: the host names stay (a long name shows to DOS
// under its alias), so do the bytes, the modification time, the read-only bit (the
// host write bit) and the other DOS attributes (the extended attribute user.DOSATTRIB,
// the convention of Samba and Wine). A file that comes in without DOS attributes gets
// the archive bit, as a file copied by DOS does. The platform's own bookkeeping files
// stay behind, and nothing is made under their names. A floppy takes a copy only when
// all of it fits.
//
// Links inside a folder being copied are never followed into a folder: a link is
// copied as the file it points at only when that is a regular file inside the folder
// being copied; every other link (to a folder, the folder itself or one above it, a
// file outside, nothing) is left out and named. What is copied is found by one walk
// before anything is written, so the room check and the copy see the same files, and
// a copy into the folder being copied is refused. A link named as the thing to copy
// (or as the host folder to export into) is followed: the user chose it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_types.h"

namespace dos {

struct TransferReport {
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t bytes = 0;
  std::vector<std::string> skipped;  // "what: why", one per thing left out
  uint64_t links_skipped = 0;        // of those, the links not followed
};

// Copies the host file or folder `host` to `dos_path` ("C:\APPS", "A:\"; empty for C:\).
// An existing directory takes it under its own name; otherwise `dos_path` names the copy.
// An existing file is replaced unless it is read-only (then skipped, with the reason).
Result<TransferReport, std::string> import_from_host(const std::filesystem::path& host,
                                                     std::string_view dos_path);

// Copies the file or directory at `dos_path` to `host`: into it under the file's own
// host name when `host` is an existing folder, else as `host`. A host file already
// there is left as it is and named, unless `overwrite` (then a writable one is
// replaced); a link or a read-only file there always stays.
Result<TransferReport, std::string> export_to_host(std::string_view dos_path,
                                                   const std::filesystem::path& host,
                                                   bool overwrite = false);

}  // namespace dos
