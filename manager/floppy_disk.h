// The disk in the chosen floppy drive: the drive chosen and its disk prompt, the
// floppy's files as paths and as the screens name them, the read that lets DOS ask
// its question first, and why a copy to or from the floppy did not complete.
#pragma once

#include <string>
#include <string_view>

#include "manager/manager_state.h"
#include "manager/services.h"

namespace hv {

// DRIVE A / DRIVE B: `m.drive` becomes "A:" or "B:" (any letter but B is A), and the
// current drive.
void choose_drive(Manager& m, Services& s, char letter);

// Clear screen, the message at the left edge, a beep on a line of its own, "Press any
// key when ready..." and the key wait (a disk may be changed there). False when the
// keys ended.
bool disk_prompt(Services& s, std::string_view message);

// Paths on the floppy `m.drive`: "A:\NAME" + extension.
std::string floppy_file(const Manager& m, std::string_view extension);
std::string disk_zipfile(const Manager& m);  // "A:\NAME.zip"
// "A:\NAME.ZIP": how the screens name the floppy's zipfile.
std::string disk_zipfile_text(const Manager& m);
bool has_disk_zipfile(const Manager& m, Services& s);

// The floppy is read before a screen of its findings is cleared: DOS's question for a
// drive without a disk (asked once per key) then stands below what the user answered,
// and the screen is drawn whole after it.
void read_floppy_first(const Manager& m, Services& s);

// Why a copy between the floppy and C: did not complete, as the screens say it: the
// floppy not ready, or the destination `to` ("the disk", "C:") full or write-protected;
// "" when no cause is known (the source could not be read).
std::string copy_cause_text(const Manager& m, CopyOutcome outcome, const std::string& to);

}  // namespace hv
