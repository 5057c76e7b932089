#include "host/host_transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "dosrules/names.h"
#include "host/directory_index.h"
#include "host/machine.h"
#include "platform/dos.h"

namespace dos {

namespace detail {
bool on_image_disk(std::string_view path);  // the drive of `path` holds an image disk
}  // namespace detail

namespace fs = std::filesystem;

namespace {

constexpr const char* xattr_name = "user.DOSATTRIB";

std::string why(int e) {
  return std::strerror(e);
}

std::string real_path(const fs::path& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return {};
  return buf;
}

bool same_or_below(const std::string& path, const std::string& folder) {
  return path == folder || folder == "/" || path.rfind(folder + "/", 0) == 0;
}

// One thing the copy takes, as the walk found it: a file (for a link, the file it
// points at) or a folder with what it holds.
// (The entries below hold their own names: a std::pair of a class not yet complete
// is refused by clang with libstdc++, and the fuzz build is clang's.)
struct Entry {
  std::string name;  // in the folder above
  fs::path source;   // the host file or folder read
  struct ::stat st {};
  bool folder = false;
  std::vector<Entry> below;  // by name, sorted
};

// Walks the source once, following no link, so that no link can lead it round in a
// circle or out of what is copied; what it leaves out goes into the report.
class Walk {
 public:
  Walk(std::string root, TransferReport& report) : root_(std::move(root)), report_(report) {}

  // Reads the folder `from` (whose real path is `real`) into `e`; false, with the
  // reason in `error`, when it cannot be read.
  bool folder(const fs::path& from, const std::string& real, Entry& e, std::string& error) {
    DIR* d = ::opendir(from.c_str());
    if (d == nullptr) {
      error = why(errno);
      return false;
    }
    std::vector<std::string> names;
    errno = 0;
    while (struct dirent* de = ::readdir(d)) {
      std::string_view n = de->d_name;
      if (n != "." && n != ".." && !DirectoryIndex::is_bookkeeping(n)) names.emplace_back(n);
    }
    const int read_error = errno;
    ::closedir(d);
    if (read_error != 0) {
      error = why(read_error);
      return false;
    }
    std::sort(names.begin(), names.end());
    for (auto& n : names) {
      Entry child;
      child.name = n;
      if (take(from / n, real + "/" + n, child)) e.below.push_back(std::move(child));
    }
    return true;
  }

 private:
  void leave_out(const fs::path& what, const std::string& reason, bool link = false) {
    report_.skipped.push_back(what.string() + ": " + reason);
    if (link) ++report_.links_skipped;
  }

  bool take(const fs::path& path, const std::string& real, Entry& e) {
    if (::lstat(path.c_str(), &e.st) != 0) {
      leave_out(path, why(errno));
      return false;
    }
    e.source = path;
    if (S_ISDIR(e.st.st_mode)) {
      e.folder = true;
      std::string error;
      if (folder(path, real, e, error)) return true;
      leave_out(path, error);
      return false;
    }
    if (S_ISREG(e.st.st_mode)) return true;
    if (S_ISLNK(e.st.st_mode)) return link(path, real, e);
    leave_out(path, "no file or folder");
    return false;
  }

  // A link is taken as its file only when that is a regular file inside the folder
  // being copied.
  bool link(const fs::path& path, const std::string& real, Entry& e) {
    const std::string target = real_path(path);
    struct ::stat st;
    if (target.empty() || ::stat(target.c_str(), &st) != 0) {
      const int failure = errno;
      leave_out(path,
                failure == ELOOP ? "a link that leads round in a circle, not followed"
                                 : "a link to nothing (" + why(failure) + "), not followed",
                true);
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      const std::string holder = real.substr(0, real.rfind('/'));
      std::string what = "a link to a folder outside the copy";
      if (same_or_below(holder, target))
        what = "a link to the folder it lies in or one above it";
      else if (same_or_below(target, root_))
        what = "a link to a folder of the copy";
      leave_out(path, what + ", not followed", true);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      leave_out(path, "a link to no file or folder, not followed", true);
      return false;
    }
    if (target == root_ || !same_or_below(target, root_)) {
      leave_out(path, "a link to a file outside the copy, not followed", true);
      return false;
    }
    if (DirectoryIndex::is_bookkeeping(fs::path(target).filename().string())) {
      leave_out(path, "a link to a bookkeeping file of the PC (.hvdos-...), not followed", true);
      return false;
    }
    e.source = target;
    e.st = st;
    return true;
  }

