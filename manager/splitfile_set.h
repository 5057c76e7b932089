// The splitfiles of a set, as a directory shows them: which names are splitfiles,
// and what a gathered set lacks to make a whole zipfile again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manager/services.h"

namespace hv {

// Every splitfile but the last holds exactly this much; the last holds the rest,
// and is empty when the zipfile's size is a multiple of it.
inline constexpr int64_t splitfile_bytes = 327680;
// A set is NAME.1 to at most NAME.99: the pattern NAME.?? copies and deletes no more.
inline constexpr int most_splitfiles = 99;
// The largest zipfile whose set stays within NAME.99.
inline constexpr int64_t largest_split_zipfile = most_splitfiles * splitfile_bytes - 1;

// The number k of a splitfile name NAME.k of the application NAME (the name as DOS
// shows it, NAME in any case and cut to eight characters as DOS cuts it; k decimal,
// from 1, no leading zero), or 0 for any other name.
int splitfile_number(std::string_view file_name, std::string_view name);

struct Splitfile {
  int number = 0;
  int64_t size = 0;
  bool archive = false;  // not yet copied to a disk
};
// The splitfiles among the entries, in numeric order.
std::vector<Splitfile> splitfiles_of(const std::vector<FileEntry>& entries, std::string_view name);

// The file name of splitfile k: NAME.k.
std::string splitfile_name(std::string_view name, int number);

// "NAME.1", or "NAME.1 to NAME.10": the splitfiles first to last.
std::string splitfile_range(std::string_view name, int first, int last);

// The command that joins the splitfiles of NAME in their directory into the zipfile,
// as a screen line tells it: "COPY /B NAME.0+NAME.?? NAME.ZIP".
std::string join_command(std::string_view name);

// What keeps gathered splitfiles from making the whole zipfile, as screen lines (at
// the left edge), two for each fault: splitfiles missing before the last one, one
// short before the last, a last one that is full (the set goes on). Empty when the
// numbers and sizes look whole.
std::vector<std::string> set_faults(const std::vector<Splitfile>& set, std::string_view name);

}  // namespace hv
