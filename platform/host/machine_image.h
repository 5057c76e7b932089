// A fresh machine's contents as data: the machine image. The platform knows no
// program of its own; hvdos hands it the image that the package installs beside its
// programs (libexec/hvdos/machine/image.txt, with the files it names below it).
//
// The image is a text of one entry a line, made on drive C: in the order given:
//
//   program C:\DOS\PKZIP.EXE pkzip   a program of the package: a stub file marks it
//                                    on the drive, host-programs.cfg lists it
//   file    C:\AUTOEXEC.BAT          a file holding the bytes of C/AUTOEXEC.BAT
//                                    beside the image
//   dir     C:\DOS                   a directory
//   app     C:\GAME                  an application directory: made on a fresh
//                                    machine only (HV zips it away), so booting later
//                                    puts nothing back into it
//
// Blank lines and lines that start with "#" are comments.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_programs.h"
#include "platform/dos_types.h"

namespace dos {

struct ImageEntry {
  enum class Kind { program, file, directory, application };
  Kind kind = Kind::file;
  std::string dos_path;  // full and upper case: "C:\GAME\SCORES.TXT"
  std::string program;   // a program: its name in the libexec folder
  std::string bytes;     // a file: its contents
};

struct MachineImage {
  std::vector<ImageEntry> entries;
  // The programs, as the machine's list of host programs gives them.
  std::vector<HostProgram> programs() const;
};

// The image of `text`. A file's bytes come from `read_source` ("C/GAME/SCORES.TXT",
// relative to the image), nullopt when it cannot be read. A message names the line
// at fault.
Result<MachineImage, std::string> parse_machine_image(
    std::string_view text,
    const std::function<std::optional<std::string>(const std::string&)>& read_source);

// The image in `file` and the files beside it.
Result<MachineImage, std::string> load_machine_image(const std::filesystem::path& file);

// The image the package installs: <libexec folder>/machine/image.txt.
std::filesystem::path installed_machine_image();

}  // namespace dos