  std::string root_;
  TransferReport& report_;
};

// Clusters a tree takes on a floppy: files by size, folders by one cluster or more.
uint64_t clusters_of(const Entry& e, uint64_t cluster) {
  if (!e.folder) return (static_cast<uint64_t>(e.st.st_size) + cluster - 1) / cluster;
  uint64_t used = 0;
  for (const Entry& child : e.below) used += clusters_of(child, cluster);
  return used + std::max<uint64_t>(1, ((e.below.size() + 2) * 32 + cluster - 1) / cluster);
}

class Copier {
 public:
  Copier(bool into_drive, bool overwrite, TransferReport& report)
      : into_drive_(into_drive), overwrite_(overwrite), report_(report) {}

  // Copies the top of the walk to `to`; false, with the reason in `error`, when even
  // the top cannot be made.
  bool copy_top(const Entry& top, const fs::path& to, std::string& error) {
    if (!top.folder) {
      copy_file(top, to);
      return true;
    }
    if (std::string why_not = in_the_way(to, true); !why_not.empty()) {
      error = to.string() + ": " + why_not;
      return false;
    }
    if (!make_folder(top, to, error)) {
      error = to.string() + ": " + error;
      return false;
    }
    fill_folder(top, to);
    return true;
  }

 private:
  // Why what stands at `to` stays (and takes nothing), or "" when the copy may go there.
  std::string in_the_way(const fs::path& to, bool folder) const {
    struct ::stat there;
    if (::lstat(to.c_str(), &there) != 0) return {};
    if (S_ISLNK(there.st_mode))
      return folder ? "a link is there, not a folder; left as it is"
                    : "a link is there; left as it is";
    if (folder) return S_ISDIR(there.st_mode) ? "" : "a file is there, not a folder";
    if (S_ISDIR(there.st_mode)) return "there is a folder of that name";
    if (!S_ISREG(there.st_mode)) return "something that is no file is there; left as it is";
    if ((there.st_mode & S_IWUSR) == 0) return "read-only, left as it is";
    if (!into_drive_ && !overwrite_)
      return "a file of that name is there; left as it is (hvdos export --overwrite replaces it)";
    return {};
  }

  // Makes the folder `to` when it is missing; false, with the reason, when it cannot.
  bool make_folder(const Entry& e, const fs::path& to, std::string& error) {
    struct ::stat there;
    if (::lstat(to.c_str(), &there) == 0) return true;  // in_the_way found a folder
    if (::mkdir(to.c_str(), 0777) != 0) {
      error = why(errno);
      return false;
    }
    keep_attributes(e.source, to, false);
    ++report_.folders;
    return true;
  }

