#include "hvdos/library_command.h"

#include <cstdio>

#include "dosrules/names.h"
#include "host/host_collection.h"
#include "host/machine.h"
#include "hvdos/columns.h"
#include "platform/dos.h"
#include "ziplib/dos_file.h"
#include "ziplib/entry_name.h"
#include "ziplib/zip_reader.h"

namespace {

struct Application {
  std::string name;
  uint64_t zip_size = 0;
  size_t files = 0;
  std::string word;  // the word, "NONE", "(its own)", "needs a word", or "?" (unreadable)
  bool unzipped = false;
  std::vector<std::string> disks;  // "A: disk 1 (zipfile)", "B: disk 2 (splitfiles 3, 4)"
};

// The second line of NAME.BAT: the word it runs.
std::string word_of_batch(const std::string& text) {
  size_t first = text.find('\n');
  if (first == std::string::npos) return "";
  std::string second = text.substr(first + 1);
  second = second.substr(0, second.find_first_of("\r\n"));
  return second;
}

void read_zipfile(Application& app) {
  ziplib::DosInput in("C:\\HV\\" + app.name + ".ZIP");
  auto reader = ziplib::ZipReader::open(in, false);
  if (!reader) {
    app.word = "? (" + reader.error() + ")";
    return;
  }
  const std::string top = app.name + "/";
  bool own = false, none = false;
  std::string batch;
  for (size_t i = 0; i < reader->entries().size(); ++i) {
    const ziplib::EntryInfo& e = reader->entries()[i];
    if (e.attributes & dos::attr::directory || (!e.name.empty() && e.name.back() == '/')) continue;
    ++app.files;
    const std::string name = dos::dos_upper(e.name);
    if (name == top + app.name + ".TGT") none = true;
    if (name == top + app.name + ".COM" || name == top + app.name + ".EXE") own = true;
    if (name == top + app.name + ".BAT") {
      std::string text;
      reader->read_data(i, [&](const void* data, size_t count) {
        text.append(static_cast<const char*>(data), count);
        return text.size() < 4096;
      });
      batch = word_of_batch(text);
      if (batch.empty()) batch = "(its own)";
    }
  }
  // As HV's run finds it: NAME.COM or NAME.EXE first, then NAME.BAT; NAME.TGT says none.
  app.word = none ? "NONE" : own ? "(its own)" : !batch.empty() ? batch : "needs a word";
}

void find_on_disks(Application& app) {
  for (int drive : {dos::drive_a, dos::drive_b}) {
    auto set = dos::disk_set(drive);
    if (!set) continue;
    for (size_t i = 0; i < set->disks.size(); ++i) {
      std::string zip, splits;
      for (const std::string& file : dos::disk_root_names(drive, set->disks[i])) {
        if (file == app.name + ".ZIP") zip = "zipfile";
        if (file.rfind(app.name + ".", 0) == 0) {
          std::string ext = file.substr(app.name.size() + 1);
          if (!ext.empty() && ext.find_first_not_of("0123456789") == std::string::npos)
            splits += (splits.empty() ? "" : ", ") + ext;
        }
      }
      if (zip.empty() && splits.empty()) continue;
      std::string what = zip;
      if (!splits.empty()) what += (what.empty() ? "" : ", ") + std::string("splitfiles ") + splits;
      app.disks.push_back(std::string(1, dos::drive_letter(drive)) + ": disk " +
                          std::to_string(i + 1) + " (" + what + ")");
    }
  }
}

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", u);
      out += hex;
    } else if (u >= 0x80) {
      out += dos::cp437_to_utf8(std::string(1, c));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int library_command(const std::vector<std::string>& args) {
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") {
      json = true;
    } else {
      std::fputs("usage: hvdos library [--json]\n", stderr);
      return 2;
    }
  }
  std::vector<Application> apps;
  auto found = dos::find_all("C:\\HV\\*.ZIP", 0);
  if (found) {
    for (const dos::FindEntry& e : *found) {
      Application app;
      app.name = e.name.substr(0, e.name.find('.'));
      app.zip_size = e.size;
      read_zipfile(app);
      app.unzipped =
          dos::is_directory("C:\\" + app.name) && dos::get_attributes("C:\\" + app.name).ok();
      find_on_disks(app);
      apps.push_back(std::move(app));
    }
  }
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < apps.size(); ++i) {
      const Application& a = apps[i];
      std::printf(
          "%s\n  {\"name\": %s, \"zipfile\": %s, \"zip_size\": %llu, \"files\": %zu, "
          "\"command_word\": %s, \"unzipped\": %s, \"disks\": [",
          i ? "," : "", json_text(a.name).c_str(), json_text("C:\\HV\\" + a.name + ".ZIP").c_str(),
          static_cast<unsigned long long>(a.zip_size), a.files, json_text(a.word).c_str(),
          a.unzipped ? "true" : "false");
      for (size_t k = 0; k < a.disks.size(); ++k)
        std::printf("%s%s", k ? ", " : "", json_text(a.disks[k]).c_str());
      std::printf("]}");
    }
    std::printf("%s]\n", apps.empty() ? "" : "\n");
    return 0;
  }
  if (apps.empty()) {
    std::printf("C:\\HV holds no application yet (hvdos import FILE.ZIP adopts one)\n");
    return 0;
  }
  auto print_row = [](const std::string& name, const std::string& size, const std::string& files,
                      const std::string& word, const std::string& unzipped,
                      const std::string& disks) {
    const std::string line = hvdos::pad(name, 8) + " " + hvdos::right(size, 10) + " " +
                             hvdos::right(files, 6) + "  " + hvdos::pad(word, 14) + " " +
                             hvdos::pad(unzipped, 8) + " " + disks;
    std::printf("%s\n", hvdos::row(line).c_str());
  };
  print_row("NAME", "ZIP BYTES", "FILES", "COMMAND WORD", "UNZIPPED", "ON DISKS");
  for (const Application& a : apps) {
    std::string disks;
    for (const std::string& d : a.disks) disks += (disks.empty() ? "" : "; ") + d;
    print_row(dos::cp437_to_utf8(a.name), std::to_string(a.zip_size), std::to_string(a.files),
              dos::cp437_to_utf8(a.word), a.unzipped ? "yes" : "no", disks);
  }
  return 0;
}
