// The manager's services on DOS: the only code of the manager that calls DOS and the
// BIOS. Takes the PATH value once, as the manager does at start-up, and starts in
// direct output mode.
#pragma once

#include <string>
#include <vector>

#include "manager/escape_filter.h"
#include "manager/services.h"
#include "platform/dos_types.h"

namespace hv {

class DosServices : public Services {
 public:
  DosServices();

  uint16_t run_program(std::string_view name, std::string_view arguments) override;
  uint16_t run_command(std::string_view line) override;
  bool last_run_completed() override { return last_run_completed_; }

  Hold hold_application(std::string_view name) override;

  void change_drive(std::string_view drive_text) override;
  void change_directory(std::string_view path) override;
  void remove_directory(std::string_view path) override;
  void make_directory(std::string_view path) override;

  bool exists(std::string_view pattern) override;
  std::string size_sum(std::string_view pattern) override;
  std::string free_space(std::string_view drive_text) override;
  CopyOutcome copy_files(std::string_view source, std::string_view destination) override;
  std::vector<FileEntry> list_files(std::string_view pattern) override;
  void delete_files(std::string_view pattern) override;
  void append_line(std::string_view file, std::string_view text) override;
  std::string read_text(std::string_view file) override;

  void begin_redirect(std::string_view file) override;
  void end_redirect() override;
  void write_text(std::string_view text) override;

  // Ctrl-C at a key read ends the manager inside DOS ("^C", termination type 1), so
  // this always gives a key.
  std::optional<KeyCode> read_key() override;
  bool key_wait() override;

  // Direct (to the display) or standard (to handle 1, while redirected).
  OutputMode output_mode() const { return mode_; }

 private:
  struct Saved {
    int handle;  // handle 1 before the redirection, or -1
    OutputMode mode;
  };
  uint16_t start_program(std::string_view name, std::string_view arguments);
  bool last_run_completed_ = true;
  // The drive (0 = A:) that was not ready since the last key: it is not read again.
  bool skipped(std::string_view path) const;
  void note(dos::Error e, std::string_view path);

  std::string path_value_;
  int not_ready_drive_ = -1;
  OutputMode mode_ = OutputMode::direct;
  std::vector<Saved> redirections_;
};

}  // namespace hv
