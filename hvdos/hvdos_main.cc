// hvdos: boots a machine of our PC and runs the command interpreter, one command line
// or the prompt; and host commands for the machine (the disks in the floppy drives).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bios/keyboard.h"
#include "dos/process.h"
#include "host/machine.h"
#include "host/session.h"
#include "hvdos/library_command.h"
#include "hvdos/transfer_command.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace {

const char* const usage_text =
    "Usage: hvdos [--cwd-file FILE] [/C COMMAND LINE...]\n"
    "       hvdos disk A|B [N|none|new --image|insert FILE.img]\n"
    "       hvdos import HOSTPATH [DOSPATH] | export [--overwrite] DOSPATH HOSTPATH\n"
    "       hvdos library [--json]\n"
    "       hvdos --version | --help\n"
    "\n"
    "Boots the PC of the machine named by HVDOS_MACHINE (else ~/.local/share/hvdos/machine,\n"
    "made on first use) and starts its command interpreter, C:\\COMMAND.COM.\n"
    "\n"
    "  hvdos                  the C:\\> prompt (C:\\AUTOEXEC.BAT runs first); EXIT ends it\n"
    "  hvdos /C LINE...       runs one command line and ends with its exit code\n"
    "  --cwd-file FILE        at the end, writes the host folder of the PC's current\n"
    "                         directory into FILE (for a shell function that follows it)\n"
    "  hvdos disk A           lists the disks of drive A: and which one is in\n"
    "  hvdos disk A 2         puts disk 2 into A: (a new empty disk after the last one)\n"
    "  hvdos disk A none      takes the disk out\n"
    "  hvdos disk A new --image   an empty FAT12 image file in place of the set's empty\n"
    "                         last disk (the set grows by images after it)\n"
    "  hvdos disk A insert FILE.img   a copy of a floppy image into the set, put in A:\n"
    "  hvdos import HOSTPATH [DOSPATH]\n"
    "                         copies a host file or folder onto a drive (default C:\\),\n"
    "                         long names under their 8.3 aliases, DOS attributes kept;\n"
    "                         a zipfile (or a folder of zipfiles) with no DOSPATH or\n"
    "                         C:\\HV\\ is adopted as an application: C:\\HV\\NAME.ZIP\n"
    "  hvdos library [--json] lists HV's applications: size, files, command word,\n"
    "                         unzipped or not, the floppy disks that hold them\n"
    "  hvdos export [--overwrite] DOSPATH HOSTPATH\n"
    "                         copies a file or directory of a drive to the host; a host\n"
    "                         file already there is kept and named unless --overwrite\n"
    "                         (both ways: links inside are copied only as a file inside\n"
    "                         the folder copied, others are left out and named)\n"
    "\n"
    "Settings: HVDOS_MACHINE (machine folder), HVDOS_SCREEN (a file that receives the\n"
    "screen instead of the terminal), HVDOS_STDOUT=screen (DOS standard output to the\n"
    "screen even when hvdos's own output is no terminal), HVDOS_VIDEO=MDA|CGA|EGA|VGA.\n"
    "Keys: Ctrl-F4 puts the next disk into A:, Shift-Ctrl-F4 into B:.\n"
    "Host programs: only the program files listed in the machine folder's\n"
    "host-programs.cfg run as host programs (a line \"C:\\TOOLS\\MINE.EXE = /abs/path\"\n"
    "adds one); every other \"#!\" or ELF file on a drive is refused.\n"
    "\n"
    "Exit code: the exit code of the command interpreter, as a shell sees a program's,\n"
    "but 130 when it ended by Ctrl-C or Ctrl-Break (or the keys given ran out at a key\n"
    "wait), and 131 when it was aborted at the critical-error prompt (\"Abort, Retry,\n"
    "Fail?\"). COMMAND.COM /C ends with the exit code of the program it ran (its\n"
    "ERRORLEVEL), also when that program was ended by Ctrl-C. 2 when hvdos itself fails.\n"
    "A program's own exit code passes as it is, so 2, 130 and 131 can also be a\n"
    "program's: hvdos's own come with a line \"hvdos: ...\" on standard error (\"hvdos:\n"
    "the command interpreter was ended by Ctrl-C (exit code 130)\"), a program's never.\n";

