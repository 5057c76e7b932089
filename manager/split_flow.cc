// SPLIT/MOVE, SPLIT/BACKUP and the rezip entry: C:\HV\NAME.ZIP cut by hvsplit into
// 327680-byte splitfiles beside it, marked with the archive bit, and copied by XCOPY
// /M disk after disk (the bit cleared on each one copied, so the same XCOPY on the
// next disk goes on where the full one ended).
#include <string>

#include "manager/disk_set_screens.h"
#include "manager/split_flow.h"

#include "manager/library_layout.h"
#include "manager/screens.h"
#include "manager/splitfile_set.h"
#include "manager/steps.h"

namespace hv {
namespace {

// XCOPY's exit code word from this on means it could not copy everything (the disk is
// full or cannot be written, or it ended abnormally): the next disk is asked for.
constexpr uint16_t copy_incomplete = 4;

enum class Zipfile { moved, kept };

std::vector<Splitfile> splitfiles_in_library(const Manager& m, Services& s) {
  return splitfiles_of(s.list_files(m.name() + ".*"), m.name());
}

// Deletes NAME.1, NAME.2, ... in the current directory; nothing else that NAME.??
// would match (a file NAME or NAME.XY of the user's).
void delete_splitfiles(const Manager& m, Services& s) {
  for (const Splitfile& f : splitfiles_in_library(m, s)) {
    s.delete_files(splitfile_name(m.name(), f.number));
  }
}

// A message, a beep, a key wait, then the floppy menus again: the zipfile stays as it
// was and nothing was written to a disk.
SetFlowEnd not_split(Services& s, const std::vector<std::string>& lines) {
  clear_screen(s);
  for (const std::string& line : lines) write_line(s, line);
  new_line(s);
  beep(s);
  write_line(s, "Press any key...");
  if (!s.key_wait()) return Ending::broken;
  return SetFlowEnd::floppy_menus();
}

SetFlowEnd too_small_screen(Services& s) {
  return not_split(s, {"Zipfile must be at least 327680 bytes"});
}

// Ctrl-C at a key wait of the flow ends HV there. With SPLIT/MOVE the zipfile is gone
// by then, so the screen says where the application is: every splitfile in C:\HV,
// those XCOPY took (their archive bit cleared) on the disks as well, and how to join
// them again.
Ending stopped_at_key_wait(const Manager& m, Services& s, Zipfile zipfile) {
  const std::vector<Splitfile> set = splitfiles_in_library(m, s);
  if (set.empty()) return Ending::broken;
  const std::string all = splitfile_range(m.name(), set.front().number, set.back().number);
  new_line(s);
  if (zipfile == Zipfile::kept) {
    write_line(s,
               library_zipfile_text(m) + " stays; its splitfiles " + all + " stay in C:\\HV too");
    return Ending::broken;
  }
  write_line(s, library_zipfile_text(m) + " is gone: " + m.name() + " is in its splitfiles " + all +
                    " in C:\\HV");
  int first_copied = 0, last_copied = 0;
  for (const Splitfile& f : set) {
    if (f.archive) continue;
    if (first_copied == 0) first_copied = f.number;
    last_copied = f.number;
  }
  if (first_copied != 0) {
    write_line(s, splitfile_range(m.name(), first_copied, last_copied) + " " +
                      (first_copied == last_copied ? "is" : "are") + " on the disks in " + m.drive +
                      " as well");
  }
  write_line(s, join_command(m.name()) + " in C:\\HV joins them into the zipfile again");
  return Ending::broken;
}

// XCOPY also ends below the threshold when it was stopped (Ctrl-C): splitfiles still
// marked are on no disk yet, and with SPLIT/MOVE they are all that is left of the
// zipfile. They stay, and these lines say so; none when every splitfile was copied.
std::vector<std::string> copy_stopped_lines(const Manager& m, Services& s, Zipfile zipfile) {
  std::vector<int> pending;
  for (const Splitfile& f : splitfiles_in_library(m, s)) {
    if (f.archive) pending.push_back(f.number);
  }
  if (pending.empty()) return {};
  const std::string first = splitfile_name(m.name(), pending.front());
  const std::string last = splitfile_name(m.name(), pending.back());
  std::vector<std::string> lines = {
      "The copy was stopped: " +
          (pending.size() == 1 ? first + " is" : first + " to " + last + " are") +
          " on no disk yet",
      "All splitfiles stay in C:\\HV"};
  if (zipfile == Zipfile::moved) {
    lines.push_back(join_command(m.name()) + " there joins them into the zipfile again");
  }
  return lines;
}

// The last disk may hold the end of an older, longer set written over this one:
// those splitfiles would join the new set on a restore. Every other file stays.
void delete_older_set_end(const Manager& m, Services& s) {
  const std::vector<Splitfile> set = splitfiles_in_library(m, s);
  const int last = set.empty() ? 0 : set.back().number;
  for (const Splitfile& f :
       splitfiles_of(s.list_files(m.drive + "\\" + m.name() + ".*"), m.name())) {
    if (f.number > last) s.delete_files(m.drive + "\\" + splitfile_name(m.name(), f.number));
  }
}

// Copies the splitfiles to one disk after the other, asking for the next whenever
// XCOPY could not copy them all.
Ending copy_passes(Manager& m, Services& s, Zipfile zipfile) {
  const std::string arguments = argument_text({m.name() + ".??", m.drive + "\\", "/m"});
  while (true) {
    clear_screen(s);
    new_line(s);
    const uint16_t word = s.run_program("xcopy", arguments);
    if (word < copy_incomplete) break;
    clear_screen(s);
    write_line(s, "Insert next disk");
    beep(s);
    new_line(s);
    write_line(s, "Press any key when ready...");
    if (!s.key_wait()) return stopped_at_key_wait(m, s, zipfile);
  }
  if (const std::vector<std::string> lines = copy_stopped_lines(m, s, zipfile); !lines.empty()) {
    if (auto ending = tell(s, lines)) return *ending;
    return disk_quit_screen(s);
  }
  delete_older_set_end(m, s);
  delete_splitfiles(m, s);
  return disk_quit_screen(s);
}

// The splitfiles must hold the whole zipfile of `zip_bytes` before it goes: a split that
// ended early (C: filled up) leaves the splitfiles made so far.
bool split_holds_zipfile(const Manager& m, Services& s, int64_t zip_bytes) {
  int64_t split_bytes = 0;
  const std::vector<Splitfile> set = splitfiles_in_library(m, s);
  for (size_t i = 0; i < set.size(); ++i) {
    split_bytes += set[i].size;
    if (set[i].number != static_cast<int>(i) + 1) return false;
  }
  return split_bytes == zip_bytes;
}

SetFlowEnd split_flow(Manager& m, Services& s, Zipfile zipfile) {
  clear_screen(s);
  const std::string zip = m.name() + ".zip";
  // A set holds NAME.1 to NAME.99 at most: NAME.100 would match NAME.?? no more, and
  // be neither copied nor deleted.
  const std::vector<FileEntry> zips = s.list_files(zip);
  const int64_t zip_bytes = zips.empty() ? 0 : zips.front().size;
  if (zip_bytes > largest_split_zipfile) {
    return not_split(s, {"Zipfile is too large to split: a set holds at most " +
                             std::to_string(most_splitfiles) + " splitfiles",
                         "(" + std::to_string(largest_split_zipfile) + " bytes); " + m.name() +
                             ".ZIP holds " + std::to_string(zip_bytes) + " bytes"});
  }
  // Splitfiles left by an earlier run would join the new set where it is shorter.
  delete_splitfiles(m, s);
  {
    Redirect to_nul(s, "nul");
    s.run_program("hvsplit", argument_text({zip, "/s327680", "/l"}));
  }
  if (!s.exists(m.name() + ".2")) s.delete_files(m.name() + ".1");
  if (!s.exists(m.name() + ".1")) return too_small_screen(s);
  if (!split_holds_zipfile(m, s, zip_bytes)) {
    delete_splitfiles(m, s);
    return not_split(s, {"The split failed: the splitfiles do not hold the whole zipfile",
                         "(" + m.name() + ".ZIP needs its size free on C: once more). " + m.name() +
                             ".ZIP stays in C:\\HV."});
  }
  if (zipfile == Zipfile::moved) s.delete_files(zip);
  s.run_program("attrib", argument_text({"+a", m.name() + ".*"}));
  new_line(s);
  if (s.exists(m.name() + ".??")) {
    write_line(s, "Splitfiles will be moved to " + m.drive + "...have disks available");
  }
  new_line(s);
  write_line(s, "Press any key when ready...");
  if (!s.key_wait()) return stopped_at_key_wait(m, s, zipfile);
  return copy_passes(m, s, zipfile);
}

}  // namespace

SetFlowEnd split_move(Manager& m, Services& s) {
  return split_flow(m, s, Zipfile::moved);
}

SetFlowEnd split_backup(Manager& m, Services& s) {
  return split_flow(m, s, Zipfile::kept);
}

SetFlowEnd rezip(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Updating...");
  s.change_directory("\\HV");
  // A zip that failed leaves the files in C:\NAME; the old set on the disks is then
  // still the one copy of the zipfile outside C:, so it is not written over.
  if (const uint16_t word = zip_step(m, s, ZipOutput::nul); word != 0) {
    beep(s);
    new_line(s);
    write_line(s, zip_failed_line(word, library_zipfile_text(m), directory_text(m)));
    write_line(s, "The splitfiles on the disks were not replaced");
    return Ending::finished;
  }
  new_line(s);
  write_line(s, "Insert disk containing " + m.name() + ".1");
  new_line(s);
  write_line(s, "Press any key when ready...");
  if (!s.key_wait()) return Ending::broken;
  // Not the first disk of the set: the not-found screen below the request, which stays.
  if (!s.exists(m.drive + "\\" + m.name() + ".1")) return disk_not_found_screen(m, s);
  return split_move(m, s);
}

}  // namespace hv
