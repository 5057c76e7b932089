// The manager's operations on the system, as one interface: the flows are written in
// terms of these and nothing else, so that they run on DOS (DosServices) or on a fake
// in a test (tests/manager/fake_services.h) alike.
//
// Paths are DOS paths; one that begins with "\" is taken on the current drive.
// Patterns may hold "*" and "?" in their last part. No operation fails loudly:
// exists answers false, size sum and free space "0", run a program stays silent.
// A floppy drive without a disk is asked about (DOS's question) once per key the user
// pressed: after Fail it counts as empty until the next key read or key wait.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/menu_dispatch.h"

namespace hv {

// How a copy ended; a copy that did not complete says the cause it met where it knows
// one (the drive not ready: no disk in it; the disk full; the disk write-protected).
enum class CopyOutcome { complete, incomplete, not_ready, disk_full, write_protected };

// Whether this run holds its application against every other HV of the machine.
enum class Hold {
  held,         // this run has it until it ends
  in_use,       // another HV (another session, or one started inside this one) has it
  unavailable,  // the machine cannot keep holds: nobody can be kept off it
};

// One file as a directory search finds it.
struct FileEntry {
  std::string name;  // the DOS name without its folder, upper case ("GAME.12")
  int64_t size = 0;
  uint8_t attributes = 0;  // the DOS attribute byte (archive 0x20, read-only 0x01)
};
inline constexpr uint8_t archive_attribute = 0x20;

class Services {
 public:
  virtual ~Services() = default;

  // ---------------------------------------------------------------- programs

  // Runs the program `name` with `arguments` (an argument text, see argument_text) and
  // waits for it: NAME.COM then NAME.EXE (the name as it is when it holds a ".") in
  // the current directory and then in each PATH directory, else the command
  // interpreter of COMSPEC with "/C " + name + " " + arguments. A name that is just a
  // drive ("A:") changes the drive. Gives the exit code word (exit code low,
  // termination type high).
  virtual uint16_t run_program(std::string_view name, std::string_view arguments) = 0;
  // Whether the last run_program ran to its end: false when a program on its way
  // could not be started ("Bad command or file name" for a mistyped command word) or
  // was ended abnormally (by the PC, for what it lacks, or by an abort).
  virtual bool last_run_completed() = 0;
  // Runs the command interpreter with "/C " + line and waits for it.
  virtual uint16_t run_command(std::string_view line) = 0;

  // ---------------------------------------------------------------- the application

  // Holds the application of the DOS directory name `name` (C:\NAME, C:\HV\NAME.ZIP,
  // its splitfiles), in any case, against every other HV on the machine, in any
  // session, until this manager ends, however it ends.
  virtual Hold hold_application(std::string_view name) = 0;

  // ---------------------------------------------------------------- drives and directories

  // "A:", "B:" or "C:" (either case) becomes the current drive.
  virtual void change_drive(std::string_view drive_text) = 0;
  // "\" or "\" + path becomes the current directory of the current drive, through the
  // command interpreter's CD, so the change outlives the manager. Unchanged when the
  // directory does not exist.
  virtual void change_directory(std::string_view path) = 0;
  // Removes an empty directory; the result is ignored.
  virtual void remove_directory(std::string_view path) = 0;
  // Makes a directory; the result is ignored.
  virtual void make_directory(std::string_view path) = 0;

  // ---------------------------------------------------------------- files

  // True when at least one normal file (read-only and archive count; hidden, system,
  // directories and devices do not) matches. A pattern ending in "\" is searched as
  // pattern + "*.*"; a pattern without wildcards that matches nothing is tried again
  // as pattern + "\*.*" (a directory that holds a file); "\DIR\nul" exists exactly
  // when DIR does.
  virtual bool exists(std::string_view pattern) = 0;
  // Decimal text of the summed sizes of the files that exists would match; "0" for none.
  virtual std::string size_sum(std::string_view pattern) = 0;
  // Decimal text of the free bytes of the drive "X:", else of the current drive; "0"
  // for a drive the PC lacks.
  virtual std::string free_space(std::string_view drive_text) = 0;
  // Copies each matching file to `destination` (into it when it is a directory or
  // ends in "\" or ":", else as that file), with the source's date and time.
  // Not complete when nothing matched or any file could not be read, created or
  // written in full; such a copy leaves no partial file, and the caller must then not
  // delete the source.
  virtual CopyOutcome copy_files(std::string_view source, std::string_view destination) = 0;
  // The normal files that exists would match, in directory order.
  virtual std::vector<FileEntry> list_files(std::string_view pattern) = 0;
  // Deletes each matching normal file; one that cannot be deleted is left.
  virtual void delete_files(std::string_view pattern) = 0;
  // Adds the text (through the standard-mode escape forms) and CR LF at the end of the
  // file, creating it; writes nothing when it can be neither opened nor created.
  virtual void append_line(std::string_view file, std::string_view text) = 0;
  // The whole content of a file; "" when it cannot be read.
  virtual std::string read_text(std::string_view file) = 0;

  // ---------------------------------------------------------------- output

  // Until end_redirect, handle 1 goes to `file` (created anew) or to NUL for "nul",
  // and write_text goes there too. Use Redirect rather than the pair.
  virtual void begin_redirect(std::string_view file) = 0;
  virtual void end_redirect() = 0;
  // Writes text through the escape forms: to the display, or where the output is
  // redirected.
  virtual void write_text(std::string_view text) = 0;

  // ---------------------------------------------------------------- keys

  // One key without echo; an extended key as its scan code times 256. nullopt when
  // the keys ended at it (Ctrl-C, or a key script that ran out): the flow then ends at
  // once with Ending::broken. (On DOS, Ctrl-C at a key read ends the manager inside
  // DOS, so DosServices always gives a key.)
  virtual std::optional<KeyCode> read_key() = 0;
  // The key wait: one key, showing nothing (the system's pause with its message sent
  // to NUL). A disk may be changed while it waits. False when the keys ended at it.
  virtual bool key_wait() = 0;
};

// While it lives, the output of `services` goes to `file` (or "nul").
class Redirect {
 public:
  Redirect(Services& services, std::string_view file) : services_(services) {
    services_.begin_redirect(file);
  }
  ~Redirect() { services_.end_redirect(); }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  Services& services_;
};

// The argument text for `run_program`: one blank before each argument, trailing
// blanks removed (" -uexmrP GAME \GAME\*.*").
std::string argument_text(std::initializer_list<std::string_view> arguments);

}  // namespace hv
