#include "ziplib/pkunzip_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

namespace ziplib {
namespace {

void say(const std::string& line) {
  print(line + "\r\n");
}

// Exit codes.
constexpr int exit_done = 0;          // every entry asked for is on the disk (a file newer
                                      // than its entry, kept, counts as there)
constexpr int exit_some_entries = 1;  // some entries could not be extracted; the rest were
constexpr int exit_no_zipfile = 2;    // no zipfile that can be read: nothing extracted
constexpr int exit_disk_full = 3;     // the disk filled: the files written so far are whole

int fail(const std::string& message, int code = exit_some_entries) {
  say("PKUNZIP: " + message);
  return code;
}

// Why an entry cannot be read at all (its data is not looked at): "encrypted",
// "unsupported compression method 14"; nullopt for an entry that can.
std::optional<std::string> unreadable(const ZipReader& reader, size_t i) {
  if (reader.encrypted(i)) return "encrypted";
  if (!reader.method_supported(i))
    return "unsupported compression method " + std::to_string(reader.entries()[i].method);
  return std::nullopt;
}

// "1 damaged entry", "3 entries of an unsupported compression method".
std::string entries_text(int n, const std::string& before, const std::string& after = "") {
  return std::to_string(n) + " " + before + (n == 1 ? "entry" : "entries") + after;
}

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& parts) {
  std::string s;
  for (size_t k = 0; k < parts.size(); ++k)
    s += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
  return s;
}

// The directories of a filespec ("GAME\SUB\*.TXT" -> GAME, SUB), in DOS form.
std::vector<std::string> filespec_directories(const std::string& filespec) {
  std::vector<std::string> dirs;
  std::string part;
  for (char c : filespec.substr(0, filespec.size() - dos::file_part(filespec).size())) {
    if (c == ':') {
      part.clear();  // a drive says nothing about where an entry is stored
    } else if (c == '\\' || c == '/') {
      if (!part.empty()) dirs.push_back(dos::dos_component(part));
      part.clear();
    } else {
      part += c;
    }
  }
  return dirs;
}

// `names`: the entry's DOS names, the directories and (for a file) its name last.
// A filespec without a directory ("*.TXT") matches a file by its name wherever it is
// stored, and every directory entry. One with a directory ("GAME\*.*") takes only the
// entries stored in that directory or below it (as PKZIP -rP stored them), so that
// an unzip into C:\ can be kept to one application's directory.
bool matches(const UnzipCommand& cmd, const std::vector<std::string>& names, bool is_dir) {
  if (cmd.filespecs.empty()) return true;
  for (const std::string& filespec : cmd.filespecs) {
    const std::vector<std::string> dirs = filespec_directories(filespec);
    const size_t stored_dirs = names.size() - (is_dir ? 0 : 1);
    if (dirs.size() > stored_dirs || !std::equal(dirs.begin(), dirs.end(), names.begin())) {
      continue;
    }
    if (is_dir || dos::wildcard_match(dos::file_part(filespec), names.back())) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : "\\") + n;
  return s;
}

// Long names of other systems' zipfiles can meet in one 8.3 name (LONGNAME1.TXT and
// LONGNAME2.TXT both become LONGNAME.TXT); the second then gets LONGNA~1.TXT, so that
// neither overwrites the other.
void make_unique(std::vector<std::string>& names, std::set<std::string>& taken) {
  if (taken.insert(joined(names)).second) return;
  std::string last = names.back();
  size_t dot = last.find('.');
  std::string base = last.substr(0, dot), ext = dot == std::string::npos ? "" : last.substr(dot);
  for (int n = 1; n < 100000; ++n) {
    std::string tail = "~" + std::to_string(n);
    names.back() = base.substr(0, 8 - std::min<size_t>(8, tail.size())) + tail + ext;
    if (taken.insert(joined(names)).second) return;
  }
}

// The directories below the target this run has seen: each with whether this run made
// it (then it holds only what this run puts there), and for one it did not make, the
// names it held when the run first put a file there.
struct KnownDirectory {
  bool made = false;
  std::optional<std::set<std::string>> names;
};
using KnownDirectories = std::map<std::string, KnownDirectory>;

// Whether `dir` (not made by this run) held `name` when this run first looked: one
// listing of the directory instead of a look for each entry's name, which in a
// directory emptied by PKZIP -m finds nothing. A file another program makes there
// meanwhile is not replaced: the new file's naming fails on it, and it stays.
bool held_before(const std::string& dir, const std::string& name, KnownDirectory& known) {
  if (!known.names) {
    known.names.emplace();
    dos::FindState st;
    for (auto e = dos::find_first(dos::join_path(dir, "*.*"),
                                  dos::attr::hidden | dos::attr::system | dos::attr::directory, st);
         e; e = dos::find_next(st))
      known.names->insert(e->name);
  }
  return known.names->count(name) > 0;
}

// Makes each directory of `dirs` below `root` that is missing; `known` remembers
// those already seen, so that a thousand files in one directory cost one look.
// Gives whether the last one is new, made by this run, or why not, naming the
// directory: "cannot make C:\X\A: a file of that name is there".
dos::Result<bool, std::string> make_directories(const std::string& root,
                                                const std::vector<std::string>& dirs,
                                                KnownDirectories& known) {
  std::string path = root;
  bool made = false;
  for (const std::string& d : dirs) {
    path = dos::join_path(path, d);
    // Also one the host made: DOS could put no file in it.
    if (!dos::directory_fits(path))
      return "cannot make the directory " + path + ": " + too_deep_reason();
    if (auto it = known.find(path); it != known.end()) {
      made = it->second.made;
      continue;
    }
    dos::FindState state;
    auto a =
        dos::find_first(path, dos::attr::directory | dos::attr::hidden | dos::attr::system, state);
    made = !a;
    if (a) {
      if (!(a->attributes & dos::attr::directory))
        return "cannot make the directory " + path + ": a file of that name is there";
      // The directory it shows is another one's, or one above: what is unzipped into
      // the target stays in the target.
      if (a->host_link)
        return "cannot make the directory " + path +
               ": a host link to a directory is there, not followed";
    } else if (dos::Error e = dos::make_directory(path); e != dos::Error::none) {
      return "cannot make the directory " + path + ": " + dos::error_text(e);
    }
    known[path].made = made;
  }
  return made;
}

enum class Outcome { done, kept, failed, disk_full, left };  // left: after a full disk

// The line's first word for an entry extracted, by its method.
const char* extraction_verb(uint16_t method) {
  switch (method) {
    case 0:
      return "Extracting: ";
    case 1:
      return "Unshrinking: ";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Unreducing: ";
    case 6:
      return " Exploding: ";
    default:
      return " Inflating: ";
  }
}

// The turns of batches of entries to be named, in entry order, while threads write
// them side by side: the thread holding the earliest batch not yet named never waits,
// so each turn comes.
class Turns {
 public:
  void wait(size_t k) {
    std::unique_lock<std::mutex> l(lock_);
    came_.wait(l, [&] { return now_ == k; });
  }
  void pass() {
    {
      std::lock_guard<std::mutex> l(lock_);
      ++now_;
    }
    came_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable came_;
  size_t now_ = 0;
};

// Extracts entries of one zipfile; one extractor per thread, each with its own reader.
// An entry is extracted in two steps: begin() makes its directories and creates its
// temporary file, one entry at a time and in entry order (DIR lists a directory in the
// order its files were created, and a file put in place keeps its temporary's place, so
// that order must not hang on which thread runs first); finish() inflates into it beside
// the other threads and gives it its name, time and attributes once it is complete.
// So a file is there whole or not at all, whenever the run ends. On one thread, a new
// file is written with no name at all where the drive can (begin() and finish() then
// alternate, so the files are still named in entry order), and named once complete:
// one step on the host for the name instead of two, and nothing left by any kill.
// Small entries go through a pipeline instead: begin() decides in entry order, the
// unnamed file is made and written on any thread, and named in its entry's turn (so
// the order of the files is the entries' still), where making them and naming them
// one after another on one thread left the host's work of making each new file (most
// of a small file's cost) unshared.
class Extractor {
 public:
  Extractor(const UnzipCommand& cmd, ZipReader& reader, std::string root,
            KnownDirectories& known_directories, bool unnamed, bool pipeline = false)
      : cmd_(cmd),
        reader_(reader),
        root_(std::move(root)),
        known_(known_directories),
        unnamed_(unnamed),
        pipeline_(pipeline) {}

