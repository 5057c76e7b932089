// The MS-DOS services of our PC, shaped like INT 21h: what DOS programs call.
//
// Paths are DOS paths in code page 437 bytes ("C:\HV\GAME.ZIP", "\GAME\*.*",
// "GAME.ZIP"): an optional drive, "\" for the root of that drive, else relative to
// the drive's current directory. Names are 8.3 and case-insensitive. A path never
// leaves its drive. Every failure comes back as the DOS error code.
//
// Threads: a program may call the file services (files, directories, search, disks,
// times) from any number of threads at once. The console and the BIOS (key reads,
// CON, the screen, bios.h) serialize themselves: calls from several threads take
// turns, a key wait holding the turn until its key comes. Program start and end,
// the environment and the current drive and directories belong to the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dosrules/names.h"  // the DOS rules of names, devices and wildcards
#include "platform/dos_types.h"

namespace dos {

// ---------------------------------------------------------------- program start and end

// Call first in main(). Takes over what the parent handed down (command tail,
// DOS environment, machine session) or, started from a host shell, builds them:
// the arguments joined by blanks as the tail (an argument holding a blank is put in
// double quotes), the DOS environment from C:\AUTOEXEC.BAT, and the host working
// folder as the current directory when it lies in the machine.
// On failure (no machine can be opened) prints the reason on stderr and exits 1.
void start(int argc, char** argv);

// The command tail exactly as the parent passed it (" -uexmrP GAME \GAME\*.*"):
// the leading blank included, no trailing CR.
const std::string& command_tail();

// The tail split at blanks and TABs, for programs with plain arguments.
std::vector<std::string> tail_words();

// This program's own DOS path ("C:\DOS\PKZIP.EXE"), as the parent started it.
const std::string& program_path();

// How a program ended: the high byte of the exit code word its parent gets.
enum class Termination : uint8_t { normal = 0, ctrl_c = 1, critical_abort = 2 };

// INT 21h/4Ch: ends the program with the exit code, and the termination type its
// parent sees (normal; ctrl_c for a program that ends because a Ctrl-C ended a child
// it started). Restores the terminal, flushes the screen. Never returns.
[[noreturn]] void exit(uint8_t code, Termination how = Termination::normal);

// Ends the program as DOS does on Ctrl-C: "^C" and a line end on the screen,
// termination type 1.
[[noreturn]] void exit_ctrl_c();

// Ends a program whose DOS program could not be loaded (the x86 core: no room in the
// memory it was given, a damaged .EXE header): the parent's exec fails with `e`, as
// DOS's EXEC does, and nothing is shown. Started from a host shell instead, the reason
// is shown ("Cannot run C:\X.EXE: Invalid format") and the exit code is 1.
[[noreturn]] void exit_not_loaded(Error e, std::string_view program);

// ---------------------------------------------------------------- environment

// The DOS environment of this program (a copy of its parent's), "NAME=value".
// Names are compared as stored (SET upper-cases them).
std::optional<std::string> getenv(std::string_view name);
void setenv(std::string_view name, std::string_view value);  // empty value removes
const std::vector<std::string>& environment();

// The change that a SET, PATH or PROMPT command makes to the environment, read from
// the text after the command word, as COMMAND.COM reads it (and booting reads the
// lines of C:\AUTOEXEC.BAT). An empty value removes the variable.
struct Setting {
  std::string name;
  std::string value;
};
// SET NAME=value: the name trimmed and upper case, the value as written up to the
// trailing blanks. nullopt without a "=" or a name (COMMAND.COM says "Syntax error").
std::optional<Setting> set_setting(std::string_view tail);
// PATH [=] value, in upper case; "PATH ;" clears it. nullopt for an empty tail (PATH
// alone shows the path).
std::optional<Setting> path_setting(std::string_view tail);
// PROMPT [=] text, as written; PROMPT alone removes it (the prompt is $P$G again).
Setting prompt_setting(std::string_view tail);
// The entries of a PATH value in order, blanks around them dropped, empty ones left
// out, each ending in "\": "C:\DOS; C:\HV\" gives "C:\DOS\" and "C:\HV\".
std::vector<std::string> path_entries(std::string_view path_value);

// ---------------------------------------------------------------- drives and directories

// The machine's state, shared with parent and children: what a child changes is in
// force for its parent once the child ends.
int current_drive();                            // 0 = A:
Error set_current_drive(int drive);             // invalid_drive for a drive the PC lacks
bool drive_exists(int drive);                   // A:, B:, C: on our PC
std::string current_directory(int drive);       // "\" or "\HV\SUB": upper case, no drive
Error change_directory(std::string_view path);  // a drive in the path sets that drive's
Error make_directory(std::string_view path);
Error remove_directory(std::string_view path);  // current_directory when it is one

// The fully qualified form of a path ("C:\HV\GAME.ZIP"), as INT 21h/60h gives it.
// Wildcards and device names are kept. path_not_found / invalid_drive on failure.
Result<std::string> full_path(std::string_view path);

// DOS's path limit, the one rule of every service here: the path of a directory after
// its drive ("\GAME\SAVES") has at most 64 characters, so that the current directory
// fits the 64-byte buffer of INT 21h/47h (without its first "\", with the NUL). A name
// is reached wherever its directory is, so every 8.3 name fits in every directory that
// MD can make. A path through a deeper directory is path_not_found.
inline constexpr size_t max_directory_path = 64;
// Whether DOS reaches the directory `dir`, a path from the root with or without its
// drive ("C:\GAME\SAVES", "\GAME", "C:\").
bool directory_fits(std::string_view dir);

// ---------------------------------------------------------------- files

using Handle = int;
inline constexpr Handle stdin_handle = 0;
inline constexpr Handle stdout_handle = 1;
inline constexpr Handle stderr_handle = 2;

enum class Access { read, write, read_write };
enum class Origin { start, current, end };

// device_name (the device a file name opens) is one of the DOS rules (dosrules/names.h).

// Device names (also with a directory or extension) open the device: NUL and the
// others discard, CON is the screen and keyboard.
Result<Handle> open(std::string_view path, Access access);
// Creates or truncates; the new file gets the archive bit (and `attributes`).
Result<Handle> create(std::string_view path, uint8_t attributes = 0);
// As create, but file_exists when the file is there.
Result<Handle> create_new(std::string_view path, uint8_t attributes = 0);

// Sharing modes, as INT 21h/3Dh takes them with SHARE loaded. deny_write: while this
// handle is open, every other deny_write open of the same file, by this program or
// any other of the machine, fails at once with sharing_violation (a host lock on the
// file backs it, so it holds across sessions). The handle is of the file the path
// names when the open succeeds, even when another program has just put a new file in
// its place. compatible is what open and create_new above give.
enum class Share { compatible, deny_write };
Result<Handle> open(std::string_view path, Access access, Share share);
Result<Handle> create_new(std::string_view path, uint8_t attributes, Share share);
// Reads up to count bytes; 0 at the end of the file.
Result<uint32_t> read(Handle h, void* buffer, uint32_t count);
// Writes count bytes. On a full disk stores only what fits and returns that count
// (0 when nothing fits); no error. Writing sets the file's archive bit.
Result<uint32_t> write(Handle h, const void* buffer, uint32_t count);
Result<uint32_t> write(Handle h, std::string_view bytes);
Result<uint64_t> seek(Handle h, int64_t offset, Origin origin);
// Closes; write_fault when written bytes could not be stored after all (see the
// write-behind in docs/ARCHITECTURE.md: the disk filled up meanwhile).
Error close(Handle h);
// INT 21h/68h: every byte written to the handle's file is in the file for every other
// handle and program (written bytes reach the host's file; no host sync is asked for).
// write_fault when some could not be stored.
Error commit(Handle h);
// INT 21h/0Dh, the disk reset: the same for every file this program has open.
void disk_reset();
Result<uint64_t> file_size(Handle h);  // without moving the file pointer
// Handle redirection, INT 21h/45h and 46h.
Result<Handle> duplicate(Handle h);
Error force_duplicate(Handle source, Handle target);  // target now refers to source's file
// True when the handle is the CON device (the screen) rather than a file or NUL.
bool is_console(Handle h);

Result<DateTime> get_file_time(Handle h);
Error set_file_time(Handle h, const DateTime& t);

// An extension of our PC: the host's exact record of a file, for programs that must
// tell which of two copies is newer or whether a file changed (DOS keeps local times
// in two-second steps, which a time zone change shifts by an hour).
struct FileStamp {
  int64_t modified_ns = 0;  // modification time: nanoseconds since 1970-01-01 00:00 UTC
  int64_t changed_ns = 0;   // last change of data or attributes; no program can set it
  uint64_t size = 0;
  bool operator==(const FileStamp&) const = default;
};
Result<FileStamp> file_stamp(Handle h);
Result<FileStamp> file_stamp(std::string_view path);  // file_not_found, path_not_found
// Sets the modification time exactly (nanoseconds since 1970 UTC).
Error set_modified_time(Handle h, int64_t modified_ns);

// Whole files: a file registered here (a copy being built under a temporary name) is
// removed when the program is ended by a signal it can see (Ctrl-C, Ctrl-Break,
// SIGTERM, SIGHUP, SIGQUIT). keep_on_interrupt gives the registration up once the file
// is complete and in place. Safe on any thread; at most 256 files at once
// (too_many_open_files beyond).
Result<int> remove_on_interrupt(std::string_view path);
void keep_on_interrupt(int token);
// A new file (create_new with deny_write) registered for removal on a signal in one
// step, so that no signal finds it made and not yet registered, whichever thread the
// signal stops. general_failure once a signal is ending the program. The file is made
// with exactly `attributes` (hidden, system, archive): a copy of another file gets that
// file's attributes at once, not the archive bit of a new file first.
struct TemporaryFile {
  Handle handle = -1;
  int token = -1;  // for keep_on_interrupt
};
Result<TemporaryFile> create_temporary_file(std::string_view path,
                                            uint8_t attributes = attr::archive);

// Whole files without a temporary name: a new file with no name in directory `dir`
// (read and write, with exactly `attributes`: hidden, system, archive), seen by no one
// and gone with its handle until give_name names it, so no interruption leaves any of
// it. invalid_function where the drive cannot make one (a floppy disk, a host file
// system without unnamed files): create_temporary_file serves then.
Result<Handle> create_unnamed(std::string_view dir, uint8_t attributes = attr::archive);
// Names the unnamed file open on `h` `path` (on its drive) once it is complete; the
// handle stays open. file_exists when the name is taken: nothing is replaced.
Error give_name(Handle h, std::string_view path);

Error remove(std::string_view path);  // one file, no wildcards; access_denied if read-only
// Removes the file only while its exact stamp (file_stamp) is `stamp`: false, and the
// file stays, when it has changed since. remove's errors otherwise.
Result<bool> remove_unchanged(std::string_view path, const FileStamp& stamp);
Error rename(std::string_view from, std::string_view to);  // also moves within a drive
// Puts `from` in the place of `to` in one step: `to` has either its old content or the
// new one, never neither (a zipfile or AUTOEXEC.BAT replaced only once the new one is
// complete). Same drive only (not_same_device); a read-only `to` gives access_denied.
Error replace(std::string_view from, std::string_view to);
Result<uint8_t> get_attributes(std::string_view path);
// Hidden, system and archive of a file open on `h` (a temporary about to be renamed
// into place), written by the handle, without a walk of its path; access_denied for a
// handle of no drive file, or with the read-only bit, which goes by the path.
Error set_attributes(Handle h, uint8_t attributes);
Error set_attributes(std::string_view path, uint8_t attributes);  // read-only, hidden,
                                                                  // system, archive

// ---------------------------------------------------------------- file search

struct FindEntry {
  std::string name;  // "GAME.ZIP", upper case as DOS shows it; "GAME" without extension
  uint8_t attributes = 0;
  uint32_t size = 0;
  DateTime time;
  // An extension of our PC: the entry is a symbolic link made on the host, to a file or
  // directory of the same drive, and shows as what it leads to. A directory shown so is
  // another one's (or its own, or one above it, again and again): a program that walks
  // a tree and acts on what it finds (PKZIP -r -m) does not go into it.
  bool host_link = false;
};

// INT 21h/4Eh and 4Fh. The search state is the caller's; entries come in the
// directory's stable order (the order in which they were created).
// `attributes` widens the search beyond normal files (read-only and archive files
// are always found) to hidden, system and directory entries; volume_label alone
// finds the label. "\DIR\NUL" is found (as NUL) exactly when DIR exists.
struct FindState {
  std::vector<FindEntry> entries;
  size_t next = 0;
};
Result<FindEntry> find_first(std::string_view pattern, uint8_t attributes, FindState& state);
Result<FindEntry> find_next(FindState& state);  // no_more_files at the end

// Every entry that find_first and find_next give, in that order. When nothing is
// found, the first search's error: file_not_found or no_more_files when nothing
// matched, path_not_found, invalid_drive.
Result<std::vector<FindEntry>> find_all(std::string_view pattern, uint8_t attributes);

// True for a path that names a directory: an existing one, or a form that always
// does ("", "C:", "\", "DIR\", "." and "..").
bool is_directory(std::string_view path);

// wildcard_match is one of the DOS rules (dosrules/names.h).

// ---------------------------------------------------------------- disks

struct DiskFree {
  uint16_t sectors_per_cluster = 0;
  uint16_t bytes_per_sector = 0;
  uint32_t free_clusters = 0;
  uint32_t total_clusters = 0;
  uint64_t free_bytes() const {
    return uint64_t{sectors_per_cluster} * bytes_per_sector * free_clusters;
  }
};
// INT 21h/36h for drive (0 = A:). invalid_drive for no such drive; a floppy drive
// without a disk raises the critical error (see below).
Result<DiskFree> disk_free(int drive);

// The DOS version this PC is (INT 21h/30h and 3306h), and the text VER shows for it.
struct Version {
  uint8_t major = 5, minor = 0;
};
constexpr Version version() {
  return {};
}
// "5.00": the minor version in two digits, as VER shows it.
std::string version_text();

// The disk-verify flag, INT 21h/2Eh and 54h: machine state, shared with children.
bool get_verify();
void set_verify(bool on);

// The x86 core real DOS programs run on: "ours" or "unicorn", from the host's HVDOS_CPU,
// else the machine's "cpu" setting (machine.cfg), else the default (ours). A value that names
// neither gives the default, and `problem` says what was wrong.
std::string cpu_core(std::string* problem = nullptr);

// ---------------------------------------------------------------- critical errors

// How a drive that is not ready is met. ask: DOS's own question on the screen
// ("Not ready reading drive A", "Abort, Retry, Fail?"); Abort ends the program with
// termination type 2, Retry tries again, Fail makes the call fail with not_ready.
// fail: the call fails at once with not_ready (a program with its own INT 24h handler).
enum class CriticalErrorMode { ask, fail };
void set_critical_error_mode(CriticalErrorMode mode);
CriticalErrorMode critical_error_mode();

// What Abort does in a program that DOS does not end there: the primary command
// interpreter is its own parent, so DOS's end of it comes back to its prompt. The
// handler is called in place of the end and does not return (it unwinds to the
// program's own loop, past the DOS call that asked); none (the default): Abort ends
// the program. Ctrl-C at the question is Abort.
using CriticalAbortHandler = void (*)();
void set_critical_abort_handler(CriticalAbortHandler handler);

// ---------------------------------------------------------------- time

struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};
struct Date {
  uint16_t year = 1980;
  uint8_t month = 1, day = 1, weekday = 0;  // 0 = Sunday
};
TimeOfDay time_of_day();  // INT 21h/2Ch
Date date();              // INT 21h/2Ah