  void fill_folder(const Entry& e, const fs::path& to) {
    for (const Entry& child : e.below) {
      const fs::path there = to / child.name;
      if (!child.folder) {
        copy_file(child, there);
        continue;
      }
      std::string error = in_the_way(there, true);
      if (error.empty() && make_folder(child, there, error)) {
        fill_folder(child, there);
      } else {
        report_.skipped.push_back(there.string() + ": " + error);
      }
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, e.st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }

  // Written under a hidden name of its own beside the target and renamed into its
  // place once complete, so a failed copy leaves the old file (or none), never half
  // of one.
  void copy_file(const Entry& e, const fs::path& to) {
    if (std::string why_not = in_the_way(to, false); !why_not.empty()) {
      report_.skipped.push_back(to.string() + ": " + why_not);
      return;
    }
    // The file the walk found, and no other put in its place since.
    int in = ::open(e.source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct ::stat st;
    if (in < 0 || ::fstat(in, &st) != 0) {
      const int failure = errno;
      if (in >= 0) ::close(in);
      report_.skipped.push_back(e.source.string() + ": " + why(failure));
      return;
    }
    if (!S_ISREG(st.st_mode) || st.st_ino != e.st.st_ino || st.st_dev != e.st.st_dev) {
      report_.skipped.push_back(e.source.string() + ": changed while it was copied");
      ::close(in);
      return;
    }
    fs::path temp;
    int out = -1;
    for (unsigned tries = 0; out < 0 && tries < 100; ++tries) {
      temp = to.parent_path() /
             (".hvdos-copy-" + std::to_string(::getpid()) + "-" + std::to_string(++serial_));
      out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
      const int failure = errno;
      ::close(in);
      report_.skipped.push_back(to.string() + ": " + why(failure));
      return;
    }
    int failure = 0;
    uint64_t copied = 0;
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = errno;
      if (n <= 0) break;
      for (ssize_t done = 0; done < n && failure == 0;) {
        ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
          failure = w < 0 ? errno : ENOSPC;
        else
          done += w;
      }
      if (failure) break;
      copied += static_cast<uint64_t>(n);
    }
    ::close(in);
    if (::close(out) != 0 && failure == 0) failure = errno;
    if (failure == 0) {
      keep_attributes(e.source, temp, true);
      struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
      if ((st.st_mode & S_IWUSR) == 0) ::chmod(temp.c_str(), (st.st_mode & 07777) & ~0222);
      if (::rename(temp.c_str(), to.c_str()) != 0) failure = errno;
    }
    if (failure != 0) {
      ::unlink(temp.c_str());
      report_.skipped.push_back(to.string() + ": " + why(failure));
      return;
    }
    ++report_.files;
    report_.bytes += copied;
  }

  // The DOS attributes go along; a file that comes onto a drive without any gets the
  // archive bit, as a file DOS copies does.
  void keep_attributes(const fs::path& from, const fs::path& to, bool file) {
    char bits[32];
    ssize_t n = ::getxattr(from.c_str(), xattr_name, bits, sizeof bits);
    if (n > 0) {
      ::setxattr(to.c_str(), xattr_name, bits, static_cast<size_t>(n), 0);
    } else if (into_drive_ && file) {
      ::setxattr(to.c_str(), xattr_name, "0x20", 4, 0);
    }
  }

  bool into_drive_;
  bool overwrite_;
  TransferReport& report_;
  unsigned serial_ = 0;
};

std::string leaf_name(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (n.filename().empty()) n = n.parent_path();
  if (n.filename() == "." || n.filename().empty()) n = fs::absolute(n).lexically_normal();
  if (n.filename().empty()) n = n.parent_path();
  return n.filename().string();
}

// Whether `to`, made or not, would lie in the folder whose real path is `root`.
bool lies_in(const fs::path& to, const std::string& root) {
  std::error_code ec;
  fs::path p = fs::absolute(to, ec).lexically_normal();
  if (ec) return false;
  std::string below;  // the part of `to` not made yet, below p
  for (;;) {
    if (std::string real = real_path(p); !real.empty())
      return same_or_below(real == "/" && !below.empty() ? below : real + below, root);
    if (!p.has_relative_path()) return false;
    if (!p.filename().empty()) below = "/" + p.filename().string() + below;
    p = p.parent_path();
  }
}

// The walk of `host` and the copy of what it found to `target`.
class Transfer {
 public:
  Transfer(const fs::path& host, bool into_drive) : host_(host), into_drive_(into_drive) {}

  // Walks the source; false with the reason in `error`.
  bool walk(std::string& error) {
    struct ::stat st;
    if (::stat(host_.c_str(), &st) != 0) {
      error = host_.string() + ": " + why(errno);
      return false;
    }
    root_ = real_path(host_);
    if (root_.empty()) {
      error = host_.string() + ": " + why(errno);
      return false;
    }
    top_.source = root_;
    top_.st = st;
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISDIR(st.st_mode)) {
      error = host_.string() + ": no file or folder";
      return false;
    }
    top_.folder = true;
    Walk w(root_, report_);
    if (!w.folder(root_, root_, top_, error)) {
      error = host_.string() + ": " + error;
      return false;
    }
    return true;
  }

  const Entry& top() const { return top_; }
  const TransferReport& report() const { return report_; }