  // What begin() left for finish().
  struct Started {
    size_t index = 0;
    Outcome outcome = Outcome::done;  // finish() has work only while this is done and temp is set
    std::string target;
    std::optional<Temporary> temp;          // the file being written
    dos::Handle unnamed = -1;               // or the file being written, with no name yet
    std::optional<std::string> unnamed_in;  // or the directory to make that file in
    uint8_t bits = 0;                       // its hidden, system and archive bits
    bool existed = false;
    bool encrypted = false, unsupported = false;  // not extracted for that reason
    std::string message;
  };

  // One caller at a time, in entry order. `names`: the DOS names below the target,
  // the file's last.
  Started begin(size_t i, const std::vector<std::string>& names) {
    Started s;
    s.index = i;
    s.outcome = begin(i, names, s);
    return s;
  }

  // Writes the entry begun by begin() and prints its line; any thread.
  Outcome finish(Started& s) {
    write(s);
    return name(s);
  }

  // finish() in two steps: the entry's data written, on any thread; then, in entry
  // order in a pipeline, the file named and its line printed.
  void write(Started& s) {
    if (s.outcome == Outcome::done && (s.temp || s.unnamed >= 0 || s.unnamed_in))
      s.outcome = fill(s);
  }
  Outcome name(Started& s) {
    if (s.outcome == Outcome::done && s.unnamed >= 0) s.outcome = give_name(s);
    if (!s.message.empty()) say(s.message);
    return s.outcome;
  }
  // Instead of write(), once the disk is full: what begin() made goes, and the entry
  // is not extracted, as those never begun.
  void leave(Started& s) {
    if (s.outcome != Outcome::done) return;
    if (s.temp) {
      if (s.temp->handle >= 0) dos::close(s.temp->handle);
      dos::remove(s.temp->path);
      release_temporary(*s.temp);
    }
    if (s.unnamed >= 0) dos::close(s.unnamed);  // it had no name: gone with its handle
    s = Started{};
    s.outcome = Outcome::left;
  }

