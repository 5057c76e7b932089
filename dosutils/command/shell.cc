#include "command/shell.h"

#include <optional>

#include "command/batch_text.h"
#include "command/builtins.h"
#include "command/command_line.h"
#include "command/file_search.h"
#include "command/line_editor.h"
#include "command/name_rules.h"
#include "command/prompt_text.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace shell {

namespace {

// Standard handles saved around a redirected command and put back afterwards.
class HandleRedirection {
 public:
  ~HandleRedirection() { restore(); }

  // Points `target` (0 or 1) at the file; gives the DOS error when it cannot be opened.
  dos::Error redirect(dos::Handle target, const std::string& name, bool append) {
    dos::Result<dos::Handle> file = dos::Error::none;
    if (target == dos::stdin_handle) {
      file = dos::open(name, dos::Access::read);
    } else if (append) {
      file = dos::open(name, dos::Access::write);
      if (file.ok()) {
        dos::seek(*file, 0, dos::Origin::end);
      } else if (file.error() == dos::Error::file_not_found) {
        file = dos::create(name);
      }
    } else {
      file = dos::create(name);
    }
    if (!file.ok()) return file.error();
    auto saved = dos::duplicate(target);
    if (!saved.ok()) {
      dos::close(*file);
      return saved.error();
    }
    dos::force_duplicate(*file, target);
    dos::close(*file);
    saved_.push_back({target, *saved});
    return dos::Error::none;
  }

  void restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      dos::force_duplicate(it->second, it->first);
      dos::close(it->second);
    }
    saved_.clear();
  }

 private:
  std::vector<std::pair<dos::Handle, dos::Handle>> saved_;
};

bool is_builtin_name(std::string_view name) {
  return find_builtin(name) != nullptr || name == "CALL";
}

// The folder for the files that carry a pipe's data: TEMP, else the root of C:.
std::string pipe_file(int n) {
  std::string dir = "C:\\";
  if (auto temp = dos::getenv("TEMP"); temp && !temp->empty()) dir = *temp;
  return dos::join_path(dir, "%PIPE" + std::to_string(n) + ".$$$");
}

// Ctrl-Break in the interpreter itself: as on DOS, at a key wait it cancels like
// Ctrl-C (the wait gives 0 and 0, taken as 3 below), and it never ends the prompt. A
// program that runs takes the break itself (the platform passes it down).
class BreakAsCtrlC {
 public:
  explicit BreakAsCtrlC(bool at_key_wait) : key_(at_key_wait) {
    if (depth_++ == 0) bios::set_break_handler([] {});
    if (key_) bios::set_break_key(true);
  }
  ~BreakAsCtrlC() {
    if (key_) bios::set_break_key(false);
    if (--depth_ == 0) bios::set_break_handler(nullptr);
  }
  BreakAsCtrlC(const BreakAsCtrlC&) = delete;
  BreakAsCtrlC& operator=(const BreakAsCtrlC&) = delete;

 private:
  static inline int depth_ = 0;
  bool key_;
};

// One key of the interpreter: a character, or 0 and the scan code of an extended key;
// Ctrl-Break comes as 3.
std::pair<uint8_t, uint8_t> interpreter_key() {
  uint8_t key = dos::read_key_raw();
  uint8_t scan = 0;
  if (key == 0) {
    scan = dos::read_key_raw();
    if (scan == 0) key = 3;
  }
  return {key, scan};
}

// Abort at the critical-error question in the permanent interpreter: thrown by the
// handler the platform calls in place of the program's end, caught by Shell::guarded.
struct CommandAborted {};

[[noreturn]] void abort_command() {
  throw CommandAborted{};
}

// Whether the drive can be read now, asked without the critical-error question.
bool drive_ready(int drive) {
  auto mode = dos::critical_error_mode();
  dos::set_critical_error_mode(dos::CriticalErrorMode::fail);
  bool ready = dos::disk_free(drive).ok();
  dos::set_critical_error_mode(mode);
  return ready;
}

