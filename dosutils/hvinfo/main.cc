// HVINFO: the manual of HV, the zip-run manager, on the screen a page at a time. Any
// key shows the next page, Esc leaves (so does any key on the last page).
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"

namespace {

// Each page fits the 80 x 25 screen with the line that says how to go on.
const std::vector<std::vector<std::string>> pages = {
    {
        " HVINFO - Run from Zipfiles: the complete information",
        "",
        " HV keeps each application directory C:\\NAME packed as the zipfile",
        " C:\\HV\\NAME.ZIP and runs it from there: it unzips the directory, starts the",
        " application's command word, and zips the directory back when it ends.",
        " Files stay small on the hard disk and travel on floppy disks.",
        "",
        " Start it from the DOS prompt, in any directory (C:\\HV is on the PATH):",
        "",
        "   HV                  this help screen",
        "   HV NAME             the menus for C:\\NAME and C:\\HV\\NAME.ZIP",
        "   HV NAME = WORD      declare WORD as the command word of C:\\NAME",
        "   HV NAME = NONE      the directory has no command word",
        "",
        " NAME is a directory name without a path or an extension. The command word",
        " is kept in C:\\NAME\\NAME.BAT (it runs WORD) and C:\\NAME\\NAME.TGT.",
        "",
        " Each menu waits for one key: the digit of an item. Any other key draws the",
        " menu again. Ctrl-C or Ctrl-Break at a menu ends HV at once.",
    },
    {
        " The menus on drive C:",
        "",
        " Directory not found (neither C:\\NAME nor C:\\HV\\NAME.ZIP exists):",
        "   1 DRIVE A   2 DRIVE B   3 QUIT       look for the zipfile on a floppy",
        "",
        " Directory exists (no zipfile yet):",
        "   1 ZIP       pack C:\\NAME into C:\\HV\\NAME.ZIP; the directory goes away",
        "   2 DRIVE A   3 DRIVE B   4 QUIT",
        "",
        " Zipfile exists in C:\\HV (the directory is packed away):",
        "   1 RUN       unzip, run the command word, zip back",
        "   2 NOZIP after running    run it and leave the directory unzipped",
        "   3 UNZIP zipfile          unzip only",
        "   4 VIEW zipfile           the zipfile's listing",
        "   5 DRIVE A   6 DRIVE B   7 QUIT",
        "",
        " Directory and zipfile both exist:",
        "   1 ZIP       update the zipfile from the directory",
        "   2 RUN then ZIP (only zips if no command word)",
        "   3 DELETE zipfile",
        "   4 DRIVE A   5 DRIVE B   6 QUIT",
    },
    {
        " Floppy disks: DRIVE A and DRIVE B",
        "",
        " After choosing a drive HV shows its free space and what it finds there.",
        "",
        " With the zipfile on C: it offers to take it to the floppy:",
        "   MOVE NAME to disk        copy the zipfile and remove it from C:",
        "   BACKUP NAME to disk      copy the zipfile and keep it on C:",
        "   SPLIT/MOVE and SPLIT/BACKUP 327680 byte splitfiles to disk",
        "                            a zipfile too big for one disk is cut into",
        "                            NAME.1, NAME.2, ... one disk after the other",
        " A directory not yet zipped is zipped first (ZIP then MOVE/BACKUP/SPLIT).",
        " With a zipfile already on the disk: MOVE to zipfile on disk, or UPDATE",
        " zipfile on disk (SPLIT/UPDATE for splitfiles).",
        "",
        " With the zipfile found on the floppy: RUN on C:, NOZIP after running,",
        " UNZIP to C:, COPY zipfile to C:\\HV, VIEW zipfile.",
        "",
        " With splitfiles on the floppy (NAME.1 ...): COPY disk #1, then COPY next",
        " disk for each disk of the set, DISPLAY bytes needed to RESTORE, RESTORE",
        " directory, or RUN then REZIP/SPLIT/MOVE.",
    },
    {
        " Changing disks",
        "",
        " When HV asks for a disk (\"Press any key when ready...\"), put the disk in",
        " and press a key. On this PC, Ctrl-F4 puts the next disk of the set into",
        " A: (Shift-Ctrl-F4 into B:); the terminal's title shows the disk in each",
        " drive. A drive without a disk answers \"Not ready\" and \"Abort, Retry,",
        " Fail?\": put a disk in (Ctrl-F4), then R.",
        "",
        " A full disk stops the copy: nothing half-written is kept, and the next",
        " disk goes on from there.",
        "",
        " Names HV refuses",
        "",
        " HV answers \"Directory not valid\" for the names it must not touch: \\,",
        " C:\\, DOS and HV (in any case), and any name with a wildcard, a path, a",
        " dot or a blank in it (*, ?, \\, /, :, .). HV alone, or with an empty name",
        " (\"\"), shows its help screen. Device names (CON, PRN, AUX, NUL, COM1, ...)",
        " name no directory and no zipfile: HV shows \"Directory not found\".",
        "",
        " One HV works on an application at a time: while HV NAME runs in another",
        " session, HV NAME says \"Another session is using NAME\" and does nothing.",
    },
    {
        " Where HV leaves you",
        "",
        " Whatever you chose, HV ends on drive C:, in the directory that fits what",
        " is on C: now (an empty C:\\NAME is removed first):",
        "",
        "   C:\\NAME    when C:\\NAME still holds files: after UNZIP, NOZIP after",
        "               running, a run without a command word, a zip that failed",
        "   C:\\HV      when C:\\HV\\NAME.ZIP exists and C:\\NAME holds no file: after",
        "               ZIP, RUN, VIEW or QUIT at the zipfile menu",
        "   C:\\        when neither is there: the help screen, QUIT at \"Directory",
        "               not found\", a zipfile moved to a floppy",
        "",
        " So HV GAME then 1 RUN leaves you in C:\\HV, then 3 UNZIP in C:\\GAME.",
        "",
        " Ctrl-C or Ctrl-Break at a menu or at \"Press any key\" ends HV at once,",
        " without this step: you stay where HV was at that moment (C:\\HV at the",
        " menus of drive C:, the floppy's drive after DRIVE A or DRIVE B).",
    },
};

void show_page(size_t index) {
  bios::set_video_mode(bios::video_mode());  // an empty screen, the cursor at the top
  for (const auto& line : pages[index]) bios::write_tty(line + "\r\n");
  bios::set_cursor(24, 0);
  bool last = index + 1 == pages.size();
  bios::write_tty(
      " Page " + std::to_string(index + 1) + " of " + std::to_string(pages.size()) +
      (last ? " - press any key to leave" : " - any key for the next page, Esc to leave"));
}

}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  for (size_t page = 0; page < pages.size(); ++page) {
    show_page(page);
    uint8_t key = dos::read_key();
    if (key == 0) dos::read_key();  // the scan code of an extended key
    if (key == 27) break;
  }
  bios::set_video_mode(bios::video_mode());
  dos::exit(0);
}
