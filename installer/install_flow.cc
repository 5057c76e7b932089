#include "installer/install_flow.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "dosrules/paths.h"
#include "installer/autoexec_text.h"
#include "installer/drive_argument.h"

namespace install {

namespace {

constexpr uint32_t block_size = 512;

Status failure(const char* step, std::string_view path, dos::Error e) {
  std::string text = std::string(step) + " " + std::string(path);
  if (e != dos::Error::none) text += ": " + std::to_string(static_cast<int>(e));
  return text;
}

// The files the installer has open; whatever is still open at the end is closed.
class OpenFiles {
 public:
  explicit OpenFiles(FileServices& files) : files_(files) {}
  ~OpenFiles() { close_all(); }
  void close_all() {
    for (dos::Handle h : handles_) files_.close(h);
    handles_.clear();
  }
  void add(dos::Handle h) { handles_.push_back(h); }
  dos::Error close(dos::Handle h) {
    handles_.erase(std::remove(handles_.begin(), handles_.end(), h), handles_.end());
    return files_.close(h);
  }

 private:
  FileServices& files_;
  std::vector<dos::Handle> handles_;
};

// A file of the installer's own, created under the first free name for `path`.
struct OwnFile {
  dos::Handle handle;
  std::string path;
};
dos::Result<OwnFile> create_own(FileServices& files, std::string_view path) {
  for (int n = 0; n < name_tries; ++n) {
    const std::string name = numbered_name(path, n);
    dos::Result<dos::Handle> h = files.create_new(name);
    if (h) return OwnFile{*h, name};
    // Taken: a file of that name (read-only too), or a directory.
    if (h.error() != dos::Error::file_exists && h.error() != dos::Error::access_denied) {
      return h.error();
    }
  }
  return dos::Error::file_exists;
}

Status write_all(FileServices& files, dos::Handle h, std::string_view path,
                 std::string_view bytes) {
  dos::Result<uint32_t> written = files.write(h, bytes);
  if (!written) return failure("write", path, written.error());
  // DOS reports a full disk only as a short count.
  if (*written != bytes.size()) return failure("write (disk full)", path, dos::Error::none);
  return {};
}

// Reads the lines of `from` and writes each to `to` with CR LF; with a suffix, the
// PATH lines get it (the first pass), without one the lines are copied (the second).
Status copy_lines(FileServices& files, dos::Handle from, std::string_view from_path, dos::Handle to,
                  std::string_view to_path, const std::optional<std::string>& suffix) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  char buffer[block_size];
  auto flush = [&]() -> Status {
    for (const std::string& line : lines) {
      std::string out = suffix ? edited_line(line, *suffix) : line + "\r\n";
      if (Status s = write_all(files, to, to_path, out); !s.ok()) return s;
    }
    lines.clear();
    return {};
  };
  while (!splitter.ended()) {
    dos::Result<uint32_t> got = files.read(from, buffer, block_size);
    if (!got) return failure("read", from_path, got.error());
    if (*got == 0) break;
    splitter.feed(std::string_view(buffer, *got), lines);
    if (Status s = flush(); !s.ok()) return s;
  }
  splitter.finish(lines);
  return flush();
}

// The text of "len", which is then closed and deleted. Only the first line
// matters, so reading stops once it is complete.
Status read_len(FileServices& files, OpenFiles& open, std::string& text) {
  // Opened for reading and writing, as every input file: a read-only "len" fails here.
  dos::Result<dos::Handle> len = files.open(len_file, dos::Access::read_write);
  if (!len) return failure("open", len_file, len.error());
  open.add(*len);
  char buffer[block_size];
  while (text.find_first_of("\r\n\x1a") == std::string::npos) {
    dos::Result<uint32_t> got = files.read(*len, buffer, block_size);
    if (!got) return failure("read", len_file, got.error());
    if (*got == 0) break;
    text.append(buffer, *got);
  }
  if (dos::Error e = open.close(*len); e != dos::Error::none) {
    return failure("close", len_file, e);
  }
  if (dos::Error e = files.remove(len_file); e != dos::Error::none) {
    return failure("delete", len_file, e);
  }
  return {};
}

// The second pass: the edited text from the temporary file into AUTOEXEC.BAT, by way
// of a new file beside it that takes its place only once it is complete.
Status copy_into_autoexec(FileServices& files, OpenFiles& open, const std::string& temporary) {
  dos::Result<dos::Handle> temp = files.open(temporary, dos::Access::read);
  if (!temp) return failure("open", temporary, temp.error());
  open.add(*temp);
  dos::Result<OwnFile> out = create_own(files, new_autoexec_file);
  if (!out) return failure("create", new_autoexec_file, out.error());
  open.add(out->handle);
  const std::string new_autoexec = out->path;
  auto give_up = [&](Status error) {
    // AUTOEXEC.BAT was never touched, so nothing of the installer's stays: the
    // half-written copy and the temporary file go (closed first, so that DOS lets
    // them go).
    open.close_all();
    files.remove(new_autoexec);
    files.remove(temporary);
    return error;
  };
  if (Status s = copy_lines(files, *temp, temporary, out->handle, new_autoexec, std::nullopt);
      !s.ok()) {
    return give_up(s);
  }
  if (dos::Error e = open.close(*temp); e != dos::Error::none) {
    return give_up(failure("close", temporary, e));
  }
  if (dos::Error e = open.close(out->handle); e != dos::Error::none) {
    return give_up(failure("close", new_autoexec, e));
  }
  if (dos::Error e = files.replace(new_autoexec, autoexec_file); e != dos::Error::none) {
    return give_up(failure("replace", autoexec_file, e));
  }
  return {};
}

}  // namespace

