// PKZIP of our PC: adds, updates, freshens, moves into and lists zipfiles.
#pragma once

#include "ziplib/zip_command.h"

namespace ziplib {

// Carries out the command; gives the exit code: 0 when everything asked was done, 1
// when nothing changed (a bad zipfile, one another program is writing, a full disk),
// 2 when the zipfile was written but a file was left out of it or, with -m, left
// behind (each is named). A zipfile is only ever replaced by a complete new one that
// reads back sound, and -m removes a file only while the new zipfile, in place, holds
// exactly its content.
int run_pkzip(const ZipCommand& cmd);

// The usage screen, for no arguments and after a bad option.
const char* pkzip_usage();

}  // namespace ziplib