constexpr int drive_c = 2;

}  // namespace

Shell::Shell(Mode mode) : mode_(mode) {
  if (mode_ == Mode::permanent) dos::set_critical_abort_handler(abort_command);
}

Shell::~Shell() {
  if (mode_ == Mode::permanent) dos::set_critical_abort_handler(nullptr);
}

bool Shell::guarded(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const CommandAborted&) {
    // Redirections were put back on the way out; the batch files end with the command.
    batches.clear();
    echo_on = batch_echo_saved_;
    leave_a_drive_without_disk();
    return false;
  }
}

void Shell::leave_a_drive_without_disk() {
  if (int drive = dos::current_drive(); drive != drive_c && !drive_ready(drive))
    dos::set_current_drive(drive_c);
}

void Shell::out(std::string_view text) const {
  dos::write_stdout(text);
}

std::string Shell::prompt_text() const {
  PromptFacts facts;
  int drive = dos::current_drive();
  facts.drive = dos::drive_letter(drive);
  facts.directory = std::string(1, facts.drive) + ":" + dos::current_directory(drive);
  auto t = dos::time_of_day();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%2u:%02u:%02u.%02u", unsigned{t.hour}, unsigned{t.minute},
                unsigned{t.second}, unsigned{t.hundredths});
  facts.time = buf;
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  auto d = dos::date();
  std::snprintf(buf, sizeof buf, "%s %02u-%02u-%04u", days[d.weekday % 7], unsigned{d.month},
                unsigned{d.day}, unsigned{d.year});
  facts.date = buf;
  facts.version = "HVDOS Version " + dos::version_text();
  auto setting = dos::getenv("PROMPT");
  return expand_prompt(setting ? *setting : "$P$G", facts);
}

uint8_t Shell::wait_key() {
  BreakAsCtrlC break_as_ctrl_c(true);
  uint8_t key = interpreter_key().first;
  if (key == 3) {
    // Ctrl-C: /C has no prompt to come back to, so it ends the interpreter as DOS
    // ends a program; at a prompt it ends the batch files only.
    if (mode_ == Mode::once || dos::key_input_ended()) dos::exit_ctrl_c();
    out("^C\r\n");
    batches.clear();
    echo_on = batch_echo_saved_;
    return 3;
  }
  return key;
}

void Shell::start_batch(const std::string& path, const std::string& word, std::string_view tail,
                        bool call) {
  BatchContext batch;
  batch.path = path;
  batch.parameters.push_back(word);
  for (auto& a : split_arguments(tail)) batch.parameters.push_back(a);
  std::string bytes;
  if (auto h = dos::open(path, dos::Access::read); h.ok()) {
    char buf[4096];
    for (;;) {
      auto n = dos::read(*h, buf, sizeof buf);
      if (!n.ok() || *n == 0) break;
      bytes.append(buf, *n);
    }
    dos::close(*h);
  } else {
    out("Batch file missing\r\n");
    return;
  }
  batch.lines = batch_lines(bytes);
  if (batches.empty()) batch_echo_saved_ = echo_on;
  if (!call && !batches.empty()) {
    batches.back() = std::move(batch);
  } else {
    batches.push_back(std::move(batch));
  }
}

void Shell::run_batches(size_t depth) {
  while (batches.size() > depth && !exit_requested) {
    BatchContext& top = batches.back();
    if (top.next >= top.lines.size()) {
      batches.pop_back();
      if (batches.empty()) echo_on = batch_echo_saved_;
      continue;
    }
    std::string line = top.lines[top.next++];
    run_batch_line(std::move(line));
  }
}

