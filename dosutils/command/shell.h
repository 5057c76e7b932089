// The command interpreter: runs command lines, batch files and the interactive prompt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct BatchContext {
  std::string path;  // full DOS path of the .BAT file
  std::vector<std::string> lines;
  size_t next = 0;                      // index of the next line to run
  std::vector<std::string> parameters;  // %0 (the command word), %1, ...
  size_t shift = 0;                     // SHIFTs done
};

class Shell {
 public:
  enum class Mode {
    once,       // COMMAND /C line: run it, end with the last exit code
    permanent,  // COMMAND /P: AUTOEXEC.BAT, then the prompt; EXIT ends the session
    secondary,  // COMMAND alone: the prompt; EXIT returns to the parent
  };

  // The permanent interpreter takes Abort at the critical-error question for itself (see
  // `guarded`); the others end there as any program does.
  explicit Shell(Mode mode);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs a step of the permanent interpreter (AUTOEXEC.BAT, a line typed at the
  // prompt). Abort at the critical-error question ends the step and its batch files,
  // not the interpreter, as on DOS, and a current drive left without a disk gives way
  // to C:, so that the prompt comes back. False when the step was aborted.
  bool guarded(const std::function<void()>& step);

  // One command line with its pipes and redirections. A line typed or given with /C
  // runs a batch file it starts to its end; a batch file's own lines leave chaining
  // to the batch loop.
  void execute_line(std::string_view line, bool from_batch = false);
  // Runs batch lines until the batch stack is no deeper than `depth`.
  void run_batches(size_t depth = 0);
  // The prompt loop, until EXIT or the end of the input.
  void interactive();
  // Starts a batch file: CALL nests it, otherwise it takes the place of the running one.
  void start_batch(const std::string& path, const std::string& word, std::string_view tail,
                   bool call);

  // Standard output of the interpreter (handle 1, wherever it is redirected).
  void out(std::string_view text) const;
  std::string prompt_text() const;
  // A key for PAUSE and questions; Ctrl-C ends the batch (or the interpreter in /C mode).
  // Gives 3 when the command should stop.
  uint8_t wait_key();

  Mode mode() const { return mode_; }
  uint8_t errorlevel = 0;
  bool echo_on = true;
  bool exit_requested = false;
  std::vector<BatchContext> batches;
  // How many batch files may run one inside another through CALL.
  static constexpr size_t max_called_batches = 256;

  // Runs one command without pipes or redirections; `call` for CALL's line.
  void execute_simple(std::string_view line, bool from_batch, bool call = false);
  // "Bad command or file name", and the session told that a program did not start.
  void bad_command();

 private:
  void execute_redirected(std::string_view line, bool from_batch);
  void run_program(const std::string& path, const std::string& word, const std::string& tail,
                   bool from_batch, bool call);
  void run_batch_line(std::string line);
  // After an abort: a current floppy drive without a disk gives way to C:.
  void leave_a_drive_without_disk();
  std::string read_line();
  // The line editor's echo on the screen.
  void show_echo(std::string_view echo) const;

  Mode mode_;
  bool batch_echo_saved_ = true;
  std::vector<std::string> history_;  // the lines typed at the prompt, oldest first
};

}  // namespace shell
