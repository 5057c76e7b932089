// hvdos library [--json]: HV's library at a glance. Each application of C:\HV: its
// NAME, the zipfile's size, its number of files, the command word (a word, NONE, its
// own program, or "needs a word"), whether C:\NAME is unzipped now, and which disks
// of A: and B: hold its zipfile or splitfiles.
#pragma once

#include <string>
#include <vector>

int library_command(const std::vector<std::string>& args);