// ---------------------------------------------------------------- keyboard and console

// INT 21h/08h: waits for a key, no echo. Ctrl-C ends the program (exit_ctrl_c).
// An extended key gives 0, then its scan code on the next call.
uint8_t read_key();
// INT 21h/07h: the same without the Ctrl-C check (Ctrl-C gives 3).
uint8_t read_key_raw();
// INT 21h/0Bh: a key is waiting.
bool key_available();
// True once the keys on standard input (a key script) have run out: every key read
// from then on gives Ctrl-C, so a program that would wait again should end.
bool key_input_ended();
// Writes text to standard output (handle 1), wherever it is redirected.
void write_stdout(std::string_view text);

// ---------------------------------------------------------------- programs

// INT 21h/4Bh: runs the program file (a .COM or .EXE, by its DOS path) with the
// command tail (passed exactly; the caller puts the leading blank) and a copy of this
// program's environment (or `env`), and waits for it. Standard handles are shared.
// Gives the exit code word: the exit code in the low byte, the termination type in
// the high byte (0 normal, 1 Ctrl-C or a child ended by the interrupt signal,
// 2 critical-error abort). A host program file ("#!" or ELF) runs only when the
// machine lists it (host-programs.cfg), and then as the host program its line names;
// an unlisted one, and a DOS executable that cannot run on this PC (an MZ header, a
// .COM of machine code), get a message on the screen and the word 1.
// Programs nested deeper than max_nested_programs are refused the same way.
// Errors: file_not_found, path_not_found, access_denied; insufficient_memory and
// invalid_format for a DOS program that does not fit in the memory left for it or
// whose file is no program (an empty file, a damaged .EXE header).
Result<uint16_t> exec(std::string_view program, std::string_view tail,
                      const std::vector<std::string>* env = nullptr);