void Shell::run_batch_line(std::string line) {
  if (label_of(line)) return;
  BatchContext& top = batches.back();
  std::vector<std::string> params(
      top.parameters.begin() + static_cast<long>(std::min(top.shift, top.parameters.size())),
      top.parameters.end());
  std::string expanded =
      expand_batch_line(line, params, [](std::string_view name) { return dos::getenv(name); });
  size_t i = 0;
  while (i < expanded.size() && (expanded[i] == ' ' || expanded[i] == '\t')) ++i;
  bool quiet = i < expanded.size() && expanded[i] == '@';
  if (quiet) ++i;
  std::string text = expanded.substr(i);
  if (trim(text).empty()) return;
  if (echo_on && !quiet) out("\r\n" + prompt_text() + text + "\r\n");
  execute_line(text, true);
}

void Shell::execute_line(std::string_view line, bool from_batch) {
  auto parts = split_pipeline(line);
  if (parts.size() == 1) {
    execute_redirected(parts[0], from_batch);
    return;
  }
  // A pipe as DOS builds it: each command's output goes to a file that is the next
  // command's input.
  std::string previous;
  for (size_t i = 0; i < parts.size() && !exit_requested; ++i) {
    std::string part = parts[i];
    std::string next = i + 1 < parts.size() ? pipe_file(static_cast<int>(i % 2)) : "";
    if (!previous.empty()) part += " <" + previous;
    if (!next.empty()) part += " >" + next;
    execute_redirected(part, from_batch);
    if (!previous.empty()) dos::remove(previous);
    previous = next;
  }
}

void Shell::execute_redirected(std::string_view line, bool from_batch) {
  RedirectedLine parsed = take_redirections(line);
  if (parsed.error) {
    out(*parsed.error + "\r\n");
    return;
  }
  HandleRedirection redirection;
  if (!parsed.redirections.input.empty()) {
    if (redirection.redirect(dos::stdin_handle, parsed.redirections.input, false) !=
        dos::Error::none) {
      out("File not found\r\n");
      return;
    }
  }
  if (!parsed.redirections.output.empty()) {
    dos::Error e = redirection.redirect(dos::stdout_handle, parsed.redirections.output,
                                        parsed.redirections.append);
    if (e != dos::Error::none) {
      redirection.restore();
      out(create_error_text(e) + "\r\n");
      return;
    }
  }
  size_t depth = batches.size();
  execute_simple(parsed.text, from_batch);
  // A batch file started from the prompt or /C runs while the redirection holds.
  if (!from_batch && batches.size() > depth) run_batches(depth);
}

void Shell::bad_command() {
  dos::report_run_incomplete();
  out("Bad command or file name\r\n");
}

void Shell::execute_simple(std::string_view line, bool from_batch, bool call) {
  CommandWord cmd = split_command(line, is_builtin_name);
  if (cmd.word.empty()) {
    if (trim(cmd.tail).empty()) return;
    bad_command();
    errorlevel = 1;
    return;
  }
  if (auto drive = drive_change(cmd.word); drive && trim(cmd.tail).empty()) {
    change_drive(*this, *drive);
    return;
  }
  if (cmd.builtin) {
    if (cmd.word == "CALL") {
      execute_simple(cmd.tail, from_batch, true);
      return;
    }
    find_builtin(cmd.word)(*this, cmd.tail);
    return;
  }
  auto path = find_program(cmd.word);
  if (!path) {
    bad_command();
    errorlevel = 1;
    return;
  }
  run_program(*path, cmd.word, cmd.tail, from_batch, call);
}

