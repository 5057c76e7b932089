#include "ziplib/pkzip_run.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "ziplib/change_rule.h"
#include "ziplib/deflater.h"
#include "ziplib/dos_file.h"
#include "ziplib/dos_paths.h"
#include "ziplib/entry_name.h"
#include "ziplib/listing.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace ziplib {
namespace {

// Files up to this size are compressed whole in memory, one per core; bigger ones
// in chunks on every core (deflater.h). Either way memory is a few buffers per core.
constexpr uint64_t whole_file_limit = 1u << 20;

struct SourceFile {
  std::string path;    // "C:\GAME\SUB\FILE.DAT"
  std::string stored;  // "GAME/SUB/FILE.DAT"
  dos::FindEntry found;
  bool directory = false;
  // The new zipfile holds exactly what the file held when it had this stamp, so -m
  // may remove it while it still has it.
  std::optional<dos::FileStamp> held_as;
  bool stays_newer_in_zip = false;  // the zipfile's copy is newer: the file is not taken
};

enum class SlotKind { keep, compress, directory };

struct Slot {
  SlotKind kind = SlotKind::keep;
  size_t old_index = SIZE_MAX;  // the entry in the old zipfile, if any
  size_t file_index = SIZE_MAX;
  EntryInfo entry;
  bool replacing = false;
  bool dropped = false;
};

std::string stored_key(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return dos::dos_upper(name);
}

void say(const std::string& line) {
  print(line + "\r\n");
}

unsigned core_count() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// ---------------------------------------------------------------- finding the files

class Scanner {
 public:
  Scanner(const ZipCommand& cmd, std::vector<std::string> skip)
      : cmd_(cmd), skip_(std::move(skip)) {}

  // False with `error` set when a filespec names a drive or directory that is not there.
  bool scan(std::vector<SourceFile>& out, std::string& error) {
    std::vector<std::string> filespecs = cmd_.filespecs;
    if (filespecs.empty()) filespecs.push_back("*.*");
    for (const std::string& filespec : filespecs) {
      auto full = dos::full_path(filespec);
      if (!full) {
        error = filespec + ": " + dos::error_text(full.error());
        return false;
      }
      std::string path = *full;
      auto a = dos::get_attributes(path);
      if (a && (*a & dos::attr::directory)) path = dos::join_path(path, "*.*");
      std::string dir = dos::directory_part(path);
      std::string pattern = dos::file_part(path);
      // A directory that is not there is an error; a pattern that matches nothing is not.
      dos::FindState probe;
      auto r = dos::find_first(dos::join_path(dir, "*.*"),
                               dos::attr::directory | dos::attr::hidden | dos::attr::system, probe);
      if (!r && r.error() != dos::Error::file_not_found && r.error() != dos::Error::no_more_files) {
        error = filespec + ": " + dos::error_text(r.error());
        return false;
      }
      walk(dir, "", pattern, out);
    }
    return true;
  }

 private:
  std::string stored_name(const std::string& full, const std::string& rel,
                          const std::string& name) const {
    switch (cmd_.paths) {
      case PathMode::from_root: {
        std::string s = full.size() > 3 ? full.substr(3) : full;  // without "C:\"
        for (char& c : s)
          if (c == '\\') c = '/';
        return s;
      }
      case PathMode::below_filespec:
        return rel + name;
      case PathMode::name_only:
        break;
    }
    return name;
  }

  void add(SourceFile f, std::vector<SourceFile>& out) {
    std::string key = stored_key(f.stored);
    if (!seen_.insert({key, true}).second) return;
    out.push_back(std::move(f));
  }

