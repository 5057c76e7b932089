// hvdos import of a zipfile made elsewhere, or of a folder of them (a collection),
// with no DOS path or C:\HV named: each becomes an application of HV's library
// (ADOPT's work, see dosutils/ziplib/adoption.h), with a progress bar on a terminal,
// plain lines to a pipe, and a table at the end.
#pragma once

#include "host/host_collection.h"

// Gives the exit code: 0 everything adopted (or adopted before), 1 something skipped
// or left out, 2 nothing could be adopted at all.
int adopt_command(const dos::ImportSource& source);
