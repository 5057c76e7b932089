// The command lines of PKZIP and PKUNZIP as our PC's versions read them.
//
//   PKZIP [options] zipfile [options] [filespec...]
//   PKUNZIP [options] zipfile [target\] [filespec...]
//
// Options start with "-" or "/" and may be joined ("-uexmrP") or apart ("-u -ex");
// they are case-insensitive except p (paths below the filespec's directory) and
// P (paths from the root). A zipfile named without extension means NAME.ZIP.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_types.h"

namespace ziplib {

// -v modifiers: b brief; the listing in stored order unless sorted by
// n name, e extension, d date, s size, p percentage (r reverses the order).
struct ViewOptions {
  bool brief = false;
  char sort = 0;  // 0, 'n', 'e', 'd', 's', 'p'
  bool reverse = false;
};

enum class ZipAction { add, update, freshen, view };
enum class PathMode { name_only, below_filespec, from_root };

struct ZipCommand {
  ZipAction action = ZipAction::add;
  int level = 9;  // libdeflate's scale: -e0 stores, -es 1, -ef 3, -en 6, -ex 10
  bool move = false;
  bool recurse = false;
  PathMode paths = PathMode::name_only;
  std::string temp_path;  // -b: where the new zipfile is built ("c:")
  ViewOptions view;
  std::string zipfile;  // as typed
  std::vector<std::string> filespecs;
};

struct UnzipCommand {
  bool directories = false;  // -d: entries land under their stored directories
  bool overwrite = false;    // -o: also replace a file newer than the zipfile's copy
  bool newer_only = false;   // -n: only what is missing or older on the disk
  bool test = false;         // -t: check every entry, write nothing
  bool view = false;         // -v
  ViewOptions view_options;
  std::string zipfile;
  std::string target;  // "" for the current directory
  std::vector<std::string> filespecs;
};

// The command, or on a bad option or a missing zipfile name the message saying which.
dos::Result<ZipCommand, std::string> parse_zip_command(const std::vector<std::string>& words);
// `is_directory` tells whether the word after the zipfile names a directory (then it is
// the target, as one ending in "\" or ":" always is).
dos::Result<UnzipCommand, std::string> parse_unzip_command(
    const std::vector<std::string>& words,
    const std::function<bool(const std::string&)>& is_directory = nullptr);

// "NAME" -> "NAME.ZIP", "A:\NAME" -> "A:\NAME.ZIP"; a name with an extension stays.
std::string with_zip_extension(const std::string& name);

}  // namespace ziplib
