// PKUNZIP of our PC: extracts, tests and lists zipfiles.
#pragma once

#include "ziplib/zip_command.h"

namespace ziplib {

// Carries out the command; gives the exit code: 0 when every entry asked for is on
// the disk or tested sound, 1 when some entries were not extracted (each is named; the
// rest were), 2 when there is no zipfile that can be read, 3 when the disk filled.
// Never asks a question: a file on the disk that is newer than the zipfile's copy is
// kept with a message and counts as there (-o replaces it), an entry that would land
// outside the target is refused, and a file is only ever put in place once it is
// complete.
int run_pkunzip(const UnzipCommand& cmd);

const char* pkunzip_usage();

}  // namespace ziplib
