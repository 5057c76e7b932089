// HV's services in memory, for tests of its flows that boot no machine: a disk of
// files by full DOS path, the current drive and directories, a key script, the
// screen as text, and every program run logged, with what each program does
// written by the test.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "manager/manager_state.h"
#include "manager/services.h"
#include "tests/toolkit/fake_archivers.h"
#include "tests/toolkit/memory_disk.h"

namespace hvtest {

class FakeServices : public hv::Services {
 public:
  // A program run: the name as the flow gave it (lower case as written, "pkzip"),
  // its argument text, and where its output went ("" for the screen, else the file
  // or "nul").
  struct Run {
    std::string name;
    std::string arguments;
    std::string output;
    std::string line() const { return name + arguments; }  // "pkzip -vbs GAME"
  };
  // What a program does: given the services (to change files) and the run, gives its
  // exit code word. A program without one does nothing and gives 0.
  using Program = std::function<uint16_t(FakeServices&, const Run&)>;

  FakeServices();

  // ---- the state a test sets up and looks at
  // The files, directories, drives and their sizes; at first C:\HV and C:\DOS are
  // there, as on every machine. A copy writes what fits on its drive: a larger file is
  // not copied, and the file it was to replace is gone (a copy empties it first).
  MemoryDisk disk;
  std::map<std::string, Program> programs;  // by upper-case name: "PKZIP"
  // The stand-ins that use_archivers makes PKZIP and PKUNZIP; a test may change them
  // at any time, and may wrap the programs it made.
  FakeArchivers archivers;
  void use_archivers();
  std::deque<hv::KeyCode> keys;  // the key script; empty: the keys ended
  // Ctrl-F4 in a key script: the PC changes the disk in A: (this callback) and the
  // program never sees the key.
  static constexpr hv::KeyCode next_disk_key = -1;
  std::function<void(FakeServices&)> next_disk;
  std::string screen;     // text written to the display, as written
  std::vector<Run> runs;  // every run_program and run_command
  // Set by a fake program: it could not start, or the PC ended it (see
  // last_run_completed).
  bool run_incomplete = false;
  // What hold_application answers, and the names it was asked for.
  hv::Hold hold = hv::Hold::held;
  std::vector<std::string> held;

  // The disk's full upper-case DOS path of a path ("\GAME\X" -> "C:\GAME\X").
  std::string full(std::string_view path) const { return disk.full(path); }
  // A file with the archive bit, and its directories.
  void add_file(std::string_view path, std::string bytes) { disk.add_file(path, std::move(bytes)); }
  // The keys of a script: each character one key; "~" is Ctrl-F4 (next_disk_key).
  void type(std::string_view script);
  bool ran(std::string_view line) const;              // a run whose line() is `line`
  std::string where() const { return disk.where(); }  // "C:\HV": the current drive and directory

  // ---- hv::Services
  uint16_t run_program(std::string_view name, std::string_view arguments) override;
  uint16_t run_command(std::string_view line) override;
  bool last_run_completed() override { return last_run_completed_; }
  hv::Hold hold_application(std::string_view name) override;
  void change_drive(std::string_view drive_text) override;
  void change_directory(std::string_view path) override;
  void remove_directory(std::string_view path) override;
  void make_directory(std::string_view path) override;
  bool exists(std::string_view pattern) override;
  std::string size_sum(std::string_view pattern) override;
  std::string free_space(std::string_view drive_text) override;
  hv::CopyOutcome copy_files(std::string_view source, std::string_view destination) override;
  std::vector<hv::FileEntry> list_files(std::string_view pattern) override;
  void delete_files(std::string_view pattern) override;
  void append_line(std::string_view file, std::string_view text) override;
  std::string read_text(std::string_view file) override;
  void begin_redirect(std::string_view file) override;
  void end_redirect() override;
  void write_text(std::string_view text) override;
  std::optional<hv::KeyCode> read_key() override;
  bool key_wait() override;

 private:
  // Full paths of the files a pattern takes (see exists).
  std::vector<std::string> matching(std::string_view pattern) const;
  // Where the output goes: a file by its full path and the handle open on it, or "nul"
  // (no handle); none is the screen.
  struct Redirection {
    std::string path;
    int handle = -1;
  };
  std::vector<Redirection> redirections_;
  bool last_run_completed_ = true;
  std::string output() const { return redirections_.empty() ? "" : redirections_.back().path; }
};

// What the fake's screen shows as lines (LF CR between them), clear screens dropped.
std::vector<std::string> lines_of(std::string screen);

// Lines of the screen as a test writes the screen it expects (hvtest::rows_picture):
// each in UTF-8 as code page 437 draws it (the banner's box as it shows), a beep as
// "\a" where it sounds, each closed by "|".
std::string page_picture(const std::vector<std::string>& lines);

// How many lines of the screen are exactly `line`.
int count_of(const FakeServices& s, const std::string& line);

// A run of HV as main runs it on `s`: `keys` typed, the flow for `args`, then the exit
// sequence unless the flow was broken.
struct Outcome {
  hv::Ending ending;
  std::string end;  // where the user was left
};
Outcome run_hv(FakeServices& s, const std::string& args, const std::string& keys);

}  // namespace hvtest
