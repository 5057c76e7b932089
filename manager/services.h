// The manager's operations on the system: the only code of the manager that calls DOS
// and the BIOS. The rest of the manager is written in terms of these.
//
// Paths are DOS paths; one that begins with "\" is taken on the current drive.
// Patterns may hold "*" and "?" in their last part. No operation fails loudly:
// exists answers false, size sum and free space "0", run a program stays silent.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "escape_filter.h"
#include "menu_dispatch.h"

namespace hv {

// Takes the PATH value once, as the manager does at start-up. Call before the others.
void start_services();

// ---------------------------------------------------------------- programs

// The argument text for `run_program`: one blank before each argument, trailing
// blanks removed (" -uexmrP GAME \GAME\*.*").
std::string argument_text(std::initializer_list<std::string_view> arguments);

// Runs the program `name` with `arguments` (an argument text) and waits for it:
// NAME.COM then NAME.EXE (the name as it is when it holds a ".") in the current
// directory and then in each PATH directory, else the command interpreter of COMSPEC
// with "/C name arguments". A name that is just a drive ("A:") changes the drive.
// Gives the exit code word (exit code low, termination type high).
uint16_t run_program(std::string_view name, std::string_view arguments);

// Runs the command interpreter with "/C line" and waits for it.
uint16_t run_command(std::string_view line);

// The exit code word of the last program run.
uint16_t exit_code_word();

// ---------------------------------------------------------------- drives and directories

// "A:", "B:" or "C:" (either case) becomes the current drive.
void change_drive(std::string_view drive_text);
// "\" or "\" + path becomes the current directory of the current drive, through the
// command interpreter's CD, so the change outlives the manager. Unchanged when the
// directory does not exist.
void change_directory(std::string_view path);
void make_directory(std::string_view path);    // result ignored
void remove_directory(std::string_view path);  // an empty directory; result ignored

// ---------------------------------------------------------------- files

// True when at least one normal file (read-only and archive count; hidden, system,
// directories do not) matches. A pattern ending in "\" is searched as pattern + "*.*";
// a pattern without wildcards that matches nothing is tried again as pattern + "\*.*"
// (a directory that holds a file); "\DIR\nul" exists exactly when DIR does.
bool exists(std::string_view pattern);
// Decimal text of the summed sizes of the files that exists would match; "0" for none.
std::string size_sum(std::string_view pattern);
// Decimal text of the free bytes of the drive "X:", else of the current drive;
// "0" for a drive the PC lacks.
std::string free_space(std::string_view drive_text);

enum class CopyOutcome { complete, incomplete };
// Copies each matching file to `destination` (into it when it is a directory or
// ends in "\" or ":", else as that file), with the source's date and time.
// Incomplete when any file could not be read, created or written in full.
CopyOutcome copy_files(std::string_view source, std::string_view destination);
// Deletes each matching normal file; one that cannot be deleted is left.
void delete_files(std::string_view pattern);
// Adds the text (through the standard-mode escape forms) and CR LF at the end of the
// file, creating it; writes nothing when it can be neither opened nor created.
void append_line(std::string_view file, std::string_view text);

// The whole content of a file; "" when it cannot be read.
std::string read_text(std::string_view file);

// While it lives, handle 1 goes to `file` (created anew) or to NUL for "nul", and the
// manager's text output is in standard mode. Restores both when it ends.
class RedirectOutput {
 public:
  explicit RedirectOutput(std::string_view file);
  ~RedirectOutput();
  RedirectOutput(const RedirectOutput&) = delete;
  RedirectOutput& operator=(const RedirectOutput&) = delete;

 private:
  int saved_ = -1;
  OutputMode saved_mode_;
};

// ---------------------------------------------------------------- console

OutputMode output_mode();
void set_output_mode(OutputMode mode);
// Writes text through the escape forms: to the display in direct mode, to handle 1
// in standard mode.
void write_text(std::string_view text);
// One key without echo; an extended key as its scan code times 256. Ctrl-C ends the
// manager at once, as DOS does.
KeyCode read_key();
// The error report line for a DOS error code (error_report_line), then a line end.
void error_report(int code);

}  // namespace hv
