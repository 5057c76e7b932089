#include "host/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <mutex>
#include <unordered_set>

#include "dosrules/names.h"
#include "platform/dos.h"

namespace dos {

namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::vector<std::string> read_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Replaces a bookkeeping file in one step; no lines remove it.
void write_lines(const std::string& file, const std::vector<std::string>& lines) {
  if (lines.empty()) {
    ::unlink(file.c_str());
    return;
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  // A name of this writer's own: another program may rewrite the same file at once.
  static std::atomic<unsigned> serial{0};
  std::string tmp = file + ".new" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  bool ok = write_all(fd, text);
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), file.c_str()) == 0) return;
  ::unlink(tmp.c_str());
}

// A line of a kept file: "CHILD/.../ALIAS/hostname", every part a plain name.
bool plain_parts(std::string_view line) {
  size_t parts = 0;
  for (size_t at = 0;; ++parts) {
    size_t slash = line.find('/', at);
    if (!DirectoryIndex::plain(
            line.substr(at, slash == std::string_view::npos ? slash : slash - at)))
      return false;
    if (slash == std::string_view::npos) return parts >= 1;
    at = slash + 1;
  }
}

// Which index of the process holds its order file open: only one does, so that a
// walk through thousands of directories keeps no more descriptors than one.
std::mutex kept_order_lock;
const void* kept_order_owner = nullptr;

}  // namespace

DirectoryIndex::KeptOrderFile& DirectoryIndex::KeptOrderFile::operator=(
    KeptOrderFile&& other) noexcept {
  if (this == &other) return *this;
  std::lock_guard<std::mutex> g(kept_order_lock);
  if (fd_ >= 0) ::close(fd_);
  if (kept_order_owner == this) kept_order_owner = nullptr;
  fd_ = -1;
  end_ = -1;
  if (other.fd_ >= 0) {
    fd_ = other.fd_;
    end_ = other.end_;
    other.fd_ = -1;
    other.end_ = -1;
    if (kept_order_owner == &other) kept_order_owner = this;
  }
  return *this;
}

void DirectoryIndex::KeptOrderFile::close() {
  std::lock_guard<std::mutex> g(kept_order_lock);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  end_ = -1;
  if (kept_order_owner == this) kept_order_owner = nullptr;
}

// The file stays open while this index stays current: another program's change in the
// directory (its own line here, or a rewrite of the file) moves the directory's times,
// and the index is then loaded anew, which closes it.
bool DirectoryIndex::KeptOrderFile::append(const std::string& file, const std::string& line) {
  std::lock_guard<std::mutex> g(kept_order_lock);
  struct ::stat st;
  for (int tries = 0;; ++tries) {
    if (fd_ < 0 || kept_order_owner != this) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      if (auto* other = static_cast<KeptOrderFile*>(const_cast<void*>(kept_order_owner))) {
        ::close(other->fd_);
        other->fd_ = -1;
        other->end_ = -1;
      }
      kept_order_owner = nullptr;
      end_ = -1;
      fd_ = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
      if (fd_ < 0) return false;
      kept_order_owner = this;
    }
    if (::fstat(fd_, &st) != 0) return false;
    // Removed or replaced under the descriptor: the file of that name is opened.
    if (st.st_nlink > 0 || tries == 1) break;
    ::close(fd_);
    fd_ = -1;
    kept_order_owner = nullptr;
  }
  // A line cut short (a machine that went down while writing) is ended first; a file
  // just as this process left it was ended by this process.
  std::string text = line + "\n";
  char last = '\n';
  if (st.st_size > 0 && st.st_size != end_ && ::pread(fd_, &last, 1, st.st_size - 1) == 1 &&
      last != '\n')
    text.insert(text.begin(), '\n');
  const bool ok = write_all(fd_, text);
  end_ = ok ? st.st_size + static_cast<off_t>(text.size()) : -1;
  return ok;
}

bool DirectoryIndex::is_bookkeeping(std::string_view host_name) {
  return host_name.rfind(".hvdos-", 0) == 0;
}

