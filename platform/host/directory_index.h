// What DOS sees of one host directory: the DOS name of every host name in it, the
// order its entries were made in, and the aliases of host names that cannot show as
// themselves. Loaded once from the host and kept current by the drive's own changes,
// so that looking up a name or making a file costs the same in a directory of 20,000
// files as in an empty one. The drive reloads it when the directory's inode or change
// times are not the ones noted (the host, or another program of the PC, changed it).
//
// Names: a host name that is a valid 8.3 name ("readme.txt") shows as itself in upper
// case (README.TXT). Every other host name shows under an alias (alias_name: NAME~1.EXT)
// that is kept in the directory's alias file, so it stays the same in every session:
// long names, names with two dots, blanks or characters DOS forbids, names outside code
// page 437, device names (aux.c is AUX~1.C), and of several host names that DOS reads
// alike (notes.txt, NOTES.TXT) all but the one a lookup has always found (the one
// spelled as DOS spells it, else the first in byte order). An alias is remembered after
// its file is deleted through DOS: a file made again under that alias (an unzip after
// a zip that moved the files) gets its host name back. A name holding a line break is
// not shown.
//
// Bookkeeping files (never shown): the order file is a log, one line per change: a
// host name made through DOS ("NAME"), one removed ("/NAME"), one renamed in its place
// ("/OLD/NEW"); "/" cannot stand in a host name. It is rewritten with the live names
// alone once it has grown a quarter past them. Between changes it stays open for
// appending (one directory of the process at a time). The alias file holds
// "ALIAS/hostname" lines (the alias in UTF-8) and is rewritten in one step. A line of
// either, or of a kept file, that holds anything but plain names (see plain) is
// dropped when it is read, and the rest of the directory works as before.
//
// Not thread-safe: the drive guards each index with a lock of its own.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace dos {

class DirectoryIndex {
 public:
  static constexpr const char* order_file = ".hvdos-order";
  static constexpr const char* alias_file = ".hvdos-alias";
  static constexpr const char* kept_file = ".hvdos-alias-kept";
  // True for the platform's own files in a directory (".hvdos-..."), never shown to DOS.
  static bool is_bookkeeping(std::string_view host_name);
  // True for a host name that DOS sees under some name (not bookkeeping, no line break).
  static bool shown(std::string_view host_name);
  // True for one plain entry name of a directory: not empty, no longer than the host
  // allows, no "/" or NUL, not "." or "..", not bookkeeping. Every host name read from
  // a bookkeeping file must be one (checked when the file is read and again where the
  // name makes a host path): those files are data, and a planted line never leads a
  // DOS call out of its directory or onto the platform's own files.
  static bool plain(std::string_view host_name);

  // The aliases of a directory's files, and of the directories below it, outlive the
  // directory: removed through DOS (a zip that moved everything), they are kept in its
  // parent's kept file as "CHILD/ALIAS/hostname" or "CHILD/SUB/.../ALIAS/hostname"
  // lines, and a directory made again under the same host name takes them back.
  static void keep_aliases(const std::string& parent, const std::string& child);
  static void take_back_aliases(const std::string& parent, const std::string& child);

  // Reads the host directory and its bookkeeping, gives aliases to the names that need
  // one and records the new ones. `st` is the directory's stat, taken before. False when
  // the directory cannot be read.
  bool load(const std::string& dir, const struct ::stat& st);
  // Whether the directory (as `st` shows it now) is still the one loaded.
  bool current(const struct ::stat& st) const;
  // After a change of our own: the directory's times now.
  void note(const struct ::stat& st);

  // The host name of the entry DOS calls `dos_name`; null when there is none.
  const std::string* host_name(const std::string& dos_name) const;
  // The host name a new entry called `dos_name` gets: the host name its alias stood for
  // when it is a remembered alias, else the DOS name in UTF-8.
  std::string new_host_name(const std::string& dos_name) const;

  struct Entry {
    std::string dos_name;
    std::string host_name;
    uint64_t order;  // the place among the entries made through DOS; none_made for others
  };
  static constexpr uint64_t none_made = UINT64_MAX;
  // Every entry DOS sees, in no particular order.
  std::vector<Entry> entries() const;

  // The drive's own changes, written to the bookkeeping at once.
  void added(const std::string& host_name, const std::string& dos_name);
  // `keep_alias`: the file was deleted (a file made again under its alias gets the host
  // name back); false when it went elsewhere.
  void removed(const std::string& host_name, bool keep_alias);
  // Renamed in its place in the order.
  void renamed(const std::string& from_host, const std::string& to_host, const std::string& to_dos);

 private:
  void append_order(const std::string& line);
  void save_aliases();
  void append_alias(const std::string& alias, const std::string& host_name);
  void forget_alias(const std::string& host_name);

  // The order file held open for appending between changes (see append_order); one
  // index of the process at a time holds it. Closed with its index, and whenever the
  // index is loaded again or the file is rewritten.
  class KeptOrderFile {
   public:
    KeptOrderFile() = default;
    KeptOrderFile(KeptOrderFile&& other) noexcept { *this = std::move(other); }
    KeptOrderFile& operator=(KeptOrderFile&& other) noexcept;
    ~KeptOrderFile() { close(); }
    void close();
    // Appends `line` to `file`; false when the file could not be written.
    bool append(const std::string& file, const std::string& line);

   private:
    int fd_ = -1;
    off_t end_ = -1;  // the file's size after this process's last line
  };

  std::string dir_;
  ino_t inode_ = 0;
  struct timespec mtime_ {
  }, ctime_{};
  std::unordered_map<std::string, std::string> host_by_dos_;  // the live entries
  std::unordered_map<std::string, std::string> dos_by_host_;
  std::unordered_map<std::string, std::string> alias_by_host_;  // live and remembered
  std::unordered_map<std::string, std::string> host_by_alias_;
  std::unordered_map<std::string, uint64_t> order_;  // host name -> place
  uint64_t next_order_ = 0;
  size_t order_lines_ = 0;  // lines in the order file
  KeptOrderFile order_out_;
};

}  // namespace dos