  void walk(const std::string& dir, const std::string& rel, const std::string& pattern,
            std::vector<SourceFile>& out) {
    dos::FindState state;
    uint8_t wanted = dos::attr::hidden | dos::attr::system;
    // With every name wanted, one look at the directory gives its files and its
    // subdirectories alike.
    const bool one_pass = cmd_.recurse && pattern == "*.*";
    auto first = dos::find_first(dos::join_path(dir, pattern),
                                 one_pass ? wanted | dos::attr::directory : wanted, state);
    std::vector<dos::FindEntry> subdirs;
    if (!first && first.error() != dos::Error::no_more_files &&
        first.error() != dos::Error::file_not_found) {
      say("PKZIP: " + dos::join_path(dir, "") + " left out: " + dos::error_text(first.error()));
      left_out_ = true;
      return;
    }
    for (auto e = first; e; e = dos::find_next(state)) {
      if (one_pass && (e->attributes & dos::attr::directory)) subdirs.push_back(*e);
      if (e->attributes & (dos::attr::directory | dos::attr::volume_label)) continue;
      std::string full = dos::join_path(dir, e->name);
      if (std::find(skip_.begin(), skip_.end(), full) != skip_.end()) continue;
      if (is_temporary_name(e->name)) {
        // Ours, never stored; one that no live run holds is a killed run's leftover.
        remove_if_stale(full);
        continue;
      }
      add({full, stored_name(full, rel, e->name), *e, false, std::nullopt, false}, out);
    }
    if (!cmd_.recurse) return;
    if (!one_pass) {
      dos::FindState dirs;
      for (auto e =
               dos::find_first(dos::join_path(dir, "*.*"), wanted | dos::attr::directory, dirs);
           e; e = dos::find_next(dirs))
        if (e->attributes & dos::attr::directory) subdirs.push_back(*e);
    }
    for (const dos::FindEntry& e : subdirs) {
      if (e.name == "." || e.name == "..") continue;
      std::string full = dos::join_path(dir, e.name);
      if (e.host_link) {
        // What it shows lies elsewhere (or is this very tree, again and again): a zip
        // of this directory stores what lies in it, and -m must not take another
        // directory's files away.
        say("PKZIP: " + full + "\\ left out: a host link to a directory, not followed");
        left_out_ = true;
        continue;
      }
      if (!dos::directory_fits(full)) {
        // Deeper than DOS's path limit (a host folder can be): DOS cannot look into it,
        // nor could PKUNZIP make it again, so neither it nor anything in it is stored.
        say("PKZIP: " + full + "\\ left out: " + too_deep_reason() + "; nothing in it is stored");
        left_out_ = true;
        continue;
      }
      if (cmd_.paths != PathMode::name_only)
        add({full, stored_name(full, rel, e.name) + "/", e, true, std::nullopt, false}, out);
      walk(full, rel + e.name + "/", pattern, out);
    }
  }

  const ZipCommand& cmd_;
  std::vector<std::string> skip_;
  std::map<std::string, bool> seen_;
  bool left_out_ = false;

 public:
  // A file or directory was found that could not be taken; each was named.
  bool left_out() const { return left_out_; }
};

// ---------------------------------------------------------------- building the new zipfile

class Builder {
 public:
  Builder(const ZipCommand& cmd, std::vector<SourceFile>& files, std::vector<Slot>& slots,
          ZipReader* old, ZipWriter& writer)
      : cmd_(cmd), files_(files), slots_(slots), old_(old), writer_(writer) {}