 private:
  Outcome begin(size_t i, const std::vector<std::string>& names, Started& s) {
    const EntryInfo& e = reader_.entries()[i];
    std::string& message = s.message;
    bool is_dir = e.attributes & dos::attr::directory;
    std::vector<std::string> dirs(names.begin(), names.end() - (is_dir ? 0 : 1));
    std::string dir = root_;
    for (const std::string& d : dirs) dir = dos::join_path(dir, d);
    s.target = dos::join_path(dir, names.back());
    const std::string& target = s.target;

    auto made = make_directories(root_, dirs, known_);
    if (!made) {
      message = "PKUNZIP: " + made.error() + "; " + e.name + " not extracted";
      return Outcome::failed;
    }
    if (is_dir) return Outcome::done;
    // An entry that cannot be read is named (a file already there that is the entry's
    // content needs no reading, and one that is newer stays as it is).
    auto cannot_read = [&] {
      auto why = unreadable(reader_, i);
      if (!why) return false;
      message = "PKUNZIP: " + e.name + " not extracted: " + *why;
      (reader_.encrypted(i) ? s.encrypted : s.unsupported) = true;
      return true;
    };
    dos::FindState st;
    // In a directory this run made, only this run's files are there, and no two
    // entries land on one name: nothing to look for. In another, only for a name it held.
    auto existing =
        *made || !held_before(dir, names.back(), known_[dir])
            ? dos::Result<dos::FindEntry>(dos::Error::file_not_found)
            : dos::find_first(target, dos::attr::hidden | dos::attr::system | dos::attr::directory,
                              st);
    if (existing) {
      s.existed = true;
      if (existing->attributes & dos::attr::directory) {
        message = "PKUNZIP: " + target + " is a directory; " + e.name + " not extracted";
        return Outcome::failed;
      }
      if (!cmd_.overwrite) {
        auto stamp = dos::file_stamp(target);
        FileFacts facts{stamp ? stamp->modified_ns : 0, existing->time.dos_date(),
                        existing->time.dos_time(), stamp ? stamp->size : existing->size};
        Newer newer = which_is_newer(e, facts, [&] { return crc_of_file(target); });
        if (newer == Newer::neither) return Outcome::kept;  // it is the entry already
        if (newer == Newer::file) {
          if (!cmd_.newer_only)
            message = "PKUNZIP: kept " + target +
                      ": it is newer than the zipfile's copy (-o replaces it)";
          return Outcome::kept;
        }
      }
      if (cannot_read()) return Outcome::failed;
      if (existing->attributes & dos::attr::read_only) {
        if (!cmd_.overwrite) {
          message = "PKUNZIP: " + target + " is read-only; not replaced (-o replaces it)";
          return Outcome::failed;
        }
        dos::set_attributes(target, existing->attributes & ~dos::attr::read_only);
      }
    }
    if (!existing && cannot_read()) return Outcome::failed;
    // The file has the entry's hidden, system and archive bits from the start, so they
    // are written once; read-only, the host write bit, waits until the file has its name.
    const uint8_t bits =
        e.attributes & (dos::attr::hidden | dos::attr::system | dos::attr::archive);
    if (unnamed_ && !s.existed) {
      // Once the drive has made one, the pipeline's files are made where they are written.
      if (pipeline_ && unnamed_works_) {
        s.unnamed_in = dir;
        s.bits = bits;
        return Outcome::done;
      }
      auto h = dos::create_unnamed(dir, bits);
      if (h) {
        s.unnamed = *h;
        unnamed_works_ = true;
        return Outcome::done;
      }
      if (h.error() == dos::Error::invalid_function) unnamed_ = false;  // not on this drive
    }
    // In the file's own directory, the temporary is reached wherever the file is: DOS's
    // path limit is on directories alone.
    s.temp = create_temporary(dir, "PKU", bits);
    if (!s.temp) {
      message = "PKUNZIP: cannot write in " + dir + "; " + e.name + " not extracted";
      return Outcome::failed;
    }
    return Outcome::done;
  }