  Result<TransferReport, std::string> copy_to(const fs::path& target, bool overwrite) {
    if (top_.folder && lies_in(target, root_))
      return target.string() + " lies inside " + host_.string() +
             ": a folder cannot be copied into itself";
    Copier copier(into_drive_, overwrite, report_);
    std::string error;
    if (!copier.copy_top(top_, target, error)) return error;
    return report_;
  }

 private:
  fs::path host_;
  bool into_drive_;
  std::string root_;
  Entry top_;
  TransferReport report_;
};

// ---- disk images: no host file to copy onto or from, so the DOS services do it

uint8_t host_dos_bits(const fs::path& from, const struct ::stat& st, bool file) {
  uint8_t bits = 0;
  char text[32] = {};
  ssize_t n = ::getxattr(from.c_str(), xattr_name, text, sizeof text - 1);
  if (n > 0)
    bits = static_cast<uint8_t>(std::strtoul(text, nullptr, 16)) &
           (attr::hidden | attr::system | attr::archive);
  else if (file)
    bits = attr::archive;  // as a file DOS copies gets it
  if (file && (st.st_mode & S_IWUSR) == 0) bits |= attr::read_only;
  return bits;
}

// Onto a drive whose disk is an image, each file whole under its DOS name.
class ImageCopier {
 public:
  explicit ImageCopier(TransferReport& report) : report_(report) {}

  bool copy_top(const Entry& top, const std::string& to, std::string& error) {
    if (!top.folder) {
      copy_file(top, to);
      return true;
    }
    auto there = get_attributes(to);
    if (there && !(*there & attr::directory)) {
      error = to + ": a file is there, not a directory";
      return false;
    }
    if (!there) {
      if (Error e = make_directory(to); e != Error::none) {
        error = to + ": " + error_text(e);
        return false;
      }
      ++report_.folders;
    }
    fill(top, to);
    return true;
  }

  // The DOS name a host name takes in directory `dir`: itself when it is a valid 8.3
  // name, else its first alias not taken there.
  static std::string dos_leaf(const std::string& dir, const std::string& host_name) {
    if (auto own = host_name_to_dos(host_name); own && !device_name(*own)) return *own;
    for (unsigned k = 1; k < 100; ++k) {
      std::string alias = alias_name(host_name, k);
      if (!get_attributes(dir + "\\" + alias)) return alias;
    }
    return alias_name(host_name, 1);
  }

 private:
  void fill(const Entry& e, const std::string& dir) {
    for (const Entry& child : e.below) {
      const std::string to = dir + (dir.back() == '\\' ? "" : "\\") + dos_leaf(dir, child.name);
      if (!child.folder) {
        copy_file(child, to);
        continue;
      }
      auto there = get_attributes(to);
      if (there && !(*there & attr::directory)) {
        report_.skipped.push_back(to + ": a file is there, not a directory");
        continue;
      }
      if (!there) {
        if (Error err = make_directory(to); err != Error::none) {
          report_.skipped.push_back(to + ": " + error_text(err));
          continue;
        }
        ++report_.folders;
        if (uint8_t bits = host_dos_bits(child.source, child.st, false)) set_attributes(to, bits);
      }
      fill(child, to);
    }
  }

  // Written whole under a new name and put in place of an old file in one step, so a
  // failed copy leaves the old file (or none), never half of one.
  void copy_file(const Entry& e, const std::string& to) {
    auto there = get_attributes(to);
    if (there && (*there & attr::directory)) {
      report_.skipped.push_back(to + ": there is a directory of that name");
      return;
    }
    if (there && (*there & attr::read_only)) {
      report_.skipped.push_back(to + ": read-only, left as it is");
      return;
    }
    std::string temp = to;
    if (there) {
      std::string dir = to.substr(0, to.rfind('\\') + 1);
      for (unsigned k = 1;
           k < 1000 && get_attributes(temp = dir + "HVDOS" + std::to_string(k) + ".$$$"); ++k) {
      }
    }
    std::string failure = write_file(e, temp);
    if (failure.empty() && temp != to) {
      if (Error err = replace(temp, to); err != Error::none) failure = error_text(err);
    }
    if (!failure.empty()) {
      remove(temp);
      report_.skipped.push_back(to + ": " + failure);
      return;
    }
    set_attributes(to, host_dos_bits(e.source, e.st, true));
    ++report_.files;
    report_.bytes += static_cast<uint64_t>(e.st.st_size);
  }