  // Writes every entry and the central directory. False on a failure that spoils the
  // new zipfile (a full disk, a damaged old entry); a file that cannot be read only
  // sets had_file_error (its old entry is kept where there is one).
  bool build() {
    if (old_) {
      // What stands before the old zipfile's first entry (a self-extractor's program)
      // stays in front of the new one, and so does its comment.
      bool sink_failed = false;
      auto copied = old_->copy_leading([&](const void* d, size_t n) {
        return writer_.write_data(d, n) || (sink_failed = true, false);
      });
      if (!copied) {
        if (sink_failed) return disk_full();
        failed_ = true;
        error_ = "the old zipfile cannot be read (" + copied.error() + ")";
        return false;
      }
      writer_.set_comment(old_->comment());
    }
    // A thread per 16 MB of files read whole, at most one per core: a small file costs
    // its opening and reading about what its deflating does, and threads beyond that
    // only take turns at the zipfile (20,000 files of 100 to 2,000 bytes: 0.71 s on two
    // threads, 0.80 s on fifteen, with a quarter less CPU time). A big file is deflated
    // on every core anyway.
    std::vector<size_t> jobs;
    uint64_t whole_files = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].kind != SlotKind::compress) continue;
      jobs.push_back(i);
      const uint64_t size = files_[slots_[i].file_index].found.size;
      if (size <= whole_file_limit) whole_files += size;
    }
    const unsigned threads = static_cast<unsigned>(std::min<uint64_t>(
        {core_count(), std::max<size_t>(1, jobs.size()), whole_files / (16 << 20) + 1}));
    std::atomic<size_t> next{0};
    auto work = [&] {
      BufferDeflater deflater(cmd_.level);
      std::string input;
      for (;;) {
        size_t j = next.fetch_add(1);
        if (j >= jobs.size() || failed_) return;
        compress(slots_[jobs[j]], deflater, input);
      }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (auto& t : workers) t.join();
    if (failed_) return false;
    for (Slot& s : slots_) {
      if (s.dropped && s.old_index != SIZE_MAX) {
        s.kind = SlotKind::keep;  // the file could not be read: its old copy stays
        s.dropped = false;
      }
      if (s.kind == SlotKind::keep && !copy_old(s)) return false;
      if (s.kind == SlotKind::directory && !write_directory(s)) return false;
    }
    std::vector<EntryInfo> order;
    for (const Slot& s : slots_)
      if (!s.dropped) order.push_back(s.entry);
    if (!writer_.finish(order)) return disk_full();
    return true;
  }

  bool had_file_error() const { return had_file_error_; }
  bool full() const { return full_; }
  const std::string& error() const { return error_; }

 private:
  EntryInfo entry_for(const SourceFile& f) const {
    EntryInfo e;
    e.name = f.stored;
    e.dos_date = f.found.time.dos_date();
    e.dos_time = f.found.time.dos_time();
    e.attributes =
        f.found.attributes & (dos::attr::read_only | dos::attr::hidden | dos::attr::system |
                              dos::attr::archive | dos::attr::directory);
    e.size = f.found.size;
    return e;
  }

  bool disk_full() {
    failed_ = true;
    if (error_.empty()) {
      error_ = "the disk is full: the new zipfile does not fit";
      full_ = true;
    }
    return false;
  }

  void file_error(Slot& s, const std::string& why) {
    std::lock_guard lock(output_);
    had_file_error_ = true;
    s.dropped = true;
    say("PKZIP: cannot read " + files_[s.file_index].path + ": " + why +
        (s.old_index != SIZE_MAX ? " (its old copy stays in the zipfile)" : ""));
  }

  void progress(const Slot& s) {
    int ratio = compression_ratio(s.entry.size, s.entry.compressed_size);
    say(std::string(s.replacing ? "Updating: " : "  Adding: ") + s.entry.name +
        (s.entry.method == method_deflated ? "  deflated " : "  stored ") + std::to_string(ratio) +
        "%");
  }

  // The file's stamp now, for the entry's exact time and for -m: the file read is the
  // file stored only when its stamp did not change while it was read.
  static std::optional<dos::FileStamp> stamp_of(const DosInput& in) {
    auto st = dos::file_stamp(in.handle());
    if (!st) return std::nullopt;
    return *st;
  }

  void stored(SourceFile& f, const std::optional<dos::FileStamp>& before, const DosInput& in) {
    auto after = stamp_of(in);
    if (before && after && *before == *after) f.held_as = before;
  }

  void compress(Slot& s, BufferDeflater& deflater, std::string& data) {
    SourceFile& f = files_[s.file_index];
    DosInput in(f.path);
    if (in.error() != dos::Error::none) return file_error(s, dos::error_text(in.error()));
    auto before = stamp_of(in);
    EntryInfo e = entry_for(f);
    if (before) {
      dos::DateTime local = dos::DateTime::from_utc_ns(before->modified_ns);
      e.dos_date = local.dos_date();
      e.dos_time = local.dos_time();
      e.utc_ns = before->modified_ns;
      e.precision = TimePrecision::exact;
    }
    e.flags = deflate_flags(cmd_.level);
    if (f.found.size <= whole_file_limit) {
      // The file is read as its stamp showed it once open, in one piece where the host
      // gives that; a file that changes meanwhile gets another stamp, and -m leaves it.
      size_t got = 0;
      if (before && before->size <= whole_file_limit) {
        data.resize(before->size);
        while (got < data.size()) {
          auto n =
              dos::read(in.handle(), data.data() + got, static_cast<uint32_t>(data.size() - got));
          if (!n) return file_error(s, dos::error_text(n.error()));
          if (*n == 0) break;
          got += *n;
        }
      } else {
        data.resize(f.found.size);
        for (;;) {
          if (got == data.size()) data.resize(data.size() + 4096);
          int64_t n = in.read(data.data() + got, data.size() - got);
          if (n < 0) return file_error(s, dos::error_text(in.error()));
          if (n == 0) break;
          got += static_cast<size_t>(n);
        }
      }
      data.resize(got);
      e.method = deflater.compress(data.data(), data.size(), e.crc);
      if (e.method != method_deflated) e.flags = 0;
      e.size = data.size();
      const std::string& bytes = e.method == method_deflated ? deflater.output() : data;
      std::lock_guard lock(output_);
      if (failed_) return;
      if (!writer_.add(e, bytes.data(), bytes.size())) {
        disk_full();
        return;
      }
      s.entry = e;
      stored(f, before, in);
      progress(s);
      return;
    }
    // A big file holds the output while its chunks are compressed on every core.
    std::lock_guard lock(output_);
    if (failed_) return;
    e.method = cmd_.level == 0 ? method_stored : method_deflated;
    if (!writer_.begin_entry(e)) {
      disk_full();
      return;
    }
    bool sink_failed = false;
    StreamResult r;
    if (cmd_.level == 0) {
      r = copy_stored(in, sink_failed);
    } else {
      r = deflate_stream(
          in,
          [&](const void* d, size_t n) {
            return writer_.write_data(d, n) || (sink_failed = true, false);
          },
          cmd_.level, core_count());
    }
    if (!r.ok) {
      writer_.abandon_entry();
      if (sink_failed || !r.read_failed) {
        disk_full();
        return;
      }
      had_file_error_ = true;
      s.dropped = true;
      say("PKZIP: cannot read " + f.path + ": " + dos::error_text(in.error()) +
          (s.old_index != SIZE_MAX ? " (its old copy stays in the zipfile)" : ""));
      return;
    }
    e.crc = r.crc;
    e.size = r.size;
    e.compressed_size = r.compressed_size;
    if (!writer_.finish_entry(e)) {
      disk_full();
      return;
    }
    s.entry = e;
    stored(f, before, in);
    progress(s);
  }

  StreamResult copy_stored(InputStream& in, bool& sink_failed) {
    StreamResult r;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
      int64_t n = in.read(buffer.data(), buffer.size());
      if (n < 0) {
        r.read_failed = true;
        return r;
      }
      if (n == 0) break;
      if (!writer_.write_data(buffer.data(), static_cast<size_t>(n))) {
        sink_failed = true;
        return r;
      }
      r.crc = crc32_of(r.crc, buffer.data(), static_cast<size_t>(n));
      r.size += static_cast<uint64_t>(n);
    }
    r.compressed_size = r.size;
    r.ok = true;
    return r;
  }

  // An unchanged entry goes into the new zipfile byte for byte as it was, whatever
  // tool made it: local header, data, data descriptor and central header (its name as
  // stored, flags, extra fields, comment), only its offset changed.
  bool copy_old(Slot& s) {
    EntryInfo e = old_->entries()[s.old_index];
    auto central = old_->central_record(s.old_index);
    if (!central) {
      failed_ = true;
      error_ = "the old zipfile cannot be read (" + e.name + ")";
      return false;
    }
    e.central_record = std::move(*central);
    writer_.begin_copy(e);
    bool sink_failed = false;
    auto copied = old_->copy_entry(s.old_index, [&](const void* d, size_t n) {
      return writer_.write_data(d, n) || (sink_failed = true, false);
    });
    if (!copied) {
      if (sink_failed) return disk_full();
      failed_ = true;
      error_ = "the old zipfile is damaged (" + e.name + ": " + copied.error() + ")";
      return false;
    }
    s.entry = e;
    return true;
  }

  bool write_directory(Slot& s) {
    EntryInfo e = entry_for(files_[s.file_index]);
    e.size = 0;
    e.attributes |= dos::attr::directory;
    if (!writer_.add(e, nullptr, 0)) return disk_full();
    s.entry = e;
    return true;
  }

  const ZipCommand& cmd_;
  std::vector<SourceFile>& files_;
  std::vector<Slot>& slots_;
  ZipReader* old_;
  ZipWriter& writer_;
  std::mutex output_;
  std::atomic<bool> failed_{false};
  bool had_file_error_ = false;
  bool full_ = false;
  std::string error_;
};

