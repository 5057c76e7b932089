#include "host_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "directory_index.h"
#include "dos.h"
#include "dos_names.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

constexpr const char* xattr_name = "user.DOSATTRIB";

std::string why(int e) {
  return std::strerror(e);
}

class Copier {
 public:
  explicit Copier(bool into_drive) : into_drive_(into_drive) {}
  TransferReport report;

  // Copies a file or a folder with all below it; false after a failure that stops
  // the copy (one that names the whole target), with the reason in `error`.
  bool copy(const fs::path& from, const fs::path& to, std::string& error) {
    struct ::stat st;
    if (::stat(from.c_str(), &st) != 0) {
      error = from.string() + ": " + why(errno);
      return false;
    }
    if (S_ISDIR(st.st_mode)) return copy_folder(from, to, st, error);
    if (!S_ISREG(st.st_mode)) {
      report.skipped.push_back(from.string() + ": no file or folder");
      return true;
    }
    copy_file(from, to, st);
    return true;
  }

 private:
  bool copy_folder(const fs::path& from, const fs::path& to, const struct ::stat& st,
                   std::string& error) {
    struct ::stat there;
    if (::lstat(to.c_str(), &there) == 0) {
      if (!S_ISDIR(there.st_mode)) {
        error = to.string() + " is a file, not a folder";
        return false;
      }
    } else if (::mkdir(to.c_str(), 0777) != 0) {
      error = to.string() + ": " + why(errno);
      return false;
    } else {
      keep_attributes(from, to, false);
      ++report.folders;
    }
    std::error_code ec;
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(from, ec)) {
      std::string leaf = e.path().filename().string();
      if (DirectoryIndex::is_bookkeeping(leaf)) continue;
      names.push_back(e.path().filename());
    }
    if (ec) {
      error = from.string() + ": " + ec.message();
      return false;
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names)
      if (!copy(from / n, to / n, error)) return false;
    struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
    return true;
  }

  // Written under a hidden name beside the target and renamed into its place once
  // complete, so a failed copy leaves the old file (or none), never half of one.
  void copy_file(const fs::path& from, const fs::path& to, const struct ::stat& st) {
    struct ::stat there;
    if (::lstat(to.c_str(), &there) == 0) {
      if (!S_ISREG(there.st_mode)) {
        report.skipped.push_back(to.string() + ": there is a folder of that name");
        return;
      }
      if ((there.st_mode & S_IWUSR) == 0) {
        report.skipped.push_back(to.string() + ": read-only, left as it is");
        return;
      }
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      report.skipped.push_back(from.string() + ": " + why(errno));
      return;
    }
    const fs::path temp = to.parent_path() / (".hvdos-copy-" + std::to_string(::getpid()));
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
      report.skipped.push_back(to.string() + ": " + why(errno));
      ::close(in);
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
      keep_attributes(from, temp, true);
      struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
      if ((st.st_mode & S_IWUSR) == 0) ::chmod(temp.c_str(), (st.st_mode & 07777) & ~0222);
      if (::rename(temp.c_str(), to.c_str()) != 0) failure = errno;
    }
    if (failure != 0) {
      ::unlink(temp.c_str());
      report.skipped.push_back(to.string() + ": " + why(failure));
      return;
    }
    ++report.files;
    report.bytes += copied;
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
};

// Clusters a tree takes on a floppy: files by size, folders by one cluster or more.
uint64_t clusters_of(const fs::path& p, uint64_t cluster) {
  std::error_code ec;
  if (!fs::is_directory(p, ec)) {
    uint64_t size = fs::is_regular_file(p, ec) ? fs::file_size(p, ec) : 0;
    return (size + cluster - 1) / cluster;
  }
  uint64_t used = 0, entries = 0;
  for (const auto& e : fs::directory_iterator(p, ec)) {
    if (DirectoryIndex::is_bookkeeping(e.path().filename().string())) continue;
    ++entries;
    used += clusters_of(e.path(), cluster);
  }
  return used + std::max<uint64_t>(1, ((entries + 2) * 32 + cluster - 1) / cluster);
}

std::string leaf_name(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (n.filename().empty()) n = n.parent_path();
  if (n.filename() == "." || n.filename().empty()) n = fs::absolute(n).lexically_normal();
  if (n.filename().empty()) n = n.parent_path();
  return n.filename().string();
}

}  // namespace

Result<TransferReport, std::string> import_from_host(const fs::path& host,
                                                     std::string_view dos_path) {
  struct ::stat st;
  if (::stat(host.c_str(), &st) != 0) return host.string() + ": " + why(errno);
  const std::string wanted = dos_path.empty() ? std::string("C:\\") : std::string(dos_path);
  auto full = full_path(wanted);
  if (!full) return wanted + ": " + error_text(full.error());
  if (has_wildcards(*full)) return wanted + ": no wildcards here";
  auto place = host_path(*full);
  if (!place) return *full + ": no file can be made there (a device, or no such directory)";
  auto attributes = get_attributes(*full);
  fs::path target = *place;
  if (attributes && (*attributes & attr::directory)) {
    target /= leaf_name(host);
  } else if (!attributes && attributes.error() != Error::file_not_found) {
    return *full + ": " + error_text(attributes.error());
  }
  const int drive = full->front() - 'A';
  if (drive != drive_c) {
    auto free = disk_free(drive);
    if (!free) return *full + ": " + error_text(free.error());
    const uint64_t cluster = uint64_t{free->sectors_per_cluster} * free->bytes_per_sector;
    const uint64_t need = clusters_of(host, cluster);
    if (need > free->free_clusters)
      return std::string("not enough room on ") + full->substr(0, 2) + " (" +
             std::to_string(free->free_bytes()) + " bytes free, " + std::to_string(need * cluster) +
             " needed)";
  }
  Copier copier(true);
  std::string error;
  if (!copier.copy(host, target, error)) return error;
  return copier.report;
}

Result<TransferReport, std::string> export_to_host(std::string_view dos_path,
                                                   const fs::path& host) {
  auto full = full_path(dos_path);
  if (!full) return std::string(dos_path) + ": " + error_text(full.error());
  auto attributes = get_attributes(*full);
  if (!attributes) return *full + ": " + error_text(attributes.error());
  auto source = host_path(*full);
  if (!source) return *full + ": a device, not a file";
  fs::path target = host;
  std::error_code ec;
  if (fs::is_directory(host, ec)) target /= leaf_name(*source);
  Copier copier(false);
  std::string error;
  if (!copier.copy(*source, target, error)) return error;
  return copier.report;
}

}  // namespace dos