// INT 21h/4Dh: the exit code word of the last exec.
uint16_t last_exit_word();
// Whether a program started since the last look, in this process or below it, could
// not be started or ended abnormally (termination type 2: ended by the PC for what it
// lacks, or aborted at the critical-error question). The look takes it, so a program
// that ran others through a batch file (HV's run of a command word) can tell the user
// that the run did not complete.
bool take_run_incomplete();
// Tells the session that a program could not be started (the command interpreter's
// "Bad command or file name").
void report_run_incomplete();
// A line the PC says of its own (why a program cannot start or was ended), on the
// screen; where the screen is seen nowhere (no terminal, no HVDOS_SCREEN: a script, a
// service), on standard error as well, so that it is not lost.
void tell_user(std::string_view line);

// How many programs may run one inside another in a session, the session's first
// (hvdos) included: an exec past it starts nothing, says "Too many programs running"
// and gives the exit code word of a failed start (1).
inline constexpr int max_nested_programs = 32;

// Conventional memory, in paragraphs: EXEC loads a child into the memory its parent
// left free, as DOS's arena does. memory_given() is the largest free block this
// program was started in (nullopt: all of conventional memory). Before an exec, a real
// DOS program's core tells what its arena leaves free for the child; our own programs
// take none and pass on what they were given. A child that cannot fit fails the exec
// with insufficient_memory.
std::optional<uint16_t> memory_given();
void set_memory_for_child(std::optional<uint16_t> paragraphs);