int fail(const std::string& message) {
  std::fprintf(stderr, "hvdos: %s\n", message.c_str());
  return 2;
}

int disk_command(const std::vector<std::string>& args) {
  const char* usage = "usage: hvdos disk A|B [N|none|new --image|insert FILE.img]";
  if (args.empty() || args.size() > 3 || args[0].size() > 2 ||
      (args[0].size() == 2 && args[0][1] != ':'))
    return fail(usage);
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(args[0][0])));
  if (letter != 'A' && letter != 'B') return fail("the floppy drives are A: and B:");
  int drive = letter - 'A';
  if (args.size() == 3) {
    std::filesystem::path file = args[2];
    bool adds = args[1] == "new" && args[2] == "--image";
    if (!adds && args[1] != "insert") return fail(usage);
    auto n = dos::add_image_disk(drive, adds ? nullptr : &file);
    if (!n) return fail(std::string("drive ") + letter + ": " + n.error());
    std::string where =
        (dos::machine_folder() / std::string(1, letter) / ("DISK" + std::to_string(*n) + ".img"))
            .string();
    if (adds)
      std::printf("A new empty image disk: %s\n", where.c_str());
    else
      std::printf(
          "%s is copied into the set as %s and put in %c:; the file itself is left "
          "as it was\n",
          args[2].c_str(), where.c_str(), letter);
  } else if (args.size() == 2) {
    int index = -1;
    if (args[1] != "none" && args[1] != "NONE") {
      char* end = nullptr;
      long n = std::strtol(args[1].c_str(), &end, 10);
      if (!end || *end || n < 1) return fail("a disk number counts from 1, or none");
      auto set = dos::disk_set(drive);
      if (!set) return fail(std::string("drive ") + letter + ": " + dos::error_text(set.error()));
      if (static_cast<size_t>(n) > set->disks.size())
        return fail(std::string("drive ") + letter + ": has " + std::to_string(set->disks.size()) +
                    (set->disks.size() == 1 ? " disk" : " disks") + " in its set");
      index = static_cast<int>(n - 1);
    }
    if (auto e = dos::insert_disk(drive, index); e != dos::Error::none)
      return fail(std::string("drive ") + letter + ": " + dos::error_text(e));
  }
  auto set = dos::disk_set(drive);
  if (!set) return fail(std::string("drive ") + letter + ": " + dos::error_text(set.error()));
  std::printf("%s (%s)\n", dos::disk_label(drive).c_str(), dos::floppy_format_name(set->format));
  for (size_t i = 0; i < set->disks.size(); ++i)
    std::printf("%c %zu  %s\n", static_cast<int>(i) == set->inserted ? '*' : ' ', i + 1,
                set->disks[i].c_str());
  return 0;
}

std::string comspec() {
  std::string value = dos::getenv("COMSPEC").value_or("C:\\COMMAND.COM");
  auto end = value.find_first_of(" /");
  return end == std::string::npos ? value : value.substr(0, end);
}

// The end of the PC's program as a host shell tells it: 128 + SIGINT for an interrupt
// (so a script does not take Ctrl-C for success), one more for an abort at the
// critical-error prompt; otherwise the program's exit code.
int host_exit_code(uint16_t word) {
  switch (word >> 8) {
    case 1:
      return 130;
    case 2:
      return 131;
    default:
      return word & 0xFF;
  }
}

