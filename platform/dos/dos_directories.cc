// The current directory of each drive, and directories made, removed and named in full.

#include <algorithm>
#include <string>

#include "dos/dos_path.h"
#include "dos/drive.h"
#include "dos/file_services.h"
#include "dosrules/names.h"
#include "host/session.h"
#include "platform/dos.h"

namespace dos {

using namespace file_services;

std::string current_directory(int drive) {
  if (!drive_exists(drive)) return "\\";
  return current_dir_of(drive);
}

Error change_directory(std::string_view path) {
  auto t = target(path);
  if (!t) return t.error();
  auto e = t->drive->stat(t->path.components);
  if (!e || !(e->attributes & attr::directory)) return Error::path_not_found;
  std::string dir = join_directory(t->path.components);
  if (!directory_fits(dir)) return Error::path_not_found;
  auto& s = state();
  std::copy(dir.begin(), dir.end(), s.current_dir[t->path.drive]);
  s.current_dir[t->path.drive][dir.size()] = 0;
  return Error::none;
}

Error make_directory(std::string_view path) {
  auto t = target(path);
  if (!t) return t.error();
  if (t->path.components.empty() || device_name(t->path.components.back()))
    return Error::access_denied;
  // No directory that could hold no file, nor be made current.
  if (!directory_fits(join_directory(t->path.components))) return Error::path_not_found;
  return t->drive->make_directory(t->path.components);
}

Error remove_directory(std::string_view path) {
  auto t = target(path);
  if (!t) return t.error();
  if (join_directory(t->path.components) == current_dir_of(t->path.drive) &&
      !t->path.components.empty())
    return Error::current_directory;
  return t->drive->remove_directory(t->path.components);
}

Result<std::string> full_path(std::string_view path) {
  auto p = resolve_path(path, current_drive(), current_dir_of, true, max_drives);
  if (!p) return p.error();
  return p->text();
}

}  // namespace dos