  // Writes the entry's data: a file with no name stays open in `s` for name(); a
  // temporary is put in place.
  Outcome fill(Started& s) {
    const EntryInfo& e = reader_.entries()[s.index];
    const std::string& target = s.target;
    std::string& message = s.message;
    if (s.unnamed_in) {
      auto h = dos::create_unnamed(*s.unnamed_in, s.bits);
      if (!h) {
        message = "PKUNZIP: cannot write in " + *s.unnamed_in + "; " + e.name + " not extracted";
        return Outcome::failed;
      }
      s.unnamed = *h;
      s.unnamed_in.reset();
    }
    bool disk_full = false;
    std::string why;
    bool ok;
    const bool unnamed = !s.temp;
    {
      DosOutput out(unnamed ? s.unnamed : s.temp->handle);
      if (unnamed)
        s.unnamed = -1;
      else
        s.temp->handle = -1;
      auto got = reader_.read_data(s.index, [&](const void* d, size_t n) {
        return out.write(d, n) || (disk_full = true, false);
      });
      ok = got.ok();
      why = got.error();
      if (ok) {
        if (e.precision == TimePrecision::dos)
          dos::set_file_time(out.handle(), dos::DateTime::from_dos(e.dos_date, e.dos_time));
        else
          dos::set_modified_time(out.handle(), e.utc_ns);
      }
      // Closed unnamed, it would be gone: it is named while open.
      if (ok && unnamed) s.unnamed = out.release();
      if (!out.close()) ok = false;
    }
    if (!ok) {
      if (!unnamed) {
        dos::remove(s.temp->path);
        release_temporary(*s.temp);
      }
      if (disk_full) {
        message = "PKUNZIP: the disk is full; " + target + " not extracted";
        return Outcome::disk_full;
      }
      message = "PKUNZIP: " + e.name + ": " + (why.empty() ? "cannot be written" : why);
      return Outcome::failed;
    }
    if (unnamed) return Outcome::done;
    dos::Error err =
        s.existed ? dos::replace(s.temp->path, target) : dos::rename(s.temp->path, target);
    if (err != dos::Error::none) {
      dos::remove(s.temp->path);
      release_temporary(*s.temp);
      message =
          "PKUNZIP: " + target + ": " + dos::error_text(err) + "; " + e.name + " not extracted";
      return Outcome::failed;
    }
    release_temporary(*s.temp);
    return placed(s);
  }

  // Names the complete file fill() left open, and closes it.
  Outcome give_name(Started& s) {
    const EntryInfo& e = reader_.entries()[s.index];
    DosOutput out(s.unnamed);
    s.unnamed = -1;
    dos::Error err = dos::give_name(out.handle(), s.target);
    if (err != dos::Error::none) {
      out.close();
      s.message =
          "PKUNZIP: " + s.target + ": " + dos::error_text(err) + "; " + e.name + " not extracted";
      return Outcome::failed;
    }
    if (!out.close()) {
      dos::remove(s.target);  // ours, made just now, and maybe not all there
      s.message = "PKUNZIP: " + e.name + ": cannot be written";
      return Outcome::failed;
    }
    return placed(s);
  }