// ---------------------------------------------------------------- putting it in place

// Copies the file `from` into the temporary `to`, which it closes.
bool copy_file(const std::string& from, Temporary& to, std::string& error) {
  DosOutput out(to.handle);
  to.handle = -1;
  DosInput in(from);
  if (in.error() != dos::Error::none) {
    error = from + ": " + dos::error_text(in.error());
    return false;
  }
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    int64_t n = in.read(buffer.data(), buffer.size());
    if (n < 0) {
      error = from + ": " + dos::error_text(in.error());
      return false;
    }
    if (n == 0) break;
    if (!out.write(buffer.data(), static_cast<size_t>(n))) {
      error = "the disk is full";
      return false;
    }
  }
  if (!out.close()) {
    error = to.path + ": " + dos::error_text(out.error());
    return false;
  }
  return true;
}

uint64_t round_up(uint64_t size, uint64_t cluster) {
  return cluster == 0 ? size : (size + cluster - 1) / cluster * cluster;
}

// Removes a temporary file of ours and gives up its registration.
void discard(Temporary& t) {
  if (t.handle >= 0) dos::close(t.handle);
  t.handle = -1;
  dos::remove(t.path);
  release_temporary(t);
}

// Puts `name` in the place of `zip_path`: over the old zipfile, or under a name no
// other file has taken meanwhile.
dos::Error take_place(const std::string& name, const std::string& zip_path, bool old_exists) {
  return old_exists ? dos::replace(name, zip_path) : dos::rename(name, zip_path);
}

std::string place_error(const std::string& zip_path, dos::Error e, bool old_exists) {
  if (!old_exists && e == dos::Error::access_denied)
    return zip_path + " was made by another program meanwhile; it is left as it is";
  return zip_path + ": " + dos::error_text(e);
}

