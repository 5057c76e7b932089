// Which program files of the machine run as host programs: the machine's list,
// <machine>/host-programs.cfg, kept outside every drive so that nothing on a drive
// can add itself to it. One program a line, its DOS path, "=", the host program it
// starts:
//
//   C:\DOS\PKZIP.EXE = pkzip                    a program of the package (libexec)
//   C:\TOOLS\MYTOOL.EXE = /home/me/bin/mytool   any host program, by absolute path
//
// Blank lines and lines that start with "#" are comments; the first line of a DOS
// path counts. A fresh machine lists the
// package's own program files; booting lists them again if a line went missing and
// keeps every other line. The file on the drive only marks where the program is:
// what runs is the host program the list names, never the file's own bytes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct HostProgram {
  std::string dos_path;      // full, upper case: "C:\DOS\PKZIP.EXE"
  std::string host_program;  // "pkzip" (in the libexec folder) or "/abs/path"
  bool operator==(const HostProgram&) const = default;
};

// The list's entries. Lines that name no full DOS path, or no bare program name or
// absolute host path, list nothing.
std::vector<HostProgram> parse_host_programs(std::string_view text);

// `text` with every one of `programs` listed: a line of the same DOS path is
// replaced, a missing one added at the end; every other line is kept as it is.
std::string list_host_programs(std::string_view text, const std::vector<HostProgram>& programs);

// <machine>/host-programs.cfg of the machine in use.
std::filesystem::path host_programs_file();

// The host file that the program file `dos_path` (a full DOS path) starts, when the
// machine lists it: a bare name lies in the package's libexec folder.
std::optional<std::string> listed_host_program(std::string_view dos_path);

}  // namespace dos
