// Inside the platform: the hand-over to DOSBox, as pure functions over what it needs
// (the text of the list, the configuration and the batch file DOSBox runs), and the
// bookkeeping moved aside while it runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos::detail {

// The full DOS paths the list names, upper case, in the order of the file. Lines that
// are blank, start with "#" or name no full DOS path list nothing.
std::vector<std::string> parse_dosbox_programs(std::string_view text);

// Where DOSBox shows: a window on the desktop, the terminal itself (SDL's colour-text
// driver), or nowhere (headless: scripts and tests).
enum class DosboxDisplay { window, terminal, headless };
// The machine setting dosbox= ("auto" or empty, "window", "terminal", "headless",
// "off"): nullopt for "off" and for a value that is none of them (`valid` false then).
// "auto" is a window where a display exists, the terminal where the screen is one, else
// headless.
std::optional<DosboxDisplay> dosbox_display(std::string_view setting, bool has_display,
                                            bool screen_is_terminal, bool& valid);

// One hand-over: what DOSBox mounts and runs.
struct DosboxRun {
  std::string drive_c;                    // host folders; empty: not mounted
  std::string drive_a, drive_b;           // the disks now in the floppy drives
  bool image_a = false, image_b = false;  // the disk is a FAT12 image file, not a folder
  std::string exchange;                   // mounted as Y: for the batch file and the exit code
  int current_drive = 2;                  // 0 = A:
  std::string current_directory[3];       // "\" or "\SUB", per drive
  std::vector<std::string> environment;   // the DOS environment, "NAME=value"
  std::string program;                    // "C:\APP\DRAW.COM"
  std::string tail;                       // exactly as passed, with its leading blank
  // The file DOSBox's program writes its standard output into (Y:\OUTPUT.TXT), when
  // ours goes elsewhere than the screen (a file, NUL, the host's pipe); empty: the screen.
  std::string output;
  // The file it reads its standard input from (Y:\INPUT.TXT), when ours is a file or
  // a device other than the console: what is left of it from where the handle stands.
  std::string input;
  DosboxDisplay display = DosboxDisplay::headless;
};
inline constexpr const char* exchange_batch = "HVRUN.BAT";
inline constexpr const char* exchange_exit = "EXIT.TXT";
inline constexpr const char* exchange_output = "OUTPUT.TXT";
inline constexpr const char* exchange_input = "INPUT.TXT";
inline constexpr char exchange_drive = 'Y';

// Why DOSBox cannot be given this run ("" when it can): a folder name DOSBox's mount
// line cannot hold, a tail its command line would read otherwise (a redirection, a
// line break).
std::string dosbox_obstacle(const DosboxRun& run);
// dosbox.conf for the run: the machine, its sound, and an [autoexec] that mounts the
// drives and calls the batch file on Y:.
std::string dosbox_config(const DosboxRun& run);
// The batch file: the environment as SET lines, the current directory of each drive,
// the program, and its exit code into Y:\EXIT.TXT through IF ERRORLEVEL lines (DOSBox
// 0.74 has no %ERRORLEVEL%).
std::string dosbox_batch(const DosboxRun& run);
// The exit code the batch left, from the text of EXIT.TXT.
std::optional<int> dosbox_exit_code(std::string_view text);

// Hand-overs of the machine in `machine` whose process is gone (the host went down
// while DOSBox ran): their bookkeeping goes back where it belongs. At every boot and
// before every hand-over.
void put_back_abandoned_hand_overs(const std::filesystem::path& machine);

}  // namespace dos::detail