// Puts the complete new zipfile `temp` in the place of `zip_path`.
bool put_in_place(Temporary& temp, const std::string& zip_path, bool old_exists,
                  std::string& error) {
  if (std::toupper(temp.path[0]) == std::toupper(zip_path[0])) {
    dos::Error e = take_place(temp.path, zip_path, old_exists);
    if (e != dos::Error::none) {
      error = place_error(zip_path, e, old_exists);
      discard(temp);
      return false;
    }
    release_temporary(temp);
    return true;
  }
  // Built on another drive (-b): copied beside the old zipfile, then put in its place.
  int drive = std::toupper(zip_path[0]) - 'A';
  uint64_t new_size = 0, old_size = 0;
  {
    DosInput in(temp.path);
    new_size = in.size().value_or(0);
  }
  if (old_exists) {
    DosInput in(zip_path);
    old_size = in.size().value_or(0);
  }
  auto df = dos::disk_free(drive);
  if (!df) {
    error = std::string(1, zip_path[0]) + ": " + dos::error_text(df.error());
    discard(temp);
    return false;
  }
  uint64_t cluster = uint64_t{df->sectors_per_cluster} * df->bytes_per_sector;
  uint64_t need = round_up(new_size, cluster);
  std::string dir = dos::directory_part(zip_path);
  if (df->free_bytes() >= need) {
    auto beside = create_temporary(dir, "PKZ");
    std::string copy_error;
    if (beside && copy_file(temp.path, *beside, copy_error)) {
      dos::Error e = take_place(beside->path, zip_path, old_exists);
      if (e == dos::Error::none) {
        release_temporary(*beside);
        discard(temp);
        return true;
      }
      copy_error = place_error(zip_path, e, old_exists);
    }
    if (beside) discard(*beside);
    error = copy_error.empty() ? "cannot write on " + dir : copy_error;
    discard(temp);
    return false;
  }
  if (!old_exists || df->free_bytes() + round_up(old_size, cluster) < need) {
    error = "not enough room on " + std::string(1, zip_path[0]) + ": for the new zipfile (" +
            std::to_string(new_size) + " bytes); the old zipfile is unchanged";
    discard(temp);
    return false;
  }
  // The disk holds one zipfile, not two. The complete new one stays on the -b drive
  // until its copy is in place, so a failure here still loses nothing.
  if (dos::Error e = dos::remove(zip_path); e != dos::Error::none) {
    error = zip_path + ": " + dos::error_text(e);
    discard(temp);
    return false;
  }
  auto beside = create_temporary(dir, "PKZ");
  std::string copy_error = "cannot write on " + dir;
  if (beside && copy_file(temp.path, *beside, copy_error) &&
      dos::rename(beside->path, zip_path) == dos::Error::none) {
    release_temporary(*beside);
    discard(temp);
    return true;
  }
  if (beside) discard(*beside);
  // The new zipfile is all there is now: it stays, and is no longer removed on a signal.
  release_temporary(temp);
  error = copy_error + "; the new zipfile is kept as " + temp.path;
  return false;
}

// ---------------------------------------------------------------- the command

// Exit codes.
constexpr int exit_done = 0;
constexpr int exit_nothing_changed = 1;  // the zipfile is as it was (or none was made)
constexpr int exit_partly = 2;           // the zipfile was written, but a file was left
                                         // out of it or (with -m) left behind

int fail(const std::string& message, int code = exit_nothing_changed) {
  say("PKZIP: " + message);
  return code;
}

int list_zip(const std::string& zip_path, const ViewOptions& view) {
  DosInput in(zip_path);
  if (in.error() != dos::Error::none) return fail(zip_path + ": " + dos::error_text(in.error()));
  auto reader = ZipReader::open(in);
  if (!reader) return fail(zip_path + ": " + reader.error());
  for (const std::string& line : outside_bytes_notes(*reader, zip_path)) say("PKZIP: " + line);
  print(listing_text(zip_path, reader->entries(), view));
  return exit_done;
}

// Opens the old zipfile against other writers (the deny-write sharing mode) for the
// whole run. Another PKZIP holding it is waited for a moment. nullopt when the
// zipfile is not there; `error` set on any other failure.
std::optional<dos::Handle> hold_zipfile(const std::string& zip_path, std::string& error) {
  constexpr int tries = 40;  // 40 x 50 ms: two seconds
  for (int i = 0;; ++i) {
    auto h = dos::open(zip_path, dos::Access::read, dos::Share::deny_write);
    if (h) return *h;
    if (h.error() == dos::Error::file_not_found) return std::nullopt;
    if (h.error() != dos::Error::sharing_violation || i == tries) {
      error =
          h.error() == dos::Error::sharing_violation
              ? zip_path + " is being written by another program; nothing changed, run again later"
              : zip_path + ": " + dos::error_text(h.error()) + "; nothing changed";
      return std::nullopt;
    }
    dos::TimeOfDay start = dos::time_of_day();
    // About 50 ms: the DOS clock is the only one a DOS program has.
    for (;;) {
      dos::TimeOfDay now = dos::time_of_day();
      int elapsed = ((now.minute * 60 + now.second) * 100 + now.hundredths) -
                    ((start.minute * 60 + start.second) * 100 + start.hundredths);
      if (elapsed < 0 || elapsed >= 5) break;
      std::this_thread::yield();
    }
  }
}