std::string numbered_name(std::string_view path, int n) {
  if (n <= 0) return std::string(path);
  const size_t start = dos::directory_part(path).size();
  const size_t dot = path.find('.', start);
  const std::string_view base =
      path.substr(start, (dot == std::string_view::npos ? path.size() : dot) - start);
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot);
  const std::string digits = std::to_string(n);
  const size_t keep = std::min(base.size(), 8 - std::min<size_t>(8, digits.size()));
  return std::string(path.substr(0, start)) + std::string(base.substr(0, keep)) + digits +
         std::string(ext);
}

Status run_install(FileServices& files) {
  OpenFiles open(files);

  std::string len_text;
  if (Status s = read_len(files, open, len_text); !s.ok()) return s;

  const std::string argument = read_drive_argument(len_text);
  std::optional<std::string> drive = accept_drive_argument(argument);
  if (!drive) return "refused argument \"" + argument + "\"";
  const std::string suffix = path_suffix(*drive);

  // The first pass: AUTOEXEC.BAT into the temporary file. AUTOEXEC.BAT
  // is opened for reading and writing, so a read-only one fails before anything is written.
  dos::Result<dos::Handle> in = files.open(autoexec_file, dos::Access::read_write);
  if (!in) return failure("open", autoexec_file, in.error());
  open.add(*in);
  dos::Result<OwnFile> temp = create_own(files, temporary_file);
  if (!temp) return failure("create", temporary_file, temp.error());
  open.add(temp->handle);
  const std::string temporary = temp->path;
  // A first pass that fails (a full disk) leaves only a useless piece of the temporary
  // file, which goes again; AUTOEXEC.BAT is untouched.
  auto give_up = [&](Status error) {
    open.close_all();
    files.remove(temporary);
    return error;
  };
  if (Status s = copy_lines(files, *in, autoexec_file, temp->handle, temporary, suffix); !s.ok()) {
    return give_up(s);
  }
  if (dos::Error e = open.close(*in); e != dos::Error::none) {
    return give_up(failure("close", autoexec_file, e));
  }
  if (dos::Error e = open.close(temp->handle); e != dos::Error::none) {
    return give_up(failure("close", temporary, e));
  }

  if (Status s = copy_into_autoexec(files, open, temporary); !s.ok()) return s;

  if (dos::Error e = files.remove(temporary); e != dos::Error::none) {
    return failure("delete", temporary, e);
  }
  return {};
}

}  // namespace install
