#include "manager/dos_services.h"

#include <cctype>
#include <optional>
#include <vector>

#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "manager/decimal_text.h"
#include "manager/screen_lines.h"
#include "platform/bios.h"
#include "platform/dos.h"

namespace hv {
namespace {

constexpr uint32_t copy_piece = 65520;

std::string_view trim_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_drive_text(std::string_view text) {
  return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

int drive_number(char letter) {
  return std::toupper(static_cast<unsigned char>(letter)) - 'A';
}

// Where the last part of a path begins: after its directory part.
size_t last_part_start(std::string_view path) {
  return dos::directory_part(path).size();
}

bool has_wildcard(std::string_view part) {
  return part.find_first_of("*?") != std::string_view::npos;
}

// The files a pattern names, as exists counts them.
struct Matches {
  std::string folder;  // the pattern's folder part, with its "\" ("\GAME\", "A:", "")
  std::vector<dos::FindEntry> files;
  dos::Error error = dos::Error::none;  // the search's failure, other than finding nothing
};

// DOS finds a device name in every directory, extension or not ("\HV\CON.ZIP" finds
// CON); no file can bear such a name, so what is found is the device, never a file.
bool is_device_entry(std::string_view name) {
  return dos::device_name(name).has_value();
}

bool is_normal_file(const dos::FindEntry& e) {
  constexpr uint8_t not_normal =
      dos::attr::hidden | dos::attr::system | dos::attr::directory | dos::attr::volume_label;
  return (e.attributes & not_normal) == 0 && !is_device_entry(e.name);
}

Matches search(std::string pattern) {
  Matches m;
  m.folder = pattern.substr(0, last_part_start(pattern));
  dos::FindState state;
  auto e = dos::find_first(pattern, 0, state);
  if (!e.ok() && e.error() == dos::Error::not_ready) m.error = e.error();
  for (; e.ok(); e = dos::find_next(state)) {
    if (is_normal_file(*e)) m.files.push_back(*e);
  }
  return m;
}

// The exists rules: "\" at the end means "*.*"; a plain name that finds nothing is
// tried again as a directory.
Matches matching_files(std::string_view pattern) {
  std::string p(pattern);
  if (!p.empty() && p.back() == '\\') p += "*.*";
  Matches m = search(p);
  if (m.error != dos::Error::none) return m;
  if (m.files.empty() && !has_wildcard(std::string_view(p).substr(last_part_start(p)))) {
    m = search(p + "\\*.*");
  }
  return m;
}

// "\DIR\nul": DOS finds the device name in every directory that exists.
bool names_nul_in_existing_directory(std::string_view pattern) {
  const size_t start = last_part_start(pattern);
  if (!dos::same_dos_name(pattern.substr(start), "NUL")) return false;
  dos::FindState state;
  if (dos::find_first(pattern, 0, state).ok()) return true;
  std::string folder(pattern.substr(0, start));
  if (folder.empty() || folder.back() == ':' || folder == "\\" ||
      (folder.size() == 3 && folder[1] == ':' && folder[2] == '\\')) {
    return true;  // the root, or the current directory: always there
  }
  if (folder.back() == '\\') folder.pop_back();
  auto attributes = dos::get_attributes(folder);
  return attributes.ok() && (*attributes & dos::attr::directory) != 0;
}

bool is_existing_directory(std::string_view path) {
  auto attributes = dos::get_attributes(path);
  return attributes.ok() && (*attributes & dos::attr::directory) != 0;
}

// The cause a failed DOS call names, as a copy tells it.
CopyOutcome outcome_of(dos::Error e) {
  switch (e) {
    case dos::Error::not_ready:
      return CopyOutcome::not_ready;
    case dos::Error::write_protect:
      return CopyOutcome::write_protected;
    default:
      return CopyOutcome::incomplete;
  }
}

// Copies one file, with the cause when it could not be read, created or written in
// full; a destination left short (a full disk) is removed, so no truncated copy passes
// for a good one.
CopyOutcome copy_one(const std::string& source, const std::string& destination) {
  auto from_full = dos::full_path(source);
  auto to_full = dos::full_path(destination);
  if (from_full.ok() && to_full.ok() && dos::same_dos_name(*from_full, *to_full)) {
    return CopyOutcome::incomplete;  // a file copied onto itself would be truncated first
  }
  auto in = dos::open(source, dos::Access::read);
  if (!in.ok()) return outcome_of(in.error());
  auto out = dos::create(destination);
  if (!out.ok()) {
    dos::close(*in);
    return outcome_of(out.error());
  }
  std::vector<char> buffer(copy_piece);
  CopyOutcome outcome = CopyOutcome::complete;
  while (true) {
    auto got = dos::read(*in, buffer.data(), copy_piece);
    if (!got.ok()) {
      outcome = outcome_of(got.error());
      break;
    }
    if (*got == 0) break;
    auto put = dos::write(*out, buffer.data(), *got);
    if (!put.ok()) {
      outcome = outcome_of(put.error());
      break;
    }
    if (*put < *got) {  // DOS's full disk: a write that stores less than it was given
      outcome = CopyOutcome::disk_full;
      break;
    }
  }
  if (outcome == CopyOutcome::complete) {
    auto time = dos::get_file_time(*in);
    if (time.ok()) dos::set_file_time(*out, *time);
  }
  dos::close(*in);
  if (dos::close(*out) != dos::Error::none && outcome == CopyOutcome::complete) {
    outcome = CopyOutcome::disk_full;  // bytes the close could not store
  }
  if (outcome != CopyOutcome::complete) dos::remove(destination);
  return outcome;
}

int drive_of(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return drive_number(path[0]);
  return dos::current_drive();
}

}  // namespace

DosServices::DosServices() : path_value_(dos::getenv("PATH").value_or("")) {}

bool DosServices::skipped(std::string_view path) const {
  return not_ready_drive_ >= 0 && drive_of(path) == not_ready_drive_;
}

void DosServices::note(dos::Error e, std::string_view path) {
  if (e == dos::Error::not_ready) not_ready_drive_ = drive_of(path);
}

// ---------------------------------------------------------------- programs

uint16_t DosServices::run_program(std::string_view name, std::string_view arguments) {
  dos::take_run_incomplete();
  const uint16_t word = start_program(name, arguments);
  last_run_completed_ = !dos::take_run_incomplete();
  return word;
}

uint16_t DosServices::start_program(std::string_view name, std::string_view arguments) {
  if (is_drive_text(name)) {
    change_drive(name);
    return dos::last_exit_word();
  }
  arguments = trim_trailing_blanks(arguments);
  if (auto program = dos::search_program(name, path_value_, {".COM", ".EXE"})) {
    auto word = dos::exec(*program, arguments);
    if (word.ok()) return *word;
  }
  // Nothing could be started: batch files and the interpreter's own commands are
  // reached through it, with the blank after the name also when there are no
  // arguments (" /C GAME "), as the interpreter's callers have always passed it.
  std::string line = std::string(name) + " " + std::string(arguments);
  return run_command(line);
}

uint16_t DosServices::run_command(std::string_view line) {
  std::string comspec = dos::getenv("COMSPEC").value_or("C:\\COMMAND.COM");
  comspec = comspec.substr(0, comspec.find_first_of(" /"));
  const std::string tail = " /C " + std::string(line);
  auto word = dos::exec(comspec, tail);
  return word.ok() ? *word : dos::last_exit_word();
}

// ---------------------------------------------------------------- the application

Hold DosServices::hold_application(std::string_view name) {
  const dos::Error e = dos::hold_name("HV " + std::string(name));
  if (e == dos::Error::none) return Hold::held;
  return e == dos::Error::sharing_violation ? Hold::in_use : Hold::unavailable;
}

// ---------------------------------------------------------------- drives and directories

void DosServices::change_drive(std::string_view drive_text) {
  if (!drive_text.empty()) dos::set_current_drive(drive_number(drive_text[0]));
}

void DosServices::change_directory(std::string_view path) {
  // Through the interpreter's CD (not the program search, which would look for
  // CD\NAME.COM below the current directory first).
  run_command("cd" + std::string(path));
}

void DosServices::remove_directory(std::string_view path) {
  dos::remove_directory(path);
}

void DosServices::make_directory(std::string_view path) {
  dos::make_directory(path);
}

// ---------------------------------------------------------------- files

bool DosServices::exists(std::string_view pattern) {
  if (skipped(pattern)) return false;
  const Matches m = matching_files(pattern);
  note(m.error, pattern);
  if (m.error != dos::Error::none) return false;
  if (!m.files.empty()) return true;
  return names_nul_in_existing_directory(pattern);
}

std::string DosServices::size_sum(std::string_view pattern) {
  int64_t sum = 0;
  if (skipped(pattern)) return decimal_text(sum);
  const Matches m = matching_files(pattern);
  note(m.error, pattern);
  for (const auto& f : m.files) sum += f.size;
  return decimal_text(sum);
}

std::string DosServices::free_space(std::string_view drive_text) {
  const int drive = is_drive_text(drive_text) ? drive_number(drive_text[0]) : dos::current_drive();
  if (not_ready_drive_ == drive) return "0";
  auto free = dos::disk_free(drive);
  if (!free.ok()) {
    if (free.error() == dos::Error::not_ready) not_ready_drive_ = drive;
    return "0";
  }
  return decimal_text(static_cast<int64_t>(free->free_bytes()));
}

CopyOutcome DosServices::copy_files(std::string_view source, std::string_view destination) {
  if (skipped(source) || skipped(destination)) return CopyOutcome::not_ready;
  const Matches m = matching_files(source);
  note(m.error, source);
  if (m.error != dos::Error::none) return outcome_of(m.error);
  if (m.files.empty()) return CopyOutcome::incomplete;
  std::string dest(destination);
  const bool into = !dest.empty() && (dest.back() == '\\' || dest.back() == ':');
  const bool into_directory = into || is_existing_directory(dest);
  if (into_directory && !into) dest += '\\';
  CopyOutcome outcome = CopyOutcome::complete;
  for (const auto& f : m.files) {
    if (skipped(destination)) return CopyOutcome::not_ready;
    const std::string to = into_directory ? dest + f.name : dest;
    const CopyOutcome one = copy_one(m.folder + f.name, to);
    if (one == CopyOutcome::not_ready) not_ready_drive_ = drive_of(destination);
    if (outcome == CopyOutcome::complete) outcome = one;
  }
  return outcome;
}

std::vector<FileEntry> DosServices::list_files(std::string_view pattern) {
  std::vector<FileEntry> entries;
  if (skipped(pattern)) return entries;
  const Matches m = matching_files(pattern);
  note(m.error, pattern);
  for (const auto& f : m.files) {
    entries.push_back(FileEntry{f.name, static_cast<int64_t>(f.size), f.attributes});
  }
  return entries;
}

void DosServices::delete_files(std::string_view pattern) {
  if (skipped(pattern)) return;
  const Matches m = matching_files(pattern);
  note(m.error, pattern);
  for (const auto& f : m.files) dos::remove(m.folder + f.name);
}

void DosServices::append_line(std::string_view file, std::string_view text) {
  std::optional<dos::Handle> handle;
  if (auto h = dos::open(file, dos::Access::write); h.ok()) {
    dos::seek(*h, 0, dos::Origin::end);
    handle = *h;
  } else if (auto c = dos::create(file); c.ok()) {
    handle = *c;
  }
  if (!handle) return;
  dos::write(*handle, filter_standard(text) + std::string(file_line_end));
  dos::close(*handle);
}

std::string DosServices::read_text(std::string_view file) {
  std::string text;
  auto h = dos::open(file, dos::Access::read);
  if (!h.ok()) return text;
  char buffer[4096];
  while (true) {
    auto got = dos::read(*h, buffer, sizeof buffer);
    if (!got.ok() || *got == 0) break;
    text.append(buffer, *got);
  }
  dos::close(*h);
  return text;
}

void DosServices::begin_redirect(std::string_view file) {
  Saved saved{-1, mode_};
  if (auto handle = dos::duplicate(dos::stdout_handle); handle.ok()) {
    saved.handle = *handle;
    auto target =
        dos::same_dos_name(file, "nul") ? dos::open("NUL", dos::Access::write) : dos::create(file);
    if (!target.ok()) target = dos::open("NUL", dos::Access::write);
    if (target.ok()) {
      dos::force_duplicate(*target, dos::stdout_handle);
      dos::close(*target);
    }
  }
  redirections_.push_back(saved);
  mode_ = OutputMode::standard;
}

void DosServices::end_redirect() {
  if (redirections_.empty()) return;
  const Saved saved = redirections_.back();
  redirections_.pop_back();
  if (saved.handle >= 0) {
    dos::force_duplicate(saved.handle, dos::stdout_handle);
    dos::close(saved.handle);
  }
  mode_ = saved.mode;
}

// ---------------------------------------------------------------- console

void DosServices::write_text(std::string_view text) {
  if (mode_ == OutputMode::standard) {
    dos::write_stdout(filter_standard(text));
    return;
  }
  for (const ScreenAction& a : filter_direct(text)) {
    switch (a.kind) {
      case ScreenAction::Kind::text:
        bios::write_tty(a.text);
        break;
      case ScreenAction::Kind::clear:
        bios::set_video_mode(bios::video_mode());
        break;
      case ScreenAction::Kind::cursor:
        bios::set_cursor(a.row, a.column);
        break;
    }
  }
}

std::optional<KeyCode> DosServices::read_key() {
  not_ready_drive_ = -1;  // a new key: a drive is asked about again
  const uint8_t ch = dos::read_key();
  if (ch != 0) return KeyCode{ch};
  return KeyCode{dos::read_key()} * 256;
}

bool DosServices::key_wait() {
  not_ready_drive_ = -1;
  uint16_t word;
  {
    Redirect to_nul(*this, "nul");
    word = run_command("pause");
  }
  // Ctrl-C at the pause ended it: the one key ends the manager too, without the exit
  // sequence. The pause has already shown its "^C".
  return (word >> 8) != 1;
}

}  // namespace hv