// The removals of -m: each file goes only while the new zipfile holds exactly its
// content. Gives false when a file had to stay.
bool remove_stored_files(std::vector<SourceFile>& files, const std::vector<Slot>& slots,
                         const ZipCommand& cmd) {
  bool all_gone = true;
  std::map<std::string, const EntryInfo*> entry_of;
  for (const Slot& s : slots)
    if (!s.dropped && s.kind != SlotKind::directory) entry_of[stored_key(s.entry.name)] = &s.entry;
  // Files kept as they were in the zipfile have their content compared first, on every
  // core: in a run of thousands of unchanged files (an application zipped back after
  // it ran) reading them all is most of the work.
  std::vector<std::pair<SourceFile*, const EntryInfo*>> unread;
  for (SourceFile& f : files) {
    if (f.directory || f.stays_newer_in_zip || f.held_as) continue;
    auto entry = entry_of.find(stored_key(f.stored));
    if (entry != entry_of.end()) unread.emplace_back(&f, entry->second);
  }
  std::atomic<size_t> next_unread{0};
  auto compare_unread = [&] {
    for (size_t i; (i = next_unread++) < unread.size();) {
      SourceFile& f = *unread[i].first;
      auto before = dos::file_stamp(f.path);
      auto crc = crc_of_file(f.path);
      if (before && crc && *crc == unread[i].second->crc && before->size == unread[i].second->size)
        f.held_as = *before;
    }
  };
  {
    const size_t threads =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), unread.size() / 64 + 1);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(compare_unread);
    compare_unread();
    for (auto& t : pool) t.join();
  }
  for (SourceFile& f : files) {
    if (f.directory) continue;
    if (f.stays_newer_in_zip) {
      say("PKZIP: " + f.path + " stays: the zipfile holds a newer copy");
      all_gone = false;
      continue;
    }
    auto entry = entry_of.find(stored_key(f.stored));
    if (entry == entry_of.end()) {
      if (cmd.action == ZipAction::freshen)
        say("PKZIP: " + f.path + " stays: it is not in the zipfile (-f adds no files)");
      all_gone = false;
      continue;
    }
    // (A file kept as it was in the zipfile had its content compared above.) The file
    // goes only while it still has the stamp it had when it was read.
    auto gone = f.held_as ? dos::remove_unchanged(f.path, *f.held_as) : dos::Result<bool>(false);
    if ((gone && !*gone) || (!gone && gone.error() == dos::Error::file_not_found)) {
      say("PKZIP: " + f.path + " changed while it was stored; it stays");
      all_gone = false;
      continue;
    }
    // A read-only file goes too: its copy in the zipfile keeps the attribute, and
    // the manager relies on the directory being emptied. (Refused for being
    // read-only, it was found unchanged.)
    dos::Error e = gone ? dos::Error::none : gone.error();
    if (e == dos::Error::access_denied && (f.found.attributes & dos::attr::read_only)) {
      dos::set_attributes(f.path, f.found.attributes & ~dos::attr::read_only);
      e = dos::remove(f.path);
      if (e != dos::Error::none) dos::set_attributes(f.path, f.found.attributes);
    }
    if (e != dos::Error::none) {
      say("PKZIP: cannot remove " + f.path + ": " + dos::error_text(e));
      all_gone = false;
    }
  }
  // Subdirectories left empty go as well, the deepest first: the zipfile holds
  // them, and the manager can then remove the application directory itself.
  std::vector<std::string> dirs;
  for (const SourceFile& f : files)
    if (f.directory) dirs.push_back(f.path);
  std::sort(dirs.begin(), dirs.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& d : dirs) dos::remove_directory(d);  // one not empty stays
  return all_gone;
}

// One run of PKZIP that changes a zipfile, step by step. The old zipfile, when there
// is one, is held against other writers from its opening to its replacement.
class ZipRun {
 public:
  ZipRun(const ZipCommand& cmd, std::string zip_path)
      : cmd_(cmd), zip_path_(std::move(zip_path)), scanner_(cmd, {zip_path_}) {}
  ~ZipRun() { let_go_of_zipfile(); }
  ZipRun(const ZipRun&) = delete;
  ZipRun& operator=(const ZipRun&) = delete;

  int run() {
    if (auto code = open_old_zipfile()) return *code;
    if (auto code = choose_temp_dir()) return *code;
    if (auto code = scan_files()) return *code;
    size_t changes = plan_slots();
    if (changes == 0) {
      if (auto code = report_nothing_to_do()) return *code;
    } else if (auto code = write_new_zipfile()) {
      return *code;
    }
    // The new zipfile is in place: other writers may have it now.
    let_go_of_zipfile();
    return remove_moved_files();
  }

 private:
  // Each step gives an exit code when the run ends there, nullopt to go on.

