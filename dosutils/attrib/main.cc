// C:\DOS\ATTRIB.EXE of our PC: lists or changes the read-only, archive, hidden and
// system attributes. Exit code 0, 1 when no file matched, 2 on an error.
#include <string>
#include <vector>

#include "attrib/attrib_arguments.h"
#include "command/name_rules.h"
#include "dosrules/names.h"
#include "dosrules/paths.h"
#include "platform/dos.h"

namespace {

constexpr uint8_t changeable =
    dos::attr::read_only | dos::attr::archive | dos::attr::hidden | dos::attr::system;

void out(std::string_view text) {
  dos::write_stdout(text);
}

struct Totals {
  bool found = false;
  bool failed = false;
};

bool is_directory(const std::string& path) {
  auto a = dos::get_attributes(path);
  return a.ok() && (*a & dos::attr::directory);
}

void apply(const attrib::AttribArguments& args, const std::string& dir, const std::string& pattern,
           Totals& totals) {
  // A name without wildcards may be a directory (ATTRIB +H DIR); a wildcard takes files.
  bool named = !shell::has_wildcard(pattern);
  uint8_t search = dos::attr::hidden | dos::attr::system | (named ? dos::attr::directory : 0);
  dos::FindState state;
  auto e = dos::find_first(dir + pattern, search, state);
  if (e.error() == dos::Error::invalid_drive) {
    out("Invalid drive specification\r\n");
    totals.failed = true;
    return;
  }
  if (e.error() == dos::Error::path_not_found) {
    out("Path not found - " + dir + pattern + "\r\n");
    totals.failed = true;
    return;
  }
  for (; e.ok(); e = dos::find_next(state)) {
    bool directory = e->attributes & dos::attr::directory;
    if ((directory && !named) || e->name == "." || e->name == "..") continue;
    totals.found = true;
    std::string path = dir + e->name;
    auto full = dos::full_path(path);
    std::string shown = full.ok() ? *full : dos::dos_upper(path);
    if (args.set == 0 && args.clear == 0) {
      out(attrib::attribute_columns(e->attributes) + "    " + shown + "\r\n");
      continue;
    }
    uint8_t now = static_cast<uint8_t>(((e->attributes & changeable) & ~args.clear) | args.set);
    dos::Error r = dos::set_attributes(path, now);
    if (r != dos::Error::none) {
      out(std::string(dos::error_text(r)) + " - " + shown + "\r\n");
      totals.failed = true;
    }
  }
  if (!args.subdirectories) return;
  dos::FindState dirs;
  for (auto d = dos::find_first(dir + "*.*",
                                dos::attr::directory | dos::attr::hidden | dos::attr::system, dirs);
       d.ok(); d = dos::find_next(dirs)) {
    if (!(d->attributes & dos::attr::directory) || d->name == "." || d->name == "..") continue;
    if (d->host_link) {
      // What it shows lies elsewhere, or is this very tree again and again.
      out(dir + d->name + "\\ not followed: a host link to a directory\r\n");
      continue;
    }
    apply(args, dir + d->name + "\\", pattern, totals);
  }
}

}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  auto args = attrib::parse_attrib_arguments(dos::command_tail());
  if (args.error) {
    out(*args.error + "\r\n");
    dos::exit(2);
  }
  if (args.names.empty()) args.names.push_back("*.*");
  Totals all;
  for (const auto& name : args.names) {
    std::string pattern = dos::file_part(name);
    std::string dir = dos::directory_part(name);
    if (pattern.empty()) pattern = "*.*";
    // "ATTRIB DIR /S" goes through the files of DIR.
    if (args.subdirectories && !shell::has_wildcard(name) && is_directory(name)) {
      dir = name + "\\";
      pattern = "*.*";
    }
    Totals totals;
    apply(args, dir, pattern, totals);
    if (!totals.found && !totals.failed) out("File not found - " + name + "\r\n");
    all.found |= totals.found;
    all.failed |= totals.failed;
  }
  dos::exit(all.failed ? 2 : all.found ? 0 : 1);
}