  // The file is in place under its name.
  Outcome placed(Started& s) {
    const EntryInfo& e = reader_.entries()[s.index];
    const uint8_t wanted = e.attributes & (dos::attr::read_only | dos::attr::hidden |
                                           dos::attr::system | dos::attr::archive);
    if (wanted & dos::attr::read_only) dos::set_attributes(s.target, wanted);
    s.message = extraction_verb(e.method) + s.target;
    return Outcome::done;
  }

  const UnzipCommand& cmd_;
  ZipReader& reader_;
  std::string root_;
  KnownDirectories& known_;     // used by begin() alone
  bool unnamed_;                // new files are made unnamed (one thread or a pipeline, a
                                // drive that can)
  bool unnamed_works_ = false;  // the drive made one
  bool pipeline_;               // entries are begun, written and named in batches
};

// -t: every file entry read through to its check; gives the exit code.
int test_entries(ZipReader& reader, const std::string& zip_path) {
  int damaged = 0, encrypted = 0, unsupported = 0;
  for (size_t i = 0; i < reader.entries().size(); ++i) {
    const EntryInfo& e = reader.entries()[i];
    if (e.attributes & dos::attr::directory) continue;
    if (auto why = unreadable(reader, i)) {
      say("   Testing: " + e.name + "  " + *why + ": not tested");
      ++(reader.encrypted(i) ? encrypted : unsupported);
    } else if (auto tested = reader.read_data(i, [](const void*, size_t) { return true; })) {
      say("   Testing: " + e.name + "  OK");
    } else {
      say("   Testing: " + e.name + "  " + tested.error());
      ++damaged;
    }
  }
  std::vector<std::string> counts;
  if (damaged) counts.push_back(entries_text(damaged, "damaged "));
  if (encrypted) counts.push_back(entries_text(encrypted, "encrypted ") + " not tested");
  if (unsupported)
    counts.push_back(entries_text(unsupported, "", " of an unsupported compression method") +
                     " not tested");
  if (!counts.empty()) return fail(listed(counts) + " in " + zip_path);
  say("No errors in " + zip_path);
  return 0;
}

// The directory the entries land in, made when it is not there: its full path in
// `root`, or the exit code of a target that cannot be one.
std::optional<int> make_target_root(const UnzipCommand& cmd, std::string& root) {
  auto t = dos::full_path(cmd.target.empty() ? "." : cmd.target);
  if (!t) return fail((cmd.target.empty() ? "." : cmd.target) + ": " + dos::error_text(t.error()));
  root = *t;
  if (root.size() > 3 && root.back() == '\\') root.pop_back();
  auto a = dos::get_attributes(root);
  bool is_root = root.size() <= 3;
  if (!is_root && !(a && (*a & dos::attr::directory))) {
    if (dos::Error e = dos::make_directory(root); e != dos::Error::none)
      return fail("cannot make the target directory " + root + ": " +
                  (dos::directory_fits(root) ? dos::error_text(e) : too_deep_reason()));
  }
  return std::nullopt;
}

// The entries to extract, each with the DOS names of its path below the target.
using Work = std::vector<std::pair<size_t, std::vector<std::string>>>;

// The entries the command asks for; an entry stored twice or reaching outside the
// target is named and left, with `status` set.
Work select_entries(const UnzipCommand& cmd, ZipReader& reader, const std::string& root,
                    int& status) {
  Work work;
  std::set<std::string> stored_names;
  for (size_t i = 0; i < reader.entries().size(); ++i) {
    const EntryInfo& e = reader.entries()[i];
    std::string key = dos::dos_upper(e.name);
    for (char& c : key)
      if (c == '\\') c = '/';
    if (!stored_names.insert(key).second) {
      say("PKUNZIP: " + e.name + " is in the zipfile twice; the later copy is not extracted");
      status = exit_some_entries;
      continue;
    }
    std::string refusal;
    auto parts = entry_components(e.name, refusal);
    if (!parts) {
      say("PKUNZIP: " + e.name + " refused: " + refusal + ", it would land outside " + root);
      status = exit_some_entries;
      continue;
    }
    bool is_dir = e.attributes & dos::attr::directory;
    if (is_dir && !cmd.directories) continue;
    std::vector<std::string> names;
    for (const std::string& p : *parts) names.push_back(dos::dos_component(p));
    if (!matches(cmd, names, is_dir)) continue;
    if (!cmd.directories) names = {names.back()};
    work.emplace_back(i, std::move(names));
  }
  return work;
}

// A name that is both a directory and a file (entries "A/" and "A", or "A/B" and
// "A"): the directory is made, and the file gets a name of its own beside it. So
// does a file whose DOS name another file took.
void name_files_apart(const UnzipCommand& cmd, ZipReader& reader, Work& work) {
  std::set<std::string> directories;
  if (cmd.directories) {
    for (const auto& [i, names] : work) {
      const bool is_dir = reader.entries()[i].attributes & dos::attr::directory;
      std::vector<std::string> path;
      for (size_t k = 0; k + (is_dir ? 0 : 1) < names.size(); ++k) {
        path.push_back(names[k]);
        directories.insert(joined(path));
      }
    }
  }
  std::set<std::string> taken = directories;
  for (auto& [i, names] : work) {
    const EntryInfo& e = reader.entries()[i];
    if (e.attributes & dos::attr::directory) continue;
    const std::string before = joined(names);
    make_unique(names, taken);
    if (joined(names) == before) continue;
    say("PKUNZIP: " + e.name +
        (directories.count(before)
             ? " is also a directory in the zipfile; the file is stored as " + joined(names)
             : " is stored as " + joined(names) + " (the name was taken)"));
  }
}

bool has_file_entry(ZipReader& reader, const Work& work) {
  return std::any_of(work.begin(), work.end(), [&](const auto& w) {
    return !(reader.entries()[w.first].attributes & dos::attr::directory);
  });
}

// A thread per 4 MB of data to inflate, at most one per core: every thread reads the
// zipfile's directory once more. Entries of under 32 KB on average, in under 64 MB,
// cost their making more than their inflating: they go through the pipeline, on a few
// threads (more only wait for each other in the drive's lock and the host's directory
// lock while the files are named).
// Measured on 20,000 files of 1 KB: two threads took 0.55 s where one took 0.87, and
// three or four no less, for more CPU time; a batch of 32 entries hands the turn on
// seldom enough to cost nothing measurable.
constexpr uint64_t pipeline_threads = 2;
constexpr size_t pipeline_batch = 32;
struct Threads {
  unsigned count = 1;
  bool pipeline = false;
};
Threads extraction_threads(ZipReader& reader, const Work& work) {
  uint64_t data = 0;
  for (const auto& w : work) data += reader.entries()[w.first].size;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const bool small_entries = data < uint64_t{32 << 10} * work.size() && data < (uint64_t{64} << 20);
  if (small_entries)
    return {
        static_cast<unsigned>(std::min<uint64_t>({cores, pipeline_threads, work.size() / 256 + 1})),
        true};
  return {
      static_cast<unsigned>(std::min<uint64_t>({cores, work.size() / 8 + 1, data / (4 << 20) + 1})),
      false};
}

struct Extracted {
  bool full = false;    // the disk filled, and the rest was not extracted
  bool failed = false;  // an entry could not be written
  int encrypted = 0;
  int unsupported = 0;
};

// Entries are inflated on every core, each thread reading the zipfile through its
// own handle; a full disk stops them all.
Extracted extract_all(const UnzipCommand& cmd, ZipReader& reader, const std::string& zip_path,
                      const std::string& root, Work& work) {
  // The next entry is taken and its file created under one hold of `order`, so files
  // are created in entry order whatever the threads' timing.
  std::mutex order;
  size_t next = 0;  // under `order`
  std::atomic<bool> full{false}, failed{false};
  std::atomic<int> encrypted{0}, unsupported{0};
  KnownDirectories known_directories;  // under `order`
  const Threads threads = extraction_threads(reader, work);
  auto count = [&](const Extractor::Started& started, Outcome o) {
    if (o == Outcome::disk_full) full = true;
    if (o == Outcome::failed) failed = true;
    if (started.encrypted) ++encrypted;
    if (started.unsupported) ++unsupported;
  };
  // In the pipeline, a thread takes a batch of entries at a time (a batch begun is
  // written and named whole, whatever happens meanwhile: its temporaries are not left
  // behind), and waits for the batch's turn only to name its files: so threads hand
  // the turn on once a batch, not once a file.
  Turns turns;
  size_t batches = 0;  // under `order`
  auto extract_some = [&](ZipReader& r) {
    Extractor extractor(cmd, r, root, known_directories, threads.count == 1 || threads.pipeline,
                        threads.pipeline);
    std::vector<Extractor::Started> batch;
    for (;;) {
      size_t turn = 0;
      batch.clear();
      {
        std::lock_guard lock(order);
        // (Every turn taken is passed: none is taken once the disk is full.)
        if (next >= work.size() || full) return;
        turn = batches++;
        const size_t end = std::min(work.size(), next + (threads.pipeline ? pipeline_batch : 1));
        for (; next < end; ++next)
          batch.push_back(extractor.begin(work[next].first, work[next].second));
      }
      if (!threads.pipeline) {
        count(batch[0], extractor.finish(batch[0]));
        continue;
      }
      for (auto& started : batch) {
        if (full) {
          extractor.leave(started);
          continue;
        }
        extractor.write(started);
        if (started.outcome == Outcome::disk_full) full = true;
      }
      turns.wait(turn);
      for (auto& started : batch) count(started, extractor.name(started));
      turns.pass();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads.count; ++t) {
    pool.emplace_back([&] {
      DosInput own(zip_path);
      if (own.error() != dos::Error::none) return;
      if (auto r = ZipReader::open(own, false)) extract_some(*r);
    });
  }
  extract_some(reader);
  for (auto& t : pool) t.join();
  return {full, failed, encrypted, unsupported};
}

}  // namespace

const char* pkunzip_usage() {
  return "PKUNZIP of our PC: extracts files from a zipfile\r\n"
         "\r\n"
         "Usage: PKUNZIP [options] zipfile [target\\] [filespec...]\r\n"
         "\r\n"
         "  -d    re-create the stored directories under the target\r\n"
         "  -o    also replace files that are newer than the zipfile's copy\r\n"
         "  -n    extract only files that are missing or older on the disk\r\n"
         "  -t    test the zipfile, write nothing\r\n"
         "  -v    list the zipfile; -vb brief; sort with n, e, d, s (size), p; r reverses\r\n"
         "\r\n"
         "A zipfile named without extension means NAME.ZIP. PKUNZIP never asks: a file\r\n"
         "newer than the zipfile's copy is kept, with a message, unless -o is given.\r\n"
         "A filespec with a directory (GAME\\*.*) takes only what is stored in it or below.\r\n";
}

int run_pkunzip(const UnzipCommand& cmd) {
  auto zip_full = dos::full_path(with_zip_extension(cmd.zipfile));
  if (!zip_full)
    return fail(cmd.zipfile + ": " + dos::error_text(zip_full.error()), exit_no_zipfile);
  const std::string zip_path = dos::dos_upper(*zip_full);
  if (auto device = dos::device_name(dos::file_part(zip_path)))
    return fail(zip_path + ": " + *device + " is a device, not a zipfile", exit_no_zipfile);
  DosInput in(zip_path);
  if (in.error() != dos::Error::none)
    return fail(zip_path + ": " + dos::error_text(in.error()), exit_no_zipfile);
  auto reader = ZipReader::open(in);
  if (!reader) return fail(zip_path + ": " + reader.error(), exit_no_zipfile);

  for (const std::string& line : outside_bytes_notes(*reader, zip_path)) say("PKUNZIP: " + line);
  if (cmd.view) {
    print(listing_text(zip_path, reader->entries(), cmd.view_options));
    return 0;
  }
  if (cmd.test) return test_entries(*reader, zip_path);

  std::string root;
  if (auto code = make_target_root(cmd, root)) return *code;

  say("Extracting from " + zip_path);
  int status = 0;
  Work work = select_entries(cmd, *reader, root, status);
  name_files_apart(cmd, *reader, work);
  if (!cmd.filespecs.empty() && !has_file_entry(*reader, work))
    return fail("no entry of " + zip_path + " matches " + cmd.filespecs[0]);
  Extracted done = extract_all(cmd, *reader, zip_path, root, work);
  std::vector<std::string> counts;
  if (done.encrypted) counts.push_back(entries_text(done.encrypted, "encrypted "));
  if (done.unsupported)
    counts.push_back(entries_text(done.unsupported, "", " of an unsupported compression method"));
  if (!counts.empty()) say("PKUNZIP: " + listed(counts) + " not extracted");
  if (done.full) return fail("stopped: the disk is full", exit_disk_full);
  if (done.failed) status = exit_some_entries;
  return status;
}

}  // namespace ziplib