  // The old zipfile, held and read: it must read sound before anything is done.
  std::optional<int> open_old_zipfile() {
    bool old_exists = false;
    auto a = dos::get_attributes(zip_path_);
    if (a) {
      if (*a & dos::attr::directory) return fail(zip_path_ + " is a directory");
      old_exists = true;
    } else if (a.error() != dos::Error::file_not_found) {
      return fail(zip_path_ + ": " + dos::error_text(a.error()));
    }
    if (old_exists) {
      std::string hold_error;
      auto h = hold_zipfile(zip_path_, hold_error);
      if (!hold_error.empty()) return fail(hold_error);
      old_exists = h.has_value();  // gone meanwhile: made anew
      if (h) held_ = *h;
    }
    old_exists_ = old_exists;
    if (!old_exists) return std::nullopt;
    old_input_ = std::make_unique<DosInput>(zip_path_);
    if (old_input_->error() != dos::Error::none)
      return fail(zip_path_ + ": " + dos::error_text(old_input_->error()) + "; nothing changed");
    auto opened = ZipReader::open(*old_input_);
    if (!opened) return fail(zip_path_ + ": " + opened.error() + "; nothing changed");
    old_ = std::make_unique<ZipReader>(std::move(*opened));
    return std::nullopt;
  }

  // Where the new zipfile is built: beside the old one, or where -b says.
  std::optional<int> choose_temp_dir() {
    temp_dir_ = dos::directory_part(zip_path_);
    if (cmd_.temp_path.empty()) return std::nullopt;
    auto t = dos::full_path(cmd_.temp_path);
    if (!t) return fail(cmd_.temp_path + ": " + dos::error_text(t.error()) + "; nothing changed");
    temp_dir_ = *t;
    return std::nullopt;
  }

  std::optional<int> scan_files() {
    std::string scan_error;
    if (!scanner_.scan(files_, scan_error)) return fail(scan_error + "; nothing changed");
    return std::nullopt;
  }

  // The plan: the old entries in their order, each kept or replaced; new files after.
  // Gives the number of entries to write anew.
  size_t plan_slots() {
    std::map<std::string, size_t> old_slot;
    if (old_) {
      for (size_t i = 0; i < old_->entries().size(); ++i) {
        Slot s;
        s.old_index = i;
        s.entry = old_->entries()[i];
        old_slot[stored_key(old_->entries()[i].name)] = slots_.size();
        slots_.push_back(s);
      }
    }
    size_t changes = 0;
    for (size_t k = 0; k < files_.size(); ++k) {
      SourceFile& f = files_[k];
      auto it = old_slot.find(stored_key(f.stored));
      if (it != old_slot.end()) {
        if (plan_replacement(k, slots_[it->second])) ++changes;
        continue;
      }
      if (cmd_.action == ZipAction::freshen) continue;
      Slot s;
      s.kind = f.directory ? SlotKind::directory : SlotKind::compress;
      s.file_index = k;
      slots_.push_back(s);
      ++changes;
    }
    return changes;
  }

  // File `k` has an entry of the old zipfile under its name, in slot `s`: true when
  // the file replaces it.
  bool plan_replacement(size_t k, Slot& s) {
    SourceFile& f = files_[k];
    const EntryInfo& e = old_->entries()[s.old_index];
    if (f.directory) return false;
    Newer newer = Newer::file;
    std::optional<dos::FileStamp> stamp;
    if (cmd_.action != ZipAction::add) {
      auto st = dos::file_stamp(f.path);
      if (st) stamp = *st;
      FileFacts facts{stamp ? stamp->modified_ns : 0, f.found.time.dos_date(),
                      f.found.time.dos_time(), stamp ? stamp->size : f.found.size};
      bool compared = false;
      newer = which_is_newer(e, facts, [&] {
        compared = true;
        return crc_of_file(f.path);
      });
      // Compared byte for byte: what -m needs to know is known already.
      if (newer == Newer::neither && compared && stamp) {
        auto again = dos::file_stamp(f.path);
        if (again && *again == *stamp) f.held_as = stamp;
      }
    }
    if (newer == Newer::file) {
      s.kind = SlotKind::compress;
      s.file_index = k;
      s.replacing = true;
      return true;
    }
    if (newer == Newer::entry) f.stays_newer_in_zip = true;
    return false;
  }

  std::optional<int> report_nothing_to_do() {
    if (!old_)
      return fail("no files found" +
                  std::string(cmd_.filespecs.empty() ? "" : " for " + cmd_.filespecs[0]));
    for (const std::string& line : outside_bytes_notes(*old_, zip_path_)) say("PKZIP: " + line);
    say("Nothing to update in " + zip_path_);
    return std::nullopt;
  }

