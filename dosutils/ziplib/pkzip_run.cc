#include "pkzip_run.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "deflater.h"
#include "dos_file.h"
#include "dos_paths.h"
#include "entry_name.h"
#include "listing.h"
#include "zip_reader.h"
#include "zip_writer.h"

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
  bool up_to_date_in_zip = false;  // -m may remove it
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
  return upper(name);
}

void say(const std::string& line) { print(line + "\r\n"); }

int fail(const std::string& message) {
  say("PKZIP: " + message);
  return 1;
}

unsigned core_count() { return std::max(1u, std::thread::hardware_concurrency()); }

// ---------------------------------------------------------------- finding the files

// PKZ00001.$$$ and PKU00001.$$$ are our own half-built files, left by a run that was
// killed; they are never stored.
bool is_leftover_temporary(const std::string& name) {
  if (name.size() != 12 || name.substr(8) != ".$$$") return false;
  if (name.compare(0, 3, "PKZ") != 0 && name.compare(0, 3, "PKU") != 0) return false;
  for (size_t i = 3; i < 8; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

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
        error = filespec + ": " + message_of(full.error());
        return false;
      }
      std::string path = *full;
      auto a = dos::get_attributes(path);
      if (a && (*a & dos::attr::directory)) path = join_path(path, "*.*");
      std::string dir = directory_of(path);
      std::string pattern = file_name_of(path);
      // A directory that is not there is an error; a pattern that matches nothing is not.
      dos::FindState probe;
      auto r = dos::find_first(join_path(dir, "*.*"), dos::attr::directory | dos::attr::hidden |
                                                         dos::attr::system, probe);
      if (!r && r.error() != dos::Error::file_not_found && r.error() != dos::Error::no_more_files) {
        error = filespec + ": " + message_of(r.error());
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
      case PathMode::below_filespec: return rel + name;
      case PathMode::name_only: break;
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
    for (auto e = dos::find_first(join_path(dir, pattern), wanted, state); e;
         e = dos::find_next(state)) {
      if (e->attributes & (dos::attr::directory | dos::attr::volume_label)) continue;
      std::string full = join_path(dir, e->name);
      if (std::find(skip_.begin(), skip_.end(), full) != skip_.end()) continue;
      if (is_leftover_temporary(e->name)) continue;
      add({full, stored_name(full, rel, e->name), *e, false, false}, out);
    }
    if (!cmd_.recurse) return;
    dos::FindState dirs;
    for (auto e = dos::find_first(join_path(dir, "*.*"), wanted | dos::attr::directory, dirs); e;
         e = dos::find_next(dirs)) {
      if (!(e->attributes & dos::attr::directory) || e->name == "." || e->name == "..") continue;
      std::string full = join_path(dir, e->name);
      if (cmd_.paths != PathMode::name_only)
        add({full, stored_name(full, rel, e->name) + "/", *e, true, false}, out);
      walk(full, rel + e->name + "/", pattern, out);
    }
  }

  const ZipCommand& cmd_;
  std::vector<std::string> skip_;
  std::map<std::string, bool> seen_;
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
    std::vector<size_t> jobs;
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].kind == SlotKind::compress) jobs.push_back(i);
    unsigned threads = std::min<size_t>(core_count(), std::max<size_t>(1, jobs.size()));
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
    e.dos_date = zip_date(f.found.time);
    e.dos_time = zip_time(f.found.time);
    e.attributes = f.found.attributes &
                   (dos::attr::read_only | dos::attr::hidden | dos::attr::system |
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
        (s.entry.method == method_deflated ? "  deflated " : "  stored ") +
        std::to_string(ratio) + "%");
  }

  void compress(Slot& s, BufferDeflater& deflater, std::string& data) {
    SourceFile& f = files_[s.file_index];
    DosInput in(f.path);
    if (in.error() != dos::Error::none) return file_error(s, message_of(in.error()));
    EntryInfo e = entry_for(f);
    e.flags = cmd_.level >= 9 ? flag_maximum : 0;
    if (f.found.size <= whole_file_limit) {
      data.resize(f.found.size);
      size_t got = 0;
      for (;;) {
        if (got == data.size()) data.resize(data.size() + 4096);
        int64_t n = in.read(data.data() + got, data.size() - got);
        if (n < 0) return file_error(s, message_of(in.error()));
        if (n == 0) break;
        got += static_cast<size_t>(n);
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
      f.up_to_date_in_zip = true;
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
          in, [&](const void* d, size_t n) { return writer_.write_data(d, n) || (sink_failed = true, false); },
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
      say("PKZIP: cannot read " + f.path + ": " + message_of(in.error()) +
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
    f.up_to_date_in_zip = true;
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

  // An unchanged entry goes into the new zipfile as it was, without compressing again.
  bool copy_old(Slot& s) {
    EntryInfo e = old_->entries()[s.old_index];
    if (!writer_.begin_entry(e)) return disk_full();
    bool sink_failed = false;
    std::string why;
    bool ok = old_->read_raw(
        s.old_index,
        [&](const void* d, size_t n) { return writer_.write_data(d, n) || (sink_failed = true, false); },
        why);
    if (!ok) {
      if (sink_failed) return disk_full();
      failed_ = true;
      error_ = "the old zipfile is damaged (" + e.name + ": " + why + ")";
      return false;
    }
    if (!writer_.finish_entry(e)) return disk_full();
    s.entry = e;
    return true;
  }

  bool write_directory(Slot& s) {
    EntryInfo e = entry_for(files_[s.file_index]);
    e.size = 0;
    e.attributes |= dos::attr::directory;
    if (!writer_.add(e, nullptr, 0)) return disk_full();
    s.entry = e;
    files_[s.file_index].up_to_date_in_zip = true;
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

bool copy_file(const std::string& from, const std::string& to, std::string& error) {
  DosInput in(from);
  if (in.error() != dos::Error::none) {
    error = from + ": " + message_of(in.error());
    return false;
  }
  DosOutput out(to);
  if (out.error() != dos::Error::none) {
    error = to + ": " + message_of(out.error());
    return false;
  }
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    int64_t n = in.read(buffer.data(), buffer.size());
    if (n < 0) {
      error = from + ": " + message_of(in.error());
      return false;
    }
    if (n == 0) break;
    if (!out.write(buffer.data(), static_cast<size_t>(n))) {
      error = "the disk is full";
      return false;
    }
  }
  if (!out.close()) {
    error = to + ": " + message_of(out.error());
    return false;
  }
  return true;
}

uint64_t round_up(uint64_t size, uint64_t cluster) {
  return cluster == 0 ? size : (size + cluster - 1) / cluster * cluster;
}

void remove_file(const std::string& path) {
  std::lock_guard lock(dos_lock());
  dos::remove(path);
}

// Puts the complete new zipfile `temp` in the place of `zip_path`.
bool put_in_place(const std::string& temp, const std::string& zip_path, bool old_exists,
                  std::string& error) {
  if (std::toupper(temp[0]) == std::toupper(zip_path[0])) {
    dos::Error e = old_exists ? dos::replace(temp, zip_path) : dos::rename(temp, zip_path);
    if (e != dos::Error::none) {
      error = zip_path + ": " + message_of(e);
      remove_file(temp);
      return false;
    }
    return true;
  }
  // Built on another drive (-b): copied beside the old zipfile, then put in its place.
  int drive = std::toupper(zip_path[0]) - 'A';
  uint64_t new_size = 0, old_size = 0;
  {
    DosInput in(temp);
    new_size = in.size().value_or(0);
  }
  if (old_exists) {
    DosInput in(zip_path);
    old_size = in.size().value_or(0);
  }
  auto df = dos::disk_free(drive);
  if (!df) {
    error = std::string(1, zip_path[0]) + ": " + message_of(df.error());
    remove_file(temp);
    return false;
  }
  uint64_t cluster = uint64_t{df->sectors_per_cluster} * df->bytes_per_sector;
  uint64_t need = round_up(new_size, cluster);
  std::string dir = directory_of(zip_path);
  if (df->free_bytes() >= need) {
    auto beside = create_temporary(dir, "PKZ");
    std::string copy_error;
    if (beside && copy_file(temp, *beside, copy_error)) {
      dos::Error e = old_exists ? dos::replace(*beside, zip_path) : dos::rename(*beside, zip_path);
      if (e == dos::Error::none) {
        remove_file(temp);
        return true;
      }
      copy_error = zip_path + ": " + message_of(e);
    }
    if (beside) remove_file(*beside);
    error = copy_error.empty() ? "cannot write on " + dir : copy_error;
    remove_file(temp);
    return false;
  }
  if (!old_exists || df->free_bytes() + round_up(old_size, cluster) < need) {
    error = "not enough room on " + std::string(1, zip_path[0]) + ": for the new zipfile (" +
            std::to_string(new_size) + " bytes); the old zipfile is unchanged";
    remove_file(temp);
    return false;
  }
  // The disk holds one zipfile, not two. The complete new one stays on the -b drive
  // until its copy is in place, so a failure here still loses nothing.
  if (dos::Error e = dos::remove(zip_path); e != dos::Error::none) {
    error = zip_path + ": " + message_of(e);
    remove_file(temp);
    return false;
  }
  auto beside = create_temporary(dir, "PKZ");
  std::string copy_error = "cannot write on " + dir;
  if (beside && copy_file(temp, *beside, copy_error) &&
      dos::rename(*beside, zip_path) == dos::Error::none) {
    remove_file(temp);
    return true;
  }
  if (beside) remove_file(*beside);
  error = copy_error + "; the new zipfile is kept as " + temp;
  return false;
}

// ---------------------------------------------------------------- the command

int list_zip(const std::string& zip_path, const ViewOptions& view) {
  DosInput in(zip_path);
  if (in.error() != dos::Error::none) return fail(zip_path + ": " + message_of(in.error()));
  std::string why;
  auto reader = ZipReader::open(in, why);
  if (!reader) return fail(zip_path + ": " + why);
  print(listing_text(zip_path, reader->entries(), view));
  return 0;
}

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
  if (!zip_full) return fail(cmd.zipfile + ": " + message_of(zip_full.error()));
  const std::string zip_path = upper(*zip_full);
  if (cmd.action == ZipAction::view) return list_zip(zip_path, cmd.view);

  // The old zipfile, when there is one, must read sound before anything is done.
  bool old_exists = false;
  {
    auto a = dos::get_attributes(zip_path);
    if (a) {
      if (*a & dos::attr::directory) return fail(zip_path + " is a directory");
      old_exists = true;
    } else if (a.error() != dos::Error::file_not_found) {
      return fail(zip_path + ": " + message_of(a.error()));
    }
  }
  std::unique_ptr<DosInput> old_input;
  std::unique_ptr<ZipReader> old;
  if (old_exists) {
    old_input = std::make_unique<DosInput>(zip_path);
    if (old_input->error() != dos::Error::none)
      return fail(zip_path + ": " + message_of(old_input->error()) + "; nothing changed");
    std::string why;
    old = ZipReader::open(*old_input, why);
    if (!old) return fail(zip_path + ": " + why + "; nothing changed");
  }

  std::string temp_dir = directory_of(zip_path);
  if (!cmd.temp_path.empty()) {
    auto t = dos::full_path(cmd.temp_path);
    if (!t) return fail(cmd.temp_path + ": " + message_of(t.error()) + "; nothing changed");
    temp_dir = *t;
  }

  std::vector<SourceFile> files;
  std::string scan_error;
  Scanner scanner(cmd, {zip_path});
  if (!scanner.scan(files, scan_error)) return fail(scan_error + "; nothing changed");

  // The plan: the old entries in their order, each kept or replaced; new files after.
  std::vector<Slot> slots;
  std::map<std::string, size_t> old_slot;
  if (old) {
    for (size_t i = 0; i < old->entries().size(); ++i) {
      Slot s;
      s.old_index = i;
      old_slot[stored_key(old->entries()[i].name)] = slots.size();
      slots.push_back(s);
    }
  }
  size_t changes = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    SourceFile& f = files[k];
    auto it = old_slot.find(stored_key(f.stored));
    if (it != old_slot.end()) {
      Slot& s = slots[it->second];
      const EntryInfo& e = old->entries()[s.old_index];
      if (f.directory) {
        f.up_to_date_in_zip = true;
        continue;
      }
      uint32_t file_time = uint32_t{zip_date(f.found.time)} << 16 | zip_time(f.found.time);
      uint32_t entry_time = uint32_t{e.dos_date} << 16 | e.dos_time;
      bool newer = file_time > entry_time;
      if (cmd.action == ZipAction::add || newer) {
        s.kind = SlotKind::compress;
        s.file_index = k;
        s.replacing = true;
        ++changes;
      } else if (file_time == entry_time && e.size == f.found.size) {
        f.up_to_date_in_zip = true;
      } else if (cmd.move) {
        say("PKZIP: " + f.path + " stays: the zipfile holds a newer copy");
      }
      continue;
    }
    if (cmd.action == ZipAction::freshen) continue;
    Slot s;
    s.kind = f.directory ? SlotKind::directory : SlotKind::compress;
    s.file_index = k;
    slots.push_back(s);
    ++changes;
  }

  bool had_error = false;
  if (changes == 0) {
    if (!old) return fail("no files found" + std::string(cmd.filespecs.empty() ? "" : " for " + cmd.filespecs[0]));
    say("Nothing to update in " + zip_path);
  } else {
    say((old ? "Updating ZIP: " : "Creating ZIP: ") + zip_path);
    // Builds the whole new zipfile in `dir`; gives its name, or nullopt with `error`.
    auto attempt = [&](const std::string& dir, std::vector<SourceFile>& fs,
                       std::vector<Slot>& plan, bool& full,
                       std::string& error) -> std::optional<std::string> {
      auto temp = create_temporary(dir, "PKZ");
      if (!temp) {
        error = "cannot create a temporary file in " + dir;
        return std::nullopt;
      }
      bool built;
      {
        DosOutput out(*temp);
        if (out.error() != dos::Error::none) {
          remove_file(*temp);
          error = *temp + ": " + message_of(out.error());
          return std::nullopt;
        }
        ZipWriter writer(out);
        Builder builder(cmd, fs, plan, old.get(), writer);
        built = builder.build();
        error = builder.error();
        full = builder.full();
        had_error = builder.had_file_error();
        if (built && !out.close()) {
          built = false;
          error = "the new zipfile could not be closed: " + message_of(out.error());
        }
      }
      if (built) {
        // Read back before it takes the old one's place.
        DosInput check(*temp);
        std::string why;
        if (!ZipReader::open(check, why)) {
          built = false;
          error = "the new zipfile does not read back (" + why + ")";
        }
      }
      if (!built) {
        remove_file(*temp);
        return std::nullopt;
      }
      return temp;
    };
    std::vector<SourceFile> files_again = files;
    std::vector<Slot> slots_again = slots;
    bool full = false;
    std::string error;
    auto temp = attempt(temp_dir, files, slots, full, error);
    // A floppy that cannot hold the new zipfile beside the old one: built on C:
    // instead, as -bc: would, it can still take the old one's place (put_in_place).
    if (!temp && full && cmd.temp_path.empty() && std::toupper(temp_dir[0]) != 'C') {
      say("PKZIP: no room for the new zipfile beside the old one; building it on C:");
      files = std::move(files_again);
      slots = std::move(slots_again);
      temp = attempt("C:\\", files, slots, full, error);
    }
    if (!temp) return fail(error + "; " + (old ? "the old zipfile is unchanged" : "no zipfile made"));
    old.reset();
    old_input.reset();
    std::string place_error;
    if (!put_in_place(*temp, zip_path, old_exists, place_error))
      return fail(place_error);
  }

  if (cmd.move) {
    if (had_error) {
      say("PKZIP: no file removed, as not every file could be stored");
    } else {
      for (const SourceFile& f : files) {
        if (!f.up_to_date_in_zip || f.directory) continue;
        // Only a file unchanged since it was stored goes.
        dos::FindState st;
        auto now = dos::find_first(f.path, dos::attr::hidden | dos::attr::system, st);
        if (!now || now->time != f.found.time || now->size != f.found.size) {
          say("PKZIP: " + f.path + " changed while it was stored; it stays");
          had_error = true;
          continue;
        }
        // A read-only file goes too: its copy in the zipfile keeps the attribute, and
        // the manager relies on the directory being emptied.
        dos::Error e = dos::remove(f.path);
        if (e == dos::Error::access_denied && (now->attributes & dos::attr::read_only)) {
          dos::set_attributes(f.path, now->attributes & ~dos::attr::read_only);
          e = dos::remove(f.path);
          if (e != dos::Error::none) dos::set_attributes(f.path, now->attributes);
        }
        if (e != dos::Error::none) {
          say("PKZIP: cannot remove " + f.path + ": " + message_of(e));
          had_error = true;
        }
      }
      // Subdirectories left empty go as well, the deepest first: the zipfile holds
      // them, and the manager can then remove the application directory itself.
      std::vector<std::string> dirs;
      for (const SourceFile& f : files)
        if (f.directory && f.up_to_date_in_zip) dirs.push_back(f.path);
      std::sort(dirs.begin(), dirs.end(),
                [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
      for (const std::string& d : dirs) dos::remove_directory(d);  // one not empty stays
    }
  }
  return had_error ? 1 : 0;
}

}  // namespace ziplib
