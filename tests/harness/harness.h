// End-to-end test harness: a fresh machine of our PC in a temporary folder, one
// command line run through hvdos with a key script, the screen recording turned into
// what a user saw.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit.h"

namespace hvtest {

struct RunResult {
  int exit_code = -1;        // hvdos's exit code
  std::string stdout_bytes;  // what hvdos wrote to its standard output
  std::string stderr_bytes;
  std::string screen;  // the raw recording (HVDOS_SCREEN) of this run
};

class Machine {
 public:
  // A fresh machine in a new temporary folder, removed again by the destructor.
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  // The host folder of a drive: C:, or the disk now in A: or B:.
  std::filesystem::path drive(char letter) const;
  // The host path of a DOS path ("C:\HV\GAME.ZIP"), name matched case-insensitively
  // when the file exists, else upper case.
  std::filesystem::path host(const std::string& dos_path) const;

  // Files by DOS path.
  void write_file(const std::string& dos_path, const std::string& bytes) const;
  std::string read_file(const std::string& dos_path) const;
  bool exists(const std::string& dos_path) const;
  void make_dir(const std::string& dos_path) const;
  // Lists a host program the way a user does, as a line of the machine's
  // host-programs.cfg ("C:\T\ECHO.COM = test-echo": a program of the libexec folder,
  // or an absolute host path), and puts its program file at `dos_path`.
  void list_host_program(const std::string& dos_path, const std::string& host_program) const;

  // `hvdos /C line` with `keys` on standard input; the standard output of DOS is the
  // screen unless `stdout_to_screen` is false (then it is hvdos's own stdout).
  RunResult run(const std::string& line, const std::string& keys = "",
                bool stdout_to_screen = true);
  // hvdos with other arguments (host commands such as the disk command).
  RunResult hvdos(const std::vector<std::string>& args, const std::string& keys = "");
  // Any host program (a program of our PC started from a host shell, a test helper)
  // with this machine's settings: HVDOS_MACHINE, HVDOS_LIBEXEC, a fresh HVDOS_SCREEN.
  // `extra_env` adds or overrides host variables ("NAME=value"); "HVDOS_SCREEN=" runs
  // it with no recording, where the screen (no terminal either) is seen nowhere.
  RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::string& keys = "",
                        const std::vector<std::string>& extra_env = {});
  // The host environment a run of this machine gets (for tests that start hvdos
  // themselves, e.g. on a pseudo-terminal).
  std::vector<std::string> environment(const std::vector<std::string>& extra_env = {}) const;

 private:
  TempFolder temp_{"hvtest"};
  std::filesystem::path folder_;
};

// hvdos on a pseudo-terminal of its own (it is the session leader, the terminal its
// controlling one), as a user runs it in a terminal window. The screen is what the
// terminal receives (HVDOS_SCREEN is unset).
class TerminalRun {
 public:
  TerminalRun(const Machine& machine, const std::vector<std::string>& args, int rows = 25,
              int columns = 80, const std::vector<std::string>& extra_env = {});
  ~TerminalRun();  // a run still going is killed
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  pid_t pid() const { return pid_; }
  // Reads what the terminal receives until `text` has come (after `from`, a position in
  // seen()); false when the run stays silent for `timeout_ms` or ends first.
  bool read_until(const std::string& text, size_t from = 0, int timeout_ms = 20000);
  // Reads until the run has ended and gives hvdos's wait status.
  int wait();
  const std::string& seen() const { return seen_; }
  // Keys typed on the terminal.
  void type(const std::string& keys);
  // The terminal's mode as the master side sees it, and as it was before hvdos started.
  struct termios mode() const;
  const struct termios& initial_mode() const { return initial_mode_; }
  // Waits until the terminal is in raw mode (hvdos sets it up before it reads a key).
  bool wait_for_raw_mode();
  void resize(int rows, int columns);
  // Closes the terminal, as closing a terminal window does.
  void hang_up();

 private:
  int master_ = -1;
  pid_t shell_ = -1;   // the stand-in for the user's shell
  pid_t pid_ = -1;     // hvdos
  int ended_fd_ = -1;  // gives hvdos's wait status when it has ended
  struct termios initial_mode_ {};
  bool ended_ = false;
  int status_ = 0;
  std::string seen_;
};

// The host processes whose environment names this machine (HVDOS_MACHINE): what is
// left of its sessions.
std::vector<pid_t> processes_of(const Machine& machine);
// Waits until no process of the machine is left; false when some still are after
// `timeout_ms` (a deadline for a run that would never end, not a measure of speed).
bool no_processes_within(const Machine& machine, int timeout_ms);

// The hvdos command under test, and the folder of the PC's programs it uses.
std::filesystem::path hvdos_path();
std::filesystem::path libexec_folder();

// The terminal keys as a script: Ctrl-F4 (next disk in A:), F1, Esc...
namespace keys {
inline const std::string next_disk_a = "\x1b[1;5S";
inline const std::string next_disk_b = "\x1b[1;6S";
inline const std::string f1 = "\x1bOP";
inline const std::string esc = "\x1b";
inline const std::string enter = "\r";
}  // namespace keys

// A recording as a terminal shows it (libvterm, 80 x 25).
struct Screen {
  std::vector<std::string> rows;  // 25 rows, trailing blanks removed, UTF-8
  int cursor_row = 0, cursor_column = 0;
  // The screen as a test writes the one it expects: the rows as rows_picture draws
  // them (toolkit.h), and below the cursor's row a line with "^" in its column.
  std::string picture() const;
  // The picture with the raw-string quotes around it, ready to paste into a test.
  std::string paste_form() const;
};
Screen final_screen(const std::string& recording);
// The same on a terminal of another size.
Screen final_screen(const std::string& recording, int rows, int columns);
// Every line that appeared, in order: the lines scrolled off the top, then the rows
// of the final screen (trailing empty rows dropped). A clear screen does not lose
// lines: what stood on the screen before it counts as appeared.
std::vector<std::string> appeared_lines(const std::string& recording);
// The bytes between the last clear screen and the end, as text without control sequences
// except LF, CR and BEL.
std::string text_after_last_clear(const std::string& recording);
int count_bel(const std::string& recording);

}  // namespace hvtest