// The machine in `folder`, made from the image installed beside the PC's programs
// when it is new.
dos::Result<void, std::string> prepare(const std::filesystem::path& folder) {
  auto image = dos::load_machine_image(dos::installed_machine_image());
  if (!image) return image.error();
  return dos::prepare_machine(folder, *image);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string cwd_file;
  size_t i = 0;
  while (i < args.size()) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(usage_text, stdout);
      // The folder this run would use, after HVDOS_MACHINE and the default.
      std::printf("\nMachine folder in use: %s\n", dos::machine_folder().string().c_str());
      return 0;
    }
    if (args[i] == "--version") {
      // The core named is the one DOS programs started from here would run on.
      std::string problem;
      std::string core = dos::cpu_core(&problem);
      std::printf("hvdos %s (x86 core: %s%s)\n", HVDOS_VERSION, core.c_str(),
                  problem.empty() ? "" : ("; " + problem).c_str());
      return 0;
    }
    if (args[i] == "--cwd-file") {
      if (i + 1 >= args.size()) return fail("--cwd-file needs a file name");
      cwd_file = args[i + 1];
      i += 2;
      continue;
    }
    break;
  }
  args.erase(args.begin(), args.begin() + static_cast<long>(i));

  bool one_line = false;
  std::string line;
  if (!args.empty() && (args[0] == "/C" || args[0] == "/c")) {
    one_line = true;
    for (size_t k = 1; k < args.size(); ++k) line += (k > 1 ? " " : "") + args[k];
  } else if (!args.empty() && (args[0] == "import" || args[0] == "export")) {
    auto folder = dos::machine_folder();
    if (auto r = prepare(folder); !r) return fail(r.error());
    dos::use_machine(folder);
    return transfer_command(args);
  } else if (!args.empty() && args[0] == "library") {
    auto folder = dos::machine_folder();
    if (auto r = prepare(folder); !r) return fail(r.error());
    dos::use_machine(folder);
    return library_command({args.begin() + 1, args.end()});
  } else if (!args.empty() && args[0] == "disk") {
    auto folder = dos::machine_folder();
    if (auto r = prepare(folder); !r) return fail(r.error());
    dos::use_machine(folder);
    return disk_command({args.begin() + 1, args.end()});
  } else if (!args.empty()) {
    std::fprintf(stderr, "hvdos: unknown argument %s\n\n%s", args[0].c_str(), usage_text);
    return 2;
  }

  auto folder = dos::machine_folder();
  if (auto r = prepare(folder); !r) return fail(r.error());
  dos::use_machine(folder);
  if (auto booted = dos::detail::boot_session(folder.string()); !booted)
    return fail(booted.error());
  dos::detail::show_disks_in_title();

  uint16_t word = 1;
  auto result = dos::exec(comspec(), one_line ? " /C " + line : " /P");
  if (result) {
    word = *result;
  } else {
    bios::write_tty("Cannot start the command interpreter " + comspec() + ": " +
                    dos::error_text(result.error()) + "\r\n");
  }

  if (!cwd_file.empty()) {
    // The session is over: a floppy drive left without a disk asks nothing now, and
    // the file stays unwritten (the host shell stays where it is).
    dos::set_critical_error_mode(dos::CriticalErrorMode::fail);
    int drive = dos::current_drive();
    std::string dir =
        std::string(1, dos::drive_letter(drive)) + ":" + dos::current_directory(drive);
    if (auto host = dos::host_path(dir)) {
      std::ofstream out(cwd_file, std::ios::trunc);
      out << *host << "\n";
    }
  }
  dos::detail::end_session();
  // hvdos's own ends of the interpreter say so on standard error, so that a script can
  // tell them from a program that ended with exit code 130 or 131.
  if ((word >> 8) == 1)
    std::fputs("hvdos: the command interpreter was ended by Ctrl-C (exit code 130)\n", stderr);
  else if ((word >> 8) == 2)
    std::fputs(
        "hvdos: the command interpreter was aborted at \"Abort, Retry, Fail?\" (exit code 131)\n",
        stderr);
  return host_exit_code(word);
}