bool DirectoryIndex::shown(std::string_view host_name) {
  return host_name != "." && host_name != ".." && !is_bookkeeping(host_name) &&
         host_name.find('\n') == std::string_view::npos;
}

bool DirectoryIndex::plain(std::string_view host_name) {
  static constexpr std::string_view not_in_a_name("/\0\n", 3);
  return !host_name.empty() && host_name.size() <= NAME_MAX && host_name != "." &&
         host_name != ".." && host_name.find_first_of(not_in_a_name) == std::string_view::npos &&
         !is_bookkeeping(host_name);
}

void DirectoryIndex::keep_aliases(const std::string& parent, const std::string& child) {
  if (!plain(child)) return;
  const std::string from = parent + "/" + child;
  std::string add;
  for (const char* own : {alias_file, kept_file})
    for (const auto& line : read_lines(from + "/" + own))
      if (plain_parts(line)) add += child + "/" + line + "\n";
  if (add.empty()) return;
  // Appended: an HV cycle removes thousands of directories into one parent, and the
  // lines go back out one directory at a time whatever their order.
  const std::string file = parent + "/" + kept_file;
  int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // A line cut short (a machine that went down while writing) is ended first.
  struct ::stat st;
  char last = '\n';
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 &&
      last != '\n')
    add.insert(0, "\n");
  write_all(fd, add);
  ::close(fd);
}

void DirectoryIndex::take_back_aliases(const std::string& parent, const std::string& child) {
  if (!plain(child)) return;
  auto kept = read_lines(parent + "/" + kept_file);
  // The lines of the directory's host name; failing those, of a host name that DOS reads
  // alike ("mini" for a MINI made again), which is the same directory to DOS.
  auto key_of = [](const std::string& line) { return line.substr(0, line.find('/')); };
  auto same_to_dos = [](const std::string& a, const std::string& b) {
    auto da = host_name_to_dos(a), db = host_name_to_dos(b);
    return da && db && *da == *db;
  };
  bool exact = false;
  for (const auto& line : kept)
    if (key_of(line) == child) exact = true;
  std::vector<std::string> stay, aliases, below;
  for (auto& line : kept) {
    if (!plain_parts(line)) continue;  // dropped from the file at its next rewrite
    const std::string key = key_of(line);
    if (key.size() == line.size() || !(exact ? key == child : same_to_dos(key, child))) {
      stay.push_back(std::move(line));
      continue;
    }
    std::string rest = line.substr(key.size() + 1);
    (std::count(rest.begin(), rest.end(), '/') == 1 ? aliases : below).push_back(std::move(rest));
  }
  if (aliases.empty() && below.empty()) return;
  const std::string to = parent + "/" + child;
  write_lines(to + "/" + alias_file, aliases);
  write_lines(to + "/" + kept_file, below);
  write_lines(parent + "/" + kept_file, stay);
}