// ---------------------------------------------------------------- the second engine

// DOSBox (Debian's dosbox) runs the DOS programs that the x86 core cannot: a graphics
// mode, sound or other device ports, EMS, XMS or DPMI, raw disk access. It works on the
// machine's own folders (C:, and the disks now in A: and B: as floppies), and the PC
// takes back what it left: the exit code, every file, the drives' bookkeeping.
//
// The machine's list of such programs, <machine>/dosbox-programs.cfg (outside every
// drive), one full DOS path a line; "#" lines are comments. A listed program starts in
// DOSBox straight away; the user adds and removes lines.
enum class DosboxUse {
  ready,    // hand-overs happen
  off,      // the machine's setting dosbox=off: programs end as the core ends them
  missing,  // dosbox is not installed on this host
};
DosboxUse dosbox_use();
// Whether the machine's list names the program (a full DOS path, any case).
bool listed_for_dosbox(std::string_view program);
// Adds the program to the list with a comment line saying why (`asked`: "asked for
// video mode 13h"); nothing when it is listed already. Errors: the list cannot be
// written (access_denied, or the host's error as a DOS one).
Error list_for_dosbox(std::string_view program, std::string_view asked);
// Runs the program (its full DOS path) with its exact command tail in DOSBox, in the
// current drive and directories with this program's DOS environment, and waits for
// it. Gives its exit code word (the exit code, termination type 0), or a message for
// the screen when the hand-over could not be made or DOSBox left no exit code. Files,
// names and the drives' bookkeeping are sound afterwards either way.
Result<uint16_t, std::string> run_in_dosbox(std::string_view program, std::string_view tail);
// Says once in a session, on the screen, that programs like this one would run in
// DOSBox but it is not installed here.
void tell_dosbox_missing();

