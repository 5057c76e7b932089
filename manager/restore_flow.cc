// The restore from a set of splitfiles: the disks copied one after the other into
// C:\NAME, joined there by COPY /B into a zipfile, the zipfile tested, then unzipped
// into C:\NAME (RESTORE) or, from C:\HV, unzipped, run and written as a new set
// (RUN then REZIP/SPLIT/MOVE).
#include "manager/restore_flow.h"

#include <optional>
#include <string>
#include <vector>

#include "manager/disk_set_screens.h"
#include "manager/library_layout.h"
#include "manager/screens.h"
#include "manager/splitfile_set.h"
#include "manager/steps.h"

namespace hv {
namespace {

enum class Target { directory, library };  // C:\NAME\NAME.ZIP or C:\HV\NAME.ZIP

// The zipfile of the join as the copy names it, and as PKUNZIP names it.
std::string joined_file(const Manager& m, Target t) {
  return t == Target::directory ? m.name() + ".zip" : "\\hv\\" + m.name() + ".zip";
}
std::string joined_zipfile(const Manager& m, Target t) {
  return t == Target::directory ? m.name() : "\\hv\\" + m.name();
}

std::vector<Splitfile> gathered(const Manager& m, Services& s) {
  return splitfiles_of(s.list_files(m.name() + ".??"), m.name());
}

// The splitfiles in C:\NAME, and nothing else of the names NAME.?? stands for.
void delete_gathered(const Manager& m, Services& s) {
  for (const Splitfile& f : gathered(m, s)) s.delete_files(splitfile_name(m.name(), f.number));
}

// False when the keys ended at its key wait.
bool copy_a_disk(const Manager& m, Services& s) {
  clear_screen(s);
  s.run_program("xcopy", argument_text({m.drive + "\\" + m.name() + ".??", name_directory(m)}));
  return press_any_key(s);
}

enum class Join {
  whole,      // the zipfile is there and every entry tested good
  not_whole,  // the user was told why; the next-disk menu follows
  broken,     // the keys ended
};

// Tells the user why nothing was restored, and waits for a key; the next-disk menu
// follows, where the disk that is missing can still be copied.
Join not_restored(Services& s, const std::vector<std::string>& lines) {
  return tell(s, lines) ? Join::broken : Join::not_whole;
}

// Why the gathered splitfiles `set` in C:\NAME (current directory) did not make a
// whole zipfile, as screen lines, two for each fault.
std::vector<std::string> join_faults(const Manager& m, Services& s,
                                     const std::vector<Splitfile>& set) {
  std::vector<std::string> faults = set_faults(set, m.name());
  // NAME.?? also takes a file NAME.XY or NAME that came with a disk: COPY joined it in.
  for (const FileEntry& f : s.list_files(m.name() + ".??")) {
    if (splitfile_number(f.name, m.name()) == 0) {
      faults.push_back(f.name + ", copied from a disk, is no splitfile but was joined too:");
      faults.push_back("move it out of " + directory_text(m) + " before RESTORE");
    }
  }
  if (faults.empty()) {
    faults = {"All splitfiles are there, but the zipfile they make is damaged:",
              "a disk may be damaged or belong to another set"};
  }
  return faults;
}

// Joins the splitfiles in C:\NAME (current directory) into the target zipfile and
// tests every entry of it. When it is not whole the user has been told what is
// missing, nothing of the splitfiles or the disks has been touched, and the zipfile
// made of them is gone again.
Join join(const Manager& m, Services& s, Target target) {
  const std::string zip = joined_file(m, target);
  if (target == Target::library && s.exists(zip)) {
    return not_restored(s, {library_zipfile_text(m) + " exists, and RUN would replace it:",
                            "RESTORE directory instead, or move that zipfile away first"});
  }
  s.run_program("attrib", argument_text({"-a", m.name() + ".??"}));
  {
    Redirect to_nul(s, "nul");
    s.run_command("copy /b " + m.name() + ".0 + " + m.name() + ".?? " + zip);
  }
  const std::vector<Splitfile> set = gathered(m, s);
  if (!s.exists(zip)) {
    if (set.empty()) {
      return not_restored(s, {"No splitfile of " + m.name() + " has been copied to " +
                                  directory_text(m) + " yet: nothing to RESTORE",
                              "Insert disk #1 of the set and press 1 to COPY it"});
    }
    return not_restored(
        s, {"The splitfiles could not be joined into " + m.name() + ".ZIP: is drive C: full?"});
  }
  uint16_t word;
  {
    Redirect to_nul(s, "nul");
    word = s.run_program("pkunzip", argument_text({"-t", joined_zipfile(m, target)}));
  }
  if (word == 0) return Join::whole;
  s.delete_files(zip);
  std::vector<std::string> lines = {
      "The splitfiles do not make a whole zipfile: nothing was restored or deleted"};
  const std::vector<std::string> faults = join_faults(m, s, set);
  lines.insert(lines.end(), faults.begin(), faults.end());
  lines.push_back("Insert the disk that is missing, press 1 to COPY it, then RESTORE again");
  return not_restored(s, lines);
}

// PKUNZIP restores C:\NAME only, from the joined zipfile; true when it did.
bool unzip_joined(const Manager& m, Services& s, Target target) {
  const UnzipOutcome outcome = unzip_step(m, s, joined_zipfile(m, target));
  if (outcome.left_out) {
    write_line(s, "The zipfile holds files outside " + directory_text(m) + ": they were left out");
  }
  return outcome.word == 0;
}

void unzip_failed(const Manager& m, Services& s, Target target) {
  beep(s);
  new_line(s);
  write_line(s, std::string("Unzip failed: ") +
                    (target == Target::library ? "nothing was run, " : "") + "the zipfile " +
                    (target == Target::library ? library_zipfile_text(m)
                                               : directory_text(m) + "\\" + m.name() + ".ZIP") +
                    " was kept");
  write_line(s, "The directory " + directory_text(m) + " may be incomplete");
}

// RESTORE directory: gives nullopt to go back to the next-disk menu.
std::optional<Ending> restore_directory(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Restoring...");
  s.change_directory(name_directory(m));
  switch (join(m, s, Target::directory)) {
    case Join::whole:
      break;
    case Join::not_whole:
      return std::nullopt;
    case Join::broken:
      return Ending::broken;
  }
  delete_gathered(m, s);
  if (!unzip_joined(m, s, Target::directory)) {
    unzip_failed(m, s, Target::directory);
    return Ending::finished;
  }
  s.delete_files(joined_file(m, Target::directory));
  return disk_quit_screen(s);
}

// RUN then REZIP/SPLIT/MOVE: gives nullopt to go back to the next-disk menu.
std::optional<SetFlowEnd> run_then_rezip(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Restoring...");
  s.change_directory(name_directory(m));
  switch (join(m, s, Target::library)) {
    case Join::whole:
      break;
    case Join::not_whole:
      return std::nullopt;
    case Join::broken:
      return Ending::broken;
  }
  // The splitfiles go before the unzip, so that none of the application's own files
  // that bears such a name is taken for one.
  delete_gathered(m, s);
  if (!unzip_joined(m, s, Target::library)) {
    unzip_failed(m, s, Target::library);
    return Ending::finished;
  }
  if (has_no_command_word(m, s)) {
    s.delete_files(library_zipfile(m));
    new_line(s);
    write_line(s, "Remove disk from drive bay");
    return no_command_word_ending(m, s);
  }
  run_step(m, s);
  return rezip(m, s);
}

std::optional<Ending> display_bytes(Manager& m, Services& s) {
  clear_screen(s);
  s.change_directory(name_directory(m));
  {
    Redirect to_listing(s, "#");
    s.run_command("dir " + m.name() + ".??");
  }
  s.run_program("find", argument_text({"\"bytes\"", "#"}));
  write_line(s, std::string(20, ' ') + "bytes X 2 to RESTORE");
  s.delete_files("#");
  if (!press_any_key(s)) return Ending::broken;
  return std::nullopt;
}

// The disk in the drive copied, then the next-disk menu until RESTORE or RUN.
SetFlowEnd gather_disks(Manager& m, Services& s) {
  bool copy = true;
  // Each step gives nullopt for the next-disk menu again.
  const Menu<std::optional<SetFlowEnd>> menu = {
      {"COPY next disk",
       [&] {
         copy = true;
         return std::nullopt;
       }},
      {"DISPLAY bytes needed to RESTORE", [&] { return display_bytes(m, s); }},
      {"RESTORE directory", [&] { return restore_directory(m, s); }},
      {"RUN then REZIP/SPLIT/MOVE", [&] { return run_then_rezip(m, s); }},
  };
  while (true) {
    if (copy && !copy_a_disk(m, s)) return Ending::broken;
    copy = false;
    clear_screen(s);
    banner(s);
    write_line(s, information_line(m.free_c, " bytes free on C:"));
    new_line(s);
    write_line(s, " Insert next disk, then press 1");
    new_line(s);
    write_line(s, menu_item(1, menu[0].text));
    new_line(s);
    new_line(s);
    write_line(s, " If ALL splitfiles have been copied, remove disk and select:");
    new_line(s);
    for (size_t i = 1; i < menu.size(); ++i) {
      write_line(s, menu_item(static_cast<int>(i + 1), menu[i].text));
    }
    new_line(s);
    write_line(s, " Press a number...");
    if (const auto next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
}

// Copies disk #1 into C:\NAME (made when it is missing), then the next disks.
SetFlowEnd copy_first_disk(Manager& m, Services& s) {
  if (!s.exists(name_directory(m) + "\\nul")) s.make_directory("c:\\" + m.name());
  return gather_disks(m, s);
}

}  // namespace

SetFlowEnd splitfile_menu(Manager& m, Services& s) {
  const Menu<std::optional<SetFlowEnd>> menu = {
      {"COPY disk #1", [&] { return copy_first_disk(m, s); }},
      {"QUIT", [&] { return disk_quit_screen(s); }},
  };
  while (true) {
    clear_screen(s);
    banner(s);
    m.splitfile_size = s.size_sum(m.drive + "\\" + m.name() + ".1");
    s.change_drive("C:");
    MenuBody body;
    body.information = {
        information_line(m.free_c, " bytes free on C:"),
        information_line(m.splitfile_size, " bytes X number of splitfiles to COPY to C:")};
    body.entered = entered_line(m.parameters);
    body.headlines = {" Splitfiles exist on disk...copy disks IN ORDER, then RESTORE directory"};
    body.items = item_texts(menu);
    menu_body(s, body);
    if (const auto next = choose(s, menu, std::nullopt, Ending::broken)) return *next;
  }
}

}  // namespace hv
