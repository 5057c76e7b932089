#include "manager/floppy.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "manager/disk_set_screens.h"
#include "manager/floppy_disk.h"
#include "manager/library_layout.h"
#include "manager/screens.h"
#include "manager/split_flow.h"
#include "manager/steps.h"

namespace hv {
namespace {

// ---------------------------------------------------------------- names and tests

// NAME with an extension of at most two characters: NAME.1 to NAME.99 (and a bare
// NAME), never NAME.ZIP.
bool has_disk_splitfiles(const Manager& m, Services& s) {
  return s.exists(floppy_file(m, ".??"));
}
bool has_c_zipfile(const Manager& m, Services& s) {
  return s.exists(library_zipfile(m));
}

// One " Directory exists" for each target file present, so two give two lines.
std::vector<std::string> directory_lines(const Manager& m, Services& s) {
  std::vector<std::string> lines;
  for (const char* extension : {".tgt", ".bat", ".com", ".exe"}) {
    if (s.exists(name_file(m, extension))) lines.emplace_back(" Directory exists");
  }
  return lines;
}

// ---------------------------------------------------------------- findings

// A copy to the floppy that did not complete (no disk, a full or write-protected disk)
// leaves C:\HV\NAME.ZIP where it is.
std::vector<std::string> copy_failed_lines(const Manager& m, CopyOutcome outcome) {
  const std::string cause = copy_cause_text(m, outcome, "the disk");
  return {"The copy to " + m.drive + " did not complete" + (cause.empty() ? "" : ": " + cause),
          library_zipfile_text(m) + " was kept"};
}

// A zip into `zipfile` that ended with `word`.
std::string zip_failed_text(const Manager& m, uint16_t word, const std::string& zipfile) {
  return zip_failed_line(word, zipfile, directory_text(m));
}

// ---------------------------------------------------------------- steps to the floppy

// Copies C:\HV\NAME.ZIP into the floppy's root. A copy onto a file empties it first,
// so a copy over the floppy's own NAME.ZIP that cannot complete would take that
// zipfile with it: it is kept on C: meanwhile (as C:\HV\NAME.$$$) and put back.
// Gives the lines that tell what happened when the copy did not complete.
std::optional<std::vector<std::string>> copy_to_disk(const Manager& m, Services& s) {
  const std::string target = disk_zipfile(m);
  if (!s.exists(target)) {
    const CopyOutcome outcome = s.copy_files(library_zipfile(m), m.drive + "\\");
    if (outcome == CopyOutcome::complete) return std::nullopt;
    return copy_failed_lines(m, outcome);
  }
  const std::string saved = "\\HV\\" + m.name() + ".$$$";
  const std::string saved_text = "C:\\HV\\" + m.name() + ".$$$";
  if (s.exists(saved)) {
    return std::vector<std::string>{
        disk_zipfile_text(m) + " was not replaced: " + saved_text + " is in the way",
        library_zipfile_text(m) + " was kept"};
  }
  if (s.copy_files(target, saved) != CopyOutcome::complete) {
    s.delete_files(saved);
    return std::vector<std::string>{
        disk_zipfile_text(m) + " was not replaced: it could not be kept on C: meanwhile",
        library_zipfile_text(m) + " was kept"};
  }
  const CopyOutcome outcome = s.copy_files(library_zipfile(m), m.drive + "\\");
  if (outcome == CopyOutcome::complete) {
    s.delete_files(saved);
    return std::nullopt;
  }
  std::vector<std::string> lines = copy_failed_lines(m, outcome);
  if (s.copy_files(saved, target) == CopyOutcome::complete) {
    s.delete_files(saved);
    lines.push_back(disk_zipfile_text(m) + " was put back as it was");
  } else {
    lines.push_back("The disk's " + disk_zipfile_text(m) + " is kept as " + saved_text);
  }
  return lines;
}

// The move-to-disk steps (drive C: current in C:\HV): copy the C: zipfile into the
// floppy's root, then delete it on C:, but only after a complete copy.
Ending move_to_disk(Manager& m, Services& s) {
  if (has_c_zipfile(m, s)) {
    if (auto failed = copy_to_disk(m, s)) return tell_and_quit(s, *failed);
    s.delete_files(library_zipfile(m));
  }
  return disk_quit_screen(s);
}

// The backup copy: the C: zipfile into the floppy's root; it stays on C:.
Ending backup_copy(Manager& m, Services& s) {
  if (has_c_zipfile(m, s)) {
    if (auto failed = copy_to_disk(m, s)) return tell_and_quit(s, *failed);
  }
  return disk_quit_screen(s);
}

Ending move(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Moving...");
  return move_to_disk(m, s);
}

Ending rezip_then_move(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Moving...");
  s.change_directory("\\hv");
  // A zip that failed leaves C:\NAME newer than the zipfile: nothing is moved then.
  if (const uint16_t word = zip_step(m, s, ZipOutput::nul); word != 0) {
    const std::string stay = word == pkzip_left_files
                                 ? "Zip incomplete: the files it could not store stay in "
                                 : "Zip failed: the files stay in ";
    return tell_and_quit(s, {stay + directory_text(m) + ", nothing was moved to " + m.drive});
  }
  return move_to_disk(m, s);
}

Ending backup(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Backing up...");
  return backup_copy(m, s);
}

// PKZIP into the floppy's zipfile, its temporary copy on C: ("-bc:"), from C:\.
uint16_t zip_into_disk_zipfile(const Manager& m, Services& s, const char* options) {
  s.change_directory("\\");
  Redirect to_nul(s, "nul");
  return s.run_program(
      "pkzip", argument_text({options, disk_zipfile(m), "-bc:", name_directory(m) + "\\*.*"}));
}

Ending move_into_disk_zipfile(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Moving...");
  if (!directory_has_files(m, s)) return move_to_disk(m, s);
  const uint16_t word = zip_into_disk_zipfile(m, s, "-uexmrP");
  s.change_directory("\\hv");
  if (word != 0) return tell_and_quit(s, {zip_failed_text(m, word, disk_zipfile_text(m))});
  // The floppy's zipfile now holds the directory's files: copying the C: zipfile over
  // it would lose them. The C: zipfile may hold files that are nowhere else, so it
  // stays where it is, and the user is told.
  if (has_c_zipfile(m, s)) {
    return tell_and_quit(
        s, {"The files of " + directory_text(m) + " went into " + disk_zipfile_text(m) + ";",
            library_zipfile_text(m) + " was kept as it was"});
  }
  return disk_quit_screen(s);
}

Ending update_disk_zipfile(Manager& m, Services& s) {
  clear_screen(s);
  write_line(s, "Updating...");
  if (!directory_has_files(m, s)) return backup_copy(m, s);
  if (const uint16_t word = zip_into_disk_zipfile(m, s, "-uexrP"); word != 0) {
    return tell_and_quit(s, {zip_failed_text(m, word, disk_zipfile_text(m))});
  }
  return disk_quit_screen(s);
}

// ---------------------------------------------------------------- the floppy screens

// Where a screen of the loop leads: drawn anew from the refresh, reprinted below the
// present lines, the loop begun afresh (a disk-set flow leads back to the floppy
// menus), or the end of the run. Every screen gives it and the loop of floppy_menus
// acts on it: no screen calls back into the one it came from.
struct Next {
  enum Kind { refresh, reprint, restart, end } kind = refresh;
  Ending ending = Ending::finished;
};
Next ended(Ending e) {
  return {Next::end, e};
}
Next after_set_flow(const SetFlowEnd& end) {
  return end.to_floppy_menus ? Next{Next::restart} : ended(end.ending);
}

struct FloppyLoop {
  bool split_zip_tried = false;  // the zip before the split menu is made once a run
};

// The zip for the floppy: PKZIP's own output on the screen. A zip that failed is
// told, so that the refresh does not hide it.
Next zip_for_the_floppy(Manager& m, Services& s) {
  clear_screen(s);
  if (const uint16_t word = zip_step(m, s, ZipOutput::screen); word != 0) {
    if (auto e = tell(s, {zip_failed_text(m, word, library_zipfile_text(m))})) {
      return ended(*e);
    }
  }
  return {};
}

Next zip_first_menu(Manager& m, Services& s) {
  if (m.dir_size.empty()) m.dir_size = s.size_sum(name_directory(m) + "\\*.*");
  MenuBody body;
  body.information = {information_line(m.free_c, " bytes free on C:"),
                      information_line(m.dir_size, " bytes or less to ZIP")};
  body.entered = entered_line(m.parameters);
  body.headlines = {" Directory exists"};
  const Menu<Next> menu = {
      {"ZIP then MOVE/BACKUP/SPLIT", [&] { return zip_for_the_floppy(m, s); }},
      {"QUIT", [&] { return ended(disk_quit_screen(s)); }},
  };
  body.items = item_texts(menu);
  menu_body(s, body);
  return choose(s, menu, Next{}, ended(Ending::broken));
}

Next move_backup_menu(Manager& m, Services& s) {
  MenuBody body;
  body.information = {information_line(m.floppy_free, " bytes free on " + m.drive),
                      information_line(m.zip_size, " bytes minimum to MOVE or BACKUP"),
                      information_line(m.free_c, " bytes free on C:"),
                      information_line(m.zip_size, " X 2 bytes to SPLIT")};
  body.entered = entered_line(m.parameters);
  body.headlines = directory_lines(m, s);
  body.headlines.emplace_back(" Zipfile exists in C:\\HV");
  bool target = false;  // probed once the menu is drawn
  const Menu<Next> menu = {
      {"MOVE " + m.name() + " to disk",
       [&] { return ended(target ? rezip_then_move(m, s) : move(m, s)); }},
      {"BACKUP " + m.name() + " to disk", [&] { return ended(backup(m, s)); }},
      {"SPLIT/MOVE...327680 byte splitfiles to disk",
       [&] { return after_set_flow(split_move(m, s)); }},
      {"SPLIT/BACKUP 327680 byte splitfiles to disk",
       [&] { return after_set_flow(split_backup(m, s)); }},
      {"QUIT", [&] { return ended(disk_quit_screen(s)); }},
  };
  body.items = item_texts(menu);
  menu_body(s, body);
  target = target_probe(m, s);
  return choose(s, menu, Next{target ? Next::reprint : Next::refresh}, ended(Ending::broken));
}

// The item lines of a menu below the findings, and its prompt.
Next below_the_findings(Services& s, const Menu<Next>& menu) {
  item_lines(s, menu);
  new_line(s);
  write_line(s, " Press a number...");
  return choose(s, menu, Next{}, ended(Ending::broken));
}

Next update_menu(Manager& m, Services& s) {
  const Menu<Next> menu = {
      {"MOVE " + m.name() + " to zipfile on disk",
       [&] { return ended(move_into_disk_zipfile(m, s)); }},
      {"UPDATE zipfile on disk", [&] { return ended(update_disk_zipfile(m, s)); }},
      {"QUIT", [&] { return ended(disk_quit_screen(s)); }},
  };
  return below_the_findings(s, menu);
}

// The directory goes into C:\HV\NAME.ZIP before it is split; a zip that failed or left
// files in C:\NAME is told.
Next zip_before_the_split(Manager& m, Services& s) {
  clear_screen(s);
  std::optional<Ending> told;
  if (const uint16_t word = zip_step(m, s, ZipOutput::screen); word != 0) {
    told = tell(s, {zip_failed_text(m, word, library_zipfile_text(m))});
  } else if (target_probe(m, s)) {
    told = tell(
        s, {"The zip left files in " + directory_text(m) + ": the splitfiles will not hold them"});
  }
  if (told) return ended(*told);
  return {};
}

Next split_menu(Manager& m, Services& s, FloppyLoop& loop) {
  if (target_probe(m, s) && !loop.split_zip_tried) {
    // Once only: a zip that could not empty C:\NAME would otherwise come round again
    // without end.
    loop.split_zip_tried = true;
    return zip_before_the_split(m, s);
  }
  s.change_directory("\\hv");
  const Menu<Next> menu = {
      {"SPLIT/MOVE...327680 byte splitfiles to disk",
       [&] { return after_set_flow(split_move(m, s)); }},
      {"SPLIT/UPDATE 327680 byte splitfiles to disk",
       [&] { return after_set_flow(split_backup(m, s)); }},
      {"QUIT", [&] { return ended(disk_quit_screen(s)); }},
  };
  return below_the_findings(s, menu);
}

enum class Variant { zipfile, splitfiles };  // NAME.ZIP on the floppy; splitfiles only

Next disk_zipfile_screen(Manager& m, Services& s, Variant variant, FloppyLoop& loop) {
  if (variant == Variant::zipfile) {
    write_line(s, information_line(m.floppy_free, " bytes free on " + m.drive));
    if (!directory_has_files(m, s)) {
      write_line(s, " 0 bytes to MOVE or UPDATE");
    } else {
      write_line(s, " 0 bytes minimum to MOVE or UPDATE");
      write_line(s, information_line(m.free_c, " bytes free on C:"));
      write_line(s, information_line(m.floppy_zip_size, " bytes minimum needed on C:"));
    }
  } else {
    write_line(s, information_line(m.free_c, " bytes free on C:"));
    write_line(s, information_line(m.zip_size, " X 2 bytes to SPLIT"));
  }
  new_line(s);
  write_line(s, entered_line(m.parameters));
  new_line(s);
  if (has_disk_zipfile(m, s)) write_line(s, " Zipfile exists in " + m.drive + "\\");
  const bool splitfiles = has_disk_splitfiles(m, s);
  if (splitfiles) write_line(s, " Splitfile exists in " + m.drive + "\\");
  for (const std::string& line : directory_lines(m, s)) write_line(s, line);
  if (has_c_zipfile(m, s)) write_line(s, " Zipfile exists in C:\\HV");
  new_line(s);
  return splitfiles ? split_menu(m, s, loop) : update_menu(m, s);
}

// From the disk splitfiles test on (the reprint's entry): the C: zipfile is there.
Next c_zipfile_screens(Manager& m, Services& s, FloppyLoop& loop) {
  if (has_disk_splitfiles(m, s)) return disk_zipfile_screen(m, s, Variant::splitfiles, loop);
  return move_backup_menu(m, s);
}

}  // namespace

Ending floppy_menus(Manager& m, Services& s) {
  FloppyLoop loop;
  Next next;
  while (true) {
    if (next.kind == Next::restart) {
      loop = FloppyLoop();
      next = Next();
    }
    if (next.kind == Next::refresh) {
      read_floppy_first(m, s);
      clear_screen(s);
      banner(s);
      s.change_drive("c:");
      m.zip_size = s.size_sum(library_zipfile(m));
      if (has_disk_zipfile(m, s)) {
        next = disk_zipfile_screen(m, s, Variant::zipfile, loop);
      } else if (has_c_zipfile(m, s)) {
        next = c_zipfile_screens(m, s, loop);
      } else {
        next = zip_first_menu(m, s);
      }
    } else if (next.kind == Next::reprint) {
      next = c_zipfile_screens(m, s, loop);
    } else {
      return next.ending;
    }
  }
}

Ending drive_selection(Manager& m, Services& s, char letter) {
  choose_drive(m, s, letter);
  if (!disk_prompt(
          s, "Disk must be in drive " + m.drive + "...must be disk #1 to process splitfiles")) {
    return Ending::broken;
  }
  clear_screen(s);
  s.change_drive(m.drive);
  m.floppy_free = s.free_space(m.drive);
  // Floppy start: the size of the floppy's zipfile is taken once.
  if (has_disk_zipfile(m, s)) m.floppy_zip_size = s.size_sum(disk_zipfile(m));
  return floppy_menus(m, s);
}

}  // namespace hv