bool DirectoryIndex::load(const std::string& dir, const struct ::stat& st) {
  *this = DirectoryIndex{};  // the kept order file closed too
  dir_ = dir;
  inode_ = st.st_ino;
  mtime_ = st.st_mtim;
  ctime_ = st.st_ctim;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d))
    if (shown(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  const std::unordered_set<std::string> present(names.begin(), names.end());

  for (const auto& line : read_lines(dir + "/" + order_file)) {
    ++order_lines_;
    if (line[0] != '/') {
      if (plain(line)) order_.try_emplace(line, next_order_++);
      continue;
    }
    std::string rest = line.substr(1);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      order_.erase(rest);
      continue;
    }
    std::string from = rest.substr(0, slash), to = rest.substr(slash + 1);
    if (!plain(from) || !plain(to)) continue;
    auto it = order_.find(from);
    uint64_t place = it == order_.end() ? next_order_++ : it->second;
    if (it != order_.end()) order_.erase(it);
    order_.insert_or_assign(to, place);
  }
  for (auto it = order_.begin(); it != order_.end();)
    it = present.count(it->first) ? std::next(it) : order_.erase(it);

  bool changed = false;  // the alias file is to be written again
  for (const auto& line : read_lines(dir + "/" + alias_file)) {
    size_t slash = line.find('/');
    auto alias = utf8_to_cp437(line.substr(0, slash));
    std::string host = slash == std::string::npos ? std::string() : line.substr(slash + 1);
    // A line that is not believed goes at the file's next writing, which is now.
    if (!alias || !plain(host) || dos_name(*alias) != *alias || device_name(*alias) ||
        host_by_alias_.count(*alias) || alias_by_host_.count(host)) {
      changed = true;
      continue;
    }
    alias_by_host_.emplace(host, *alias);
    host_by_alias_.emplace(*alias, host);
  }

  // Names that show as themselves; of several that DOS reads alike, the one spelled as
  // DOS spells it, else the first in byte order.
  std::vector<std::string> need_alias;
  for (const auto& n : names) {
    auto dn = host_name_to_dos(n);
    if (!dn || device_name(*dn)) {
      need_alias.push_back(n);
      continue;
    }
    auto [it, fresh] = host_by_dos_.emplace(*dn, n);
    if (fresh) continue;
    if (n == cp437_to_utf8(*dn)) {
      need_alias.push_back(it->second);
      it->second = n;
    } else {
      need_alias.push_back(n);
    }
  }
  for (const auto& [dn, host] : host_by_dos_) dos_by_host_.emplace(host, dn);

  // A remembered alias gives way to a name that shows as itself, and a host name that
  // now shows as itself needs its alias no more.
  for (auto it = alias_by_host_.begin(); it != alias_by_host_.end();) {
    if (host_by_dos_.count(it->second) || dos_by_host_.count(it->first)) {
      host_by_alias_.erase(it->second);
      it = alias_by_host_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  std::sort(need_alias.begin(), need_alias.end());
  for (const auto& n : need_alias) {
    auto known = alias_by_host_.find(n);
    std::string alias;
    if (known != alias_by_host_.end()) {
      alias = known->second;
    } else {
      for (unsigned k = 1;; ++k) {
        alias = alias_name(n, k);
        if (!host_by_dos_.count(alias) && !host_by_alias_.count(alias)) break;
      }
      alias_by_host_.emplace(n, alias);
      host_by_alias_.emplace(alias, n);
      changed = true;
    }
    host_by_dos_.emplace(alias, n);
    dos_by_host_.emplace(n, alias);
  }
  if (changed) save_aliases();
  return true;
}

bool DirectoryIndex::current(const struct ::stat& st) const {
  return st.st_ino == inode_ && same_time(st.st_mtim, mtime_) && same_time(st.st_ctim, ctime_);
}

void DirectoryIndex::note(const struct ::stat& st) {
  inode_ = st.st_ino;
  mtime_ = st.st_mtim;
  ctime_ = st.st_ctim;
}

const std::string* DirectoryIndex::host_name(const std::string& dos_name) const {
  auto it = host_by_dos_.find(dos_name);
  return it == host_by_dos_.end() ? nullptr : &it->second;
}

std::string DirectoryIndex::new_host_name(const std::string& dos_name) const {
  auto it = host_by_alias_.find(dos_name);
  if (it != host_by_alias_.end() && plain(it->second) && !dos_by_host_.count(it->second))
    return it->second;
  return cp437_to_utf8(dos_name);
}

std::vector<DirectoryIndex::Entry> DirectoryIndex::entries() const {
  std::vector<Entry> out;
  out.reserve(host_by_dos_.size());
  for (const auto& [dn, host] : host_by_dos_) {
    auto place = order_.find(host);
    out.push_back(Entry{dn, host, place == order_.end() ? none_made : place->second});
  }
  return out;
}

void DirectoryIndex::added(const std::string& host_name, const std::string& dos_name) {
  host_by_dos_.insert_or_assign(dos_name, host_name);
  dos_by_host_.insert_or_assign(host_name, dos_name);
  if (order_.try_emplace(host_name, next_order_).second) {
    ++next_order_;
    append_order(host_name);
  }
}

void DirectoryIndex::removed(const std::string& host_name, bool keep_alias) {
  auto it = dos_by_host_.find(host_name);
  if (it != dos_by_host_.end()) {
    // A host name that shows as itself but for its case (readme.txt is README.TXT) is
    // remembered as an alias is, so that the file made again under that DOS name (an
    // unzip after a zip that moved it) gets it back.
    const std::string& dn = it->second;
    if (keep_alias && !alias_by_host_.count(host_name) && !host_by_alias_.count(dn) &&
        host_name != cp437_to_utf8(dn)) {
      alias_by_host_.emplace(host_name, dn);
      host_by_alias_.emplace(dn, host_name);
      append_alias(dn, host_name);
    }
    host_by_dos_.erase(it->second);
    dos_by_host_.erase(it);
  }
  if (order_.erase(host_name)) append_order("/" + host_name);
  if (!keep_alias) forget_alias(host_name);
}

void DirectoryIndex::append_alias(const std::string& alias, const std::string& host_name) {
  // Appended, not rewritten: a zip that moves 20,000 files out of one directory adds a
  // line for each. The first line of a host name or an alias is the one loaded.
  const std::string file = dir_ + "/" + alias_file;
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  write_all(fd, cp437_to_utf8(alias) + "/" + host_name + "\n");
  ::close(fd);
  // A file made moves the directory's times on.
  struct ::stat st;
  if (::stat(dir_.c_str(), &st) == 0) note(st);
}

void DirectoryIndex::renamed(const std::string& from_host, const std::string& to_host,
                             const std::string& to_dos) {
  auto it = dos_by_host_.find(from_host);
  if (it != dos_by_host_.end()) {
    host_by_dos_.erase(it->second);
    dos_by_host_.erase(it);
  }
  host_by_dos_.insert_or_assign(to_dos, to_host);
  dos_by_host_.insert_or_assign(to_host, to_dos);
  auto place = order_.find(from_host);
  if (place == order_.end()) {
    if (order_.try_emplace(to_host, next_order_).second) {
      ++next_order_;
      append_order(to_host);
    }
  } else {
    uint64_t at = place->second;
    order_.erase(place);
    order_.insert_or_assign(to_host, at);
    append_order("/" + from_host + "/" + to_host);
  }
  if (from_host != to_host) forget_alias(from_host);
}

void DirectoryIndex::append_order(const std::string& line) {
  const std::string file = dir_ + "/" + order_file;
  ++order_lines_;
  if (order_lines_ >= 64 && order_lines_ > order_.size() + order_.size() / 4 + 16) {
    std::vector<std::pair<uint64_t, std::string>> live;
    live.reserve(order_.size());
    for (const auto& [host, place] : order_) live.emplace_back(place, host);
    std::sort(live.begin(), live.end());
    std::vector<std::string> lines;
    lines.reserve(live.size());
    for (auto& l : live) lines.push_back(std::move(l.second));
    order_out_.close();
    write_lines(file, lines);
    order_lines_ = lines.size();
    return;
  }
  order_out_.append(file, line);
}

void DirectoryIndex::forget_alias(const std::string& host_name) {
  auto it = alias_by_host_.find(host_name);
  if (it == alias_by_host_.end()) return;
  host_by_alias_.erase(it->second);
  alias_by_host_.erase(it);
  save_aliases();
}

void DirectoryIndex::save_aliases() {
  // Aliases of deleted files are kept for the files' return, unless they crowd out
  // the live ones.
  size_t live = 0;
  for (const auto& a : alias_by_host_) live += dos_by_host_.count(a.first);
  if (alias_by_host_.size() - live > 4 * live + 4096) {
    for (auto it = alias_by_host_.begin(); it != alias_by_host_.end();) {
      if (dos_by_host_.count(it->first)) {
        ++it;
        continue;
      }
      host_by_alias_.erase(it->second);
      it = alias_by_host_.erase(it);
    }
  }
  std::vector<std::string> lines;
  for (const auto& [host, alias] : alias_by_host_)
    lines.push_back(cp437_to_utf8(alias) + "/" + host);
  std::sort(lines.begin(), lines.end());
  write_lines(dir_ + "/" + alias_file, lines);
  // The file's own change moves the directory's times on.
  struct ::stat st;
  if (::stat(dir_.c_str(), &st) == 0) note(st);
}

}  // namespace dos