void Shell::run_program(const std::string& path, const std::string& word, const std::string& tail,
                        bool from_batch, bool call) {
  std::string ext = dos::dos_upper(path.substr(path.size() >= 4 ? path.size() - 4 : 0));
  if (ext == ".BAT") {
    size_t depth = batches.size();
    // Each batch file CALLed from another runs inside it: a batch file that calls itself
    // would take the interpreter's memory and stack without end.
    if (call && from_batch && depth >= max_called_batches) {
      out("Too many batch files called one inside another (" + std::to_string(max_called_batches) +
          "): " + path + " not called\r\n");
      errorlevel = 1;
      return;
    }
    start_batch(path, word, tail, call || !from_batch);
    // CALL runs the called file to its end before the caller's next line.
    if (call && from_batch) run_batches(depth);
    return;
  }
  auto word_result = dos::exec(path, trim(tail).empty() ? "" : std::string(tail));
  if (!word_result.ok()) {
    switch (word_result.error()) {
      case dos::Error::access_denied:
        dos::report_run_incomplete();
        out("Access denied\r\n");
        break;
      case dos::Error::insufficient_memory:
        dos::report_run_incomplete();
        out("Program too big to fit in memory\r\n");
        break;
      case dos::Error::invalid_format:
        dos::report_run_incomplete();
        out("Invalid format: " + path + " is no program this PC can load\r\n");
        break;
      default:
        bad_command();
    }
    // A program that did not start failed, as one that was not found did.
    errorlevel = 1;
    return;
  }
  errorlevel = static_cast<uint8_t>(*word_result & 0xFF);
  // A program aborted at the critical-error question may have left a drive without a
  // disk current: the prompt comes back on C:, as after an abort of the interpreter's own.
  if ((*word_result >> 8) == 2 && mode_ == Mode::permanent) leave_a_drive_without_disk();
  // A program stopped by Ctrl-C stops the batch files that ran it.
  if ((*word_result >> 8) == 1 && !batches.empty()) {
    batches.clear();
    echo_on = batch_echo_saved_;
  }
}

void Shell::show_echo(std::string_view echo) const {
  // A backspace at the start of a screen row goes to the end of the row above (a line
  // typed past the right edge); a rub-out there blanks that last cell in place.
  static constexpr std::string_view rub_out = "\b \b";
  bool console = dos::is_console(dos::stdout_handle);
  auto at_row_start = [&] {
    return console && bios::cursor_column() == 0 && bios::cursor_row() > 0;
  };
  auto columns = [] {
    bios::Registers r;
    r.ax = 0x0F00;  // the mode's columns come back in AH
    bios::int10(r);
    return static_cast<int>(r.ah());
  };
  while (!echo.empty()) {
    size_t at = echo.find('\b');
    out(echo.substr(0, at));
    if (at == std::string_view::npos) return;
    echo.remove_prefix(at);
    if (!at_row_start()) {
      bool whole = echo.substr(0, rub_out.size()) == rub_out;
      out(whole ? rub_out : "\b");
      echo.remove_prefix(whole ? rub_out.size() : 1);
      continue;
    }
    bios::set_cursor(bios::cursor_row() - 1, columns() - 1);
    if (echo.substr(0, rub_out.size()) == rub_out) {
      bios::Registers r;
      r.ax = 0x0920;  // a blank written at the cursor, which stays
      r.bx = 0x0007;
      r.cx = 1;
      bios::int10(r);
      echo.remove_prefix(rub_out.size());
    } else {
      echo.remove_prefix(1);
    }
  }
}

std::string Shell::read_line() {
  // The keyboard, also when standard input is a file or pipe: the PC's keyboard
  // reads the same stream, and its end ends the shell as after Ctrl-C.
  LineEditor editor(history_);
  BreakAsCtrlC break_as_ctrl_c(true);
  while (!editor.done()) {
    auto [key, scan] = interpreter_key();
    if (key == 3) {
      if (dos::key_input_ended()) dos::exit_ctrl_c();
      out("^C\r\n");
      return "";
    }
    show_echo(editor.key(key, scan));
  }
  if (!trim(editor.line()).empty() && (history_.empty() || history_.back() != editor.line())) {
    history_.push_back(editor.line());
    if (history_.size() > 50) history_.erase(history_.begin());
  }
  return editor.line();
}

void Shell::interactive() {
  BreakAsCtrlC break_as_ctrl_c(false);
  while (!exit_requested) {
    bool typed = false;
    guarded([&] {
      if (echo_on) out(prompt_text());
      std::string line = read_line();
      if (exit_requested || trim(line).empty()) return;
      typed = true;
      execute_line(line, false);
    });
    if (typed && echo_on && !exit_requested) out("\r\n");
  }
}

}  // namespace shell