  // Builds the new zipfile and puts it in the old one's place.
  std::optional<int> write_new_zipfile() {
    say((old_ ? "Updating ZIP: " : "Creating ZIP: ") + zip_path_);
    if (old_) {
      for (const std::string& line :
           outside_bytes_notes(*old_, zip_path_, "they stay in front of the new zipfile",
                               "the new zipfile ends at its end record, without them"))
        say("PKZIP: " + line);
    }
    remove_stale_temporaries(temp_dir_);
    std::vector<SourceFile> files_again = files_;
    std::vector<Slot> slots_again = slots_;
    bool full = false;
    std::string error;
    auto temp = build_in(temp_dir_, full, error);
    // A floppy that cannot hold the new zipfile beside the old one: built on C:
    // instead, as -bc: would, it can still take the old one's place (put_in_place).
    if (!temp && full && cmd_.temp_path.empty() && std::toupper(temp_dir_[0]) != 'C') {
      say("PKZIP: no room for the new zipfile beside the old one; building it on C:");
      files_ = std::move(files_again);
      slots_ = std::move(slots_again);
      temp = build_in("C:\\", full, error);
    }
    if (!temp)
      return fail(error + "; " + (old_ ? "the old zipfile is unchanged" : "no zipfile made"));
    std::string place_error;
    if (!put_in_place(*temp, zip_path_, old_exists_, place_error)) return fail(place_error);
    old_.reset();
    old_input_.reset();
    return std::nullopt;
  }

  // Builds the whole new zipfile in `dir`; gives it, or nullopt with `error` (and
  // `full` when the drive had no room).
  std::optional<Temporary> build_in(const std::string& dir, bool& full, std::string& error) {
    auto temp = create_temporary(dir, "PKZ");
    if (!temp) {
      error = "cannot create a temporary file in " + dir;
      return std::nullopt;
    }
    bool built;
    {
      DosOutput out(temp->handle);
      temp->handle = -1;
      ZipWriter writer(out);
      Builder builder(cmd_, files_, slots_, old_.get(), writer);
      built = builder.build();
      error = builder.error();
      full = builder.full();
      unreadable_ = builder.had_file_error();
      if (built && !out.close()) {
        built = false;
        error = std::string("the new zipfile could not be closed: ") + dos::error_text(out.error());
      }
    }
    if (built) {
      // Read back before it takes the old one's place.
      DosInput check(temp->path);
      if (auto back = ZipReader::open(check); !back) {
        built = false;
        error = "the new zipfile does not read back (" + back.error() + ")";
      }
    }
    if (!built) {
      discard(*temp);
      return std::nullopt;
    }
    return temp;
  }

  void let_go_of_zipfile() {
    if (held_ >= 0) dos::close(held_);
    held_ = -1;
  }

  // The removals of -m, and the exit code of the whole run.
  int remove_moved_files() {
    bool had_error = unreadable_ || scanner_.left_out();
    if (cmd_.move) {
      if (unreadable_) {
        say("PKZIP: no file removed, as not every file could be stored");
      } else if (!remove_stored_files(files_, slots_, cmd_)) {
        had_error = true;
      }
    }
    return had_error ? exit_partly : exit_done;
  }

  const ZipCommand& cmd_;
  const std::string zip_path_;
  Scanner scanner_;
  bool old_exists_ = false;
  std::unique_ptr<DosInput> old_input_;
  std::unique_ptr<ZipReader> old_;
  dos::Handle held_ = -1;
  std::string temp_dir_;
  std::vector<SourceFile> files_;
  std::vector<Slot> slots_;
  bool unreadable_ = false;  // a file could not be read: its old entry, if any, stays
};

}  // namespace

const char* pkzip_usage() {
  return "PKZIP of our PC: stores files in a zipfile\r\n"
         "\r\n"
         "Usage: PKZIP [options] zipfile [options] [filespec...]\r\n"
         "\r\n"
         "  -a    add files (the default)\r\n"
         "  -u    update: add new files, replace entries by newer files only\r\n"
         "  -f    freshen: replace entries by newer files only\r\n"
         "  -m    move: remove the files once the zipfile holds them\r\n"
         "  -r    recurse into subdirectories\r\n"
         "  -p    store paths below the filespec's directory\r\n"
         "  -P    store paths from the root (NAME/SUB/FILE)\r\n"
         "  -ex   maximum compression (-en normal, -ef fast, -es super fast, -e0 store)\r\n"
         "  -bX:  build the new zipfile on drive X: (or in a directory)\r\n"
         "  -v    list the zipfile; -vb brief; sort with n, e, d, s (size), p; r reverses\r\n"
         "\r\n"
         "A zipfile named without extension means NAME.ZIP; the filespec defaults to *.*.\r\n";
}

int run_pkzip(const ZipCommand& cmd) {
  auto zip_full = dos::full_path(with_zip_extension(cmd.zipfile));
  if (!zip_full) return fail(cmd.zipfile + ": " + dos::error_text(zip_full.error()));
  const std::string zip_path = dos::dos_upper(*zip_full);
  // CON.ZIP would be the keyboard and screen, NUL.ZIP nothing at all.
  if (auto device = dos::device_name(dos::file_part(zip_path)))
    return fail(zip_path + ": " + *device + " is a device; a zipfile cannot bear its name");
  if (cmd.action == ZipAction::view) return list_zip(zip_path, cmd.view);
  return ZipRun(cmd, zip_path).run();
}

}  // namespace ziplib