// The program search that COMMAND.COM does (as a pure function over the drives):
// in the current directory, then in each PATH entry in order, the name as it is
// when it holds a "." (and the extension is one of `extensions`), else the name with
// each extension of `extensions` in turn (".COM", ".EXE" and, for the command
// interpreter, ".BAT"). Gives the full DOS path of the first file found.
std::optional<std::string> search_program(std::string_view name, std::string_view path_value,
                                          const std::vector<std::string>& extensions);

// ---------------------------------------------------------------- text

// UTF-8 text (a name from another system's zipfile) as code page 437 bytes; every
// character the code page lacks, and every byte that is no UTF-8, becomes `replacement`.
std::string code_page_of_utf8(std::string_view text, char replacement = '_');

// ---------------------------------------------------------------- holds

// An extension of our PC: the program holds a name against every other program of
// the machine, in this session and in every other one on the same machine folder (HV
// holds the application it works on, so that two of them never zip, unzip or run one
// application at once). The hold lasts until the program ends, however it ends (a
// kill included), and no program it starts shares it. Names (at most 64 bytes) are
// compared without regard to case. none: the program holds the name now (also when it
// already did); sharing_violation: another program holds it; invalid_data for an empty
// or longer name; another error when the host cannot keep holds (invalid_function: the
// machine folder's file system has no locks; access_denied, write_protect: it cannot
// be written).
Error hold_name(std::string_view name);

// ---------------------------------------------------------------- host access

// For a library that opens files itself (libzip): the host path of a DOS path, when
// it lies on a drive of the machine. Writes made there bypass the floppy capacity,
// so use it for reading, or check disk_free afterwards.
std::optional<std::string> host_path(std::string_view path);

}  // namespace dos
