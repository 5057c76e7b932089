// PKZIP of our PC: adds, updates, freshens, moves into and lists zipfiles.
#pragma once

#include "zip_command.h"

namespace ziplib {

// Carries out the command; gives the exit code (0 when everything asked was done).
// A zipfile is only ever replaced by a complete new one that reads back sound, and
// -m removes a file only once the zipfile holding an up-to-date copy is in place.
int run_pkzip(const ZipCommand& cmd);

// The usage screen, for no arguments and after a bad option.
const char* pkzip_usage();

}  // namespace ziplib