  std::string write_file(const Entry& e, const std::string& to) {
    int in = ::open(e.source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return why(errno);
    auto h = create_new(to);
    if (!h) {
      ::close(in);
      return error_text(h.error());
    }
    std::string failure;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = why(errno);
      if (n <= 0) break;
      auto w = write(*h, buffer, static_cast<uint32_t>(n));
      if (!w || *w != static_cast<uint32_t>(n)) {
        failure = "the disk is full";
        break;
      }
    }
    ::close(in);
    const int64_t ns = int64_t{e.st.st_mtim.tv_sec} * 1000000000 + e.st.st_mtim.tv_nsec;
    if (failure.empty()) set_file_time(*h, DateTime::from_utc_ns(ns));
    if (close(*h) != Error::none && failure.empty()) failure = "the disk could not store it";
    return failure;
  }

  TransferReport& report_;
};

// A DOS file or directory of an image drawn out into the host folder `into` under its
// host name (the name DOS shows, in UTF-8), with its time and attributes, so that the
// host copy's own rules then take it from there. Gives the host path made.
// The root takes the name `root_name` (the disk's, as a folder disk's root has).
Result<fs::path, std::string> draw_out(const std::string& dos_path, const fs::path& into,
                                       const std::string& root_name) {
  std::string leaf = dos_path.substr(dos_path.rfind('\\') + 1);
  fs::path to = into / (leaf.empty() ? root_name : cp437_to_utf8(leaf));
  auto bits = get_attributes(dos_path);
  if (!bits) return dos_path + ": " + error_text(bits.error());
  if (*bits & attr::directory) {
    if (::mkdir(to.c_str(), 0777) != 0) return to.string() + ": " + why(errno);
    std::string dir = dos_path.back() == '\\' ? dos_path : dos_path + "\\";
    auto entries = find_all(dir + "*.*", attr::hidden | attr::system | attr::directory);
    if (entries)
      for (const FindEntry& e : *entries) {
        if (e.name == "." || e.name == "..") continue;
        auto below = draw_out(dir + e.name, to, root_name);
        if (!below) return below.error();
      }
  } else {
    auto h = open(dos_path, Access::read);
    if (!h) return dos_path + ": " + error_text(h.error());
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
      close(*h);
      return to.string() + ": " + why(errno);
    }
    char buffer[65536];
    std::string failure;
    for (;;) {
      auto n = read(*h, buffer, sizeof buffer);
      if (!n) failure = dos_path + ": " + error_text(n.error());
      if (!n || *n == 0) break;
      if (::write(out, buffer, *n) != static_cast<ssize_t>(*n)) {
        failure = to.string() + ": " + why(errno);
        break;
      }
    }
    close(*h);
    ::close(out);
    if (!failure.empty()) return failure;
    if (*bits & attr::read_only) ::chmod(to.c_str(), 0444);
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", *bits & (attr::hidden | attr::system | attr::archive));
  ::setxattr(to.c_str(), xattr_name, text, std::strlen(text), 0);
  if (auto st = file_stamp(dos_path)) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(st->modified_ns / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(st->modified_ns % 1000000000);
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
  }
  return to;
}

}  // namespace

namespace {
Result<TransferReport, std::string> export_drawn(const fs::path& source, const fs::path& host,
                                                 bool overwrite);
}  // namespace

Result<TransferReport, std::string> import_from_host(const fs::path& host,
                                                     std::string_view dos_path) {
  Transfer transfer(host, true);
  std::string error;
  if (!transfer.walk(error)) return error;
  const std::string wanted = dos_path.empty() ? std::string("C:\\") : std::string(dos_path);
  auto full = full_path(wanted);
  if (!full) return wanted + ": " + error_text(full.error());
  if (has_wildcards(*full)) return wanted + ": no wildcards here";
  auto place = host_path(*full);
  const bool image = !place && detail::on_image_disk(*full);
  if (!place && !image)
    return *full + ": no file can be made there (a device, or no such directory)";
  auto attributes = get_attributes(*full);
  fs::path target = place.value_or("");
  std::string dos_target = *full;
  // A trailing "\" (not the root's) names a directory: made when it is not there yet.
  const bool names_directory = wanted.size() > 1 &&
                               (wanted.back() == '\\' || wanted.back() == '/') &&
                               !(wanted.size() == 3 && wanted[1] == ':');
  bool make_it = false;
  auto into_directory = [&] {
    target /= leaf_name(host);
    if (image)
      dos_target +=
          (dos_target.back() == '\\' ? "" : "\\") + ImageCopier::dos_leaf(*full, leaf_name(host));
  };
  if (attributes && (*attributes & attr::directory)) {
    into_directory();
  } else if (!attributes && attributes.error() != Error::file_not_found) {
    return *full + ": " + error_text(attributes.error());
  } else if (names_directory && attributes) {
    return *full + ": a file, not a directory (a trailing \\ names a directory)";
  } else if (names_directory) {
    make_it = true;
    into_directory();
  }
  // The drive's own files are data of the drive, never something a copy makes.
  if (const std::string leaf = target.filename().string(); !DirectoryIndex::plain(leaf))
    return host.string() + ": " +
           (DirectoryIndex::is_bookkeeping(leaf)
                ? leaf + " is a name of the PC's own bookkeeping files (.hvdos-...)"
                : std::string("no name to give the copy")) +
           "; name the copy on the drive (hvdos import HOSTPATH C:\\DIR\\NAME.EXT)";
  const int drive = full->front() - 'A';
  if (drive != drive_c) {
    auto free = disk_free(drive);
    if (!free) return *full + ": " + error_text(free.error());
    const uint64_t cluster = uint64_t{free->sectors_per_cluster} * free->bytes_per_sector;
    const uint64_t need = clusters_of(transfer.top(), cluster);
    if (need > free->free_clusters)
      return std::string("not enough room on ") + full->substr(0, 2) + " (" +
             std::to_string(free->free_bytes()) + " bytes free, " + std::to_string(need * cluster) +
             " needed)";
  }
  if (make_it) {
    if (Error e = make_directory(*full); e != Error::none) return *full + ": " + error_text(e);
  }
  if (image) {
    TransferReport report = transfer.report();
    ImageCopier copier(report);
    std::string failure;
    if (!copier.copy_top(transfer.top(), dos_target, failure)) {
      if (make_it) remove_directory(*full);
      return failure;
    }
    return report;
  }
  auto report = transfer.copy_to(target, false);
  if (!report && make_it) remove_directory(*full);  // only while nothing went into it
  return report;
}

Result<TransferReport, std::string> export_to_host(std::string_view dos_path, const fs::path& host,
                                                   bool overwrite) {
  auto full = full_path(dos_path);
  if (!full) return std::string(dos_path) + ": " + error_text(full.error());
  auto attributes = get_attributes(*full);
  if (!attributes) return *full + ": " + error_text(attributes.error());
  auto source = host_path(*full);
  if (!source && detail::on_image_disk(*full)) {
    // Drawn out of the image into a folder of its own first; the host copy goes on
    // from there with the rules of every export.
    std::string pattern = (fs::temp_directory_path() / "hvdos-export-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      return "cannot make a temporary folder: " + why(errno);
    const fs::path scratch = pattern;
    std::string disk = "DISK";
    if (auto in = inserted_disk(full->front() - 'A'); in && in->folder.size() > 4)
      disk = in->folder.substr(0, in->folder.size() - 4);  // DISK2.img: DISK2
    auto drawn = draw_out(*full, scratch, disk);
    Result<TransferReport, std::string> result =
        drawn ? export_drawn(*drawn, host, overwrite)
              : Result<TransferReport, std::string>(drawn.error());
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(scratch, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(scratch, ec);
    return result;
  }
  if (!source) return *full + ": a device, not a file";
  return export_drawn(*source, host, overwrite);
}

namespace {
Result<TransferReport, std::string> export_drawn(const fs::path& source, const fs::path& host,
                                                 bool overwrite) {
  Transfer transfer(source, false);
  std::string error;
  if (!transfer.walk(error)) return error;
  fs::path target = host;
  std::error_code ec;
  if (fs::is_directory(host, ec)) target /= leaf_name(source);
  return transfer.copy_to(target, overwrite);
}
}  // namespace

}  // namespace dos
