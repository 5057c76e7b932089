#include "ziplib/adoption.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <set>

#include "dosrules/names.h"
#include "platform/dos.h"
#include "ziplib/deflater.h"
#include "ziplib/dos_file.h"
#include "ziplib/entry_name.h"
#include "ziplib/zip_reader.h"

namespace ziplib {

namespace {

bool is_directory_entry(const EntryInfo& e) {
  return (e.attributes & dos::attr::directory) != 0 ||
         (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\'));
}

// A name HV refuses as an application of its own, or DOS takes for a device.
bool reserved(const std::string& name) {
  return name == "DOS" || name == "HV" || dos::device_name(name).has_value();
}

// NAME~N, cut so that it stays eight characters.
std::string numbered(const std::string& name, int n) {
  std::string tail = "~" + std::to_string(n);
  return name.substr(0, 8 - tail.size()) + tail;
}

std::string base_of(const std::string& dos_name) {
  return dos_name.substr(0, dos_name.find('.'));
}

std::string extension_of(const std::string& dos_name) {
  auto dot = dos_name.find('.');
  return dot == std::string::npos ? "" : dos_name.substr(dot + 1);
}

// The DOS names given in each directory of the new tree, so that two names of the
// zipfile that make the same DOS name ("Long Name 1.txt", "Long Name 2.txt") both
// come through: the second as LONGNA~1.TXT, as an alias would be made.
class Names {
 public:
  // The DOS name for the component `part` of the zipfile's path `original` in the DOS
  // directory `dir`: the same each time the same path is asked for there.
  std::string give(const std::string& dir, const std::string& original, const std::string& part) {
    auto key = std::make_pair(dir, dos::dos_upper(original));
    if (auto it = given_.find(key); it != given_.end()) return it->second;
    const std::string plain = dos::dos_component(part);
    std::string name = plain;
    std::set<std::string>& used = used_[dir];
    for (int n = 1; used.count(name) && n < 100000; ++n) {
      std::string ext = extension_of(plain);
      name = numbered(base_of(plain), n) + (ext.empty() ? "" : "." + ext);
    }
    used.insert(name);
    given_[key] = name;
    return name;
  }

 private:
  std::map<std::pair<std::string, std::string>, std::string> given_;
  std::map<std::string, std::set<std::string>> used_;
};

}  // namespace

std::string application_name(const std::string& candidate) {
  std::string name;
  for (char c : candidate) {
    unsigned char u = static_cast<unsigned char>(c);
    c = static_cast<char>(dos::dos_upper(u));
    if (u < 0x21 || u == 0x7F || std::strchr("\"*+,./:;<=>?[\\]|", c)) continue;
    name.push_back(c);
    if (name.size() == 8) break;
  }
  return name;
}

namespace {

using Parts = std::vector<std::optional<std::vector<std::string>>>;

// Every entry's place (its path's parts), or nullopt, and why, in `plan.left_out`.
Parts parts_of(const std::vector<SourceEntry>& source, AdoptionPlan& plan) {
  Parts parts(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    std::string reason;
    parts[i] = entry_components(source[i].info.name, reason);
    if (!parts[i]) plan.left_out.push_back(source[i].info.name + ": " + reason);
  }
  return parts;
}

// The one folder at the top that holds everything, which is then the application's
// directory; nullopt when there is none.
std::optional<std::string> one_top_folder(const std::vector<SourceEntry>& source,
                                          const Parts& parts) {
  std::optional<std::string> top;
  for (size_t i = 0; i < source.size(); ++i) {
    if (!parts[i]) continue;
    const auto& p = *parts[i];
    const bool folder_itself = p.size() == 1 && is_directory_entry(source[i].info);
    if (p.size() < 2 && !folder_itself) return std::nullopt;
    if (!top)
      top = p[0];
    else if (dos::dos_upper(*top) != dos::dos_upper(p[0]))
      return std::nullopt;
  }
  return top;
}

// The application's name, the next free NAME~N when it is taken. False when none is.
bool choose_name(const std::optional<std::string>& top, const std::string& file_name,
                 const std::function<bool(const std::string&)>& taken, AdoptionPlan& plan,
                 std::string& why) {
  std::string wanted = top ? application_name(*top) : "";
  if (wanted.empty()) wanted = application_name(file_name);
  if (wanted.empty()) wanted = "APP";
  plan.name = wanted;
  for (int n = 1; reserved(plan.name) || taken(plan.name); ++n) {
    if (n > 9999) {
      why = "no free name for " + wanted + " in C:\\ and C:\\HV";
      return false;
    }
    plan.name = numbered(wanted, n);
  }
  if (plan.name != wanted) plan.wanted = wanted;
  return true;
}

// Each entry's stored name under NAME/, as PKUNZIP would make it, or why it is left
// out; the programs at the top. True when NAME.BAT or NAME.TGT is there already.
bool place_entries(const std::vector<SourceEntry>& source, const Parts& parts, bool one_top,
                   const std::function<bool(const std::string&)>& fits, AdoptionPlan& plan) {
  Names names;
  std::set<std::string> stored;
  bool declared = false;
  for (size_t i = 0; i < source.size(); ++i) {
    if (!parts[i]) continue;
    const SourceEntry& s = source[i];
    std::vector<std::string> p = *parts[i];
    if (one_top) p.erase(p.begin());
    const bool directory = is_directory_entry(s.info);
    if (p.empty()) continue;  // the top folder's own entry: NAME\ itself
    if (!directory && s.encrypted) {
      plan.left_out.push_back(s.info.name + ": encrypted");
      continue;
    }
    if (!directory && !s.readable) {
      plan.left_out.push_back(s.info.name + ": compression method " +
                              std::to_string(s.info.method) + " is not one PKUNZIP reads");
      continue;
    }
    // The DOS path, each directory named once however many entries go through it.
    std::string dir = "\\" + plan.name, original;
    std::string name = plan.name;
    for (size_t k = 0; k + 1 < p.size(); ++k) {
      original += "/" + p[k];
      std::string d = names.give(dir, original, p[k]);
      dir += "\\" + d;
      name += "/" + d;
    }
    std::string last = names.give(dir, original + "/" + p.back(), p.back());
    if (directory) {
      dir += "\\" + last;
      name += "/" + last + "/";
    } else {
      name += "/" + last;
    }
    if (!fits(dir)) {
      plan.left_out.push_back(s.info.name + ": its directory " + dir.substr(1) +
                              " is deeper than DOS reaches");
      continue;
    }
    if (!stored.insert(dos::dos_upper(name)).second) {
      plan.left_out.push_back(s.info.name + ": stored twice");
      continue;
    }
    plan.entries.push_back({i, name});
    if (directory) continue;
    ++plan.files;
    plan.bytes += s.info.size;
    if (p.size() != 1) continue;
    const std::string ext = extension_of(last);
    if (base_of(last) == plan.name && (ext == "TGT" || ext == "BAT")) declared = true;
    if (ext == "COM" || ext == "EXE" || ext == "BAT") plan.programs.push_back(last);
  }
  return declared;
}

// The command word from the programs at the top: none needed when one bears NAME (or
// NAME.BAT or NAME.TGT is there), the one program declared in NAME.BAT, NONE in
// NAME.TGT when there is no program, to be chosen when there are several.
void choose_command_word(bool declared, AdoptionPlan& plan) {
  bool bears_name = declared;
  for (const std::string& program : plan.programs)
    if (base_of(program) == plan.name) bears_name = true;
  if (bears_name) {
    plan.word = CommandWord::bears_name;
  } else if (plan.programs.size() == 1) {
    plan.word = CommandWord::declared;
    plan.target_file = plan.name + ".BAT";
    plan.target_text = "@echo off\r\n" + base_of(plan.programs.front()) + "\r\n";
  } else if (plan.programs.empty()) {
    plan.word = CommandWord::none;
    plan.target_file = plan.name + ".TGT";
    plan.target_text = "NONE\r\n";
  } else {
    plan.word = CommandWord::several;
  }
  if (!plan.target_file.empty()) {  // a file of the new zipfile like the others
    ++plan.files;
    plan.bytes += plan.target_text.size();
  }
}

}  // namespace

std::optional<AdoptionPlan> plan_adoption(const std::vector<SourceEntry>& source,
                                          const std::string& file_name,
                                          const std::function<bool(const std::string&)>& taken,
                                          const std::function<bool(const std::string&)>& fits,
                                          std::string& why) {
  AdoptionPlan plan;
  const Parts parts = parts_of(source, plan);
  const std::optional<std::string> top = one_top_folder(source, parts);
  if (!choose_name(top, file_name, taken, plan, why)) return std::nullopt;
  const bool declared = place_entries(source, parts, top.has_value(), fits, plan);
  if (plan.files == 0) {
    why = "it holds no file that PKUNZIP could make";
    return std::nullopt;
  }
  choose_command_word(declared, plan);
  return plan;
}

namespace {

bool exists(const std::string& path) {
  return dos::get_attributes(path).ok();
}

// C:\NAME (a directory or a file) or C:\HV\NAME.ZIP: the name is not free, unless
// that zipfile is the one being adopted (`source`, a full path): it is made over.
bool taken(const std::string& name, const std::string& source) {
  const std::string zipfile = "C:\\HV\\" + name + ".ZIP";
  return exists("C:\\" + name) ||
         (exists(zipfile) && dos::full_path(zipfile).value_or("") != source);
}

EntryInfo target_entry(const AdoptionPlan& plan) {
  EntryInfo t;
  t.name = plan.name + "/" + plan.target_file;
  dos::Date d = dos::date();
  dos::TimeOfDay tod = dos::time_of_day();
  dos::DateTime when;
  when.year = d.year;
  when.month = d.month;
  when.day = d.day;
  when.hour = tod.hour;
  when.minute = tod.minute;
  when.second = static_cast<uint8_t>(tod.second & ~1);
  t.dos_date = when.dos_date();
  t.dos_time = when.dos_time();
  t.attributes = dos::attr::archive;
  t.method = method_stored;
  t.size = t.compressed_size = plan.target_text.size();
  t.crc = crc32_of(0, plan.target_text.data(), plan.target_text.size());
  return t;
}

// What PKUNZIP would find reading an entry, found as its stored data goes by into the
// new zipfile: the data decompressed (deflated data through zlib, stored data as it
// is) into a CRC-32 and a count, nothing kept. The other methods are read once more
// through the reader's own decoders, as PKUNZIP reads them.
class DataCheck {
 public:
  DataCheck() : scratch_(64 * 1024) {}
  ~DataCheck() {
    if (inflating_) inflateEnd(&z_);
  }
  DataCheck(const DataCheck&) = delete;
  DataCheck& operator=(const DataCheck&) = delete;

  // Whether the entry's data is checked as it goes by (else after, by check_after()
  // below, through take_decoded()).
  static bool as_it_goes(const EntryInfo& e) {
    return e.method == method_stored || e.method == method_deflated;
  }

  void begin(const EntryInfo& e) {
    entry_ = &e;
    crc_ = crc32(0, nullptr, 0);
    produced_ = 0;
    ended_ = false;
    fault_.clear();
    if (e.method != method_deflated) return;
    const int started = inflating_ ? inflateReset(&z_) : inflateInit2(&z_, -MAX_WBITS);
    inflating_ = inflating_ || started == Z_OK;
    if (started != Z_OK) fault_ = "it cannot be decompressed here (zlib cannot start)";
  }

  // A piece of the entry's data as its decoder gives it (an entry checked after).
  void take_decoded(const void* data, size_t count) { count_out(data, count); }
  uint64_t produced() const { return produced_; }
  static constexpr const char* crc_fault = "its data does not match its CRC";

  // A piece of the entry's stored data.
  void take(const void* data, size_t count) {
    if (!fault_.empty() || ended_) return;  // bytes after the deflate stream's end are no data
    if (entry_->method == method_stored) {
      count_out(data, count);
      return;
    }
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z_.avail_in = static_cast<uInt>(count);
    while (z_.avail_in > 0 && fault_.empty()) {
      z_.next_out = scratch_.data();
      z_.avail_out = static_cast<uInt>(scratch_.size());
      const int r = inflate(&z_, Z_NO_FLUSH);
      count_out(scratch_.data(), scratch_.size() - z_.avail_out);
      if (r == Z_STREAM_END) {
        ended_ = true;
        return;
      }
      if (r != Z_OK && r != Z_BUF_ERROR)
        fault_ = std::string("its data does not decompress (zlib: ") +
                 (z_.msg ? z_.msg : "data error") + ")";
      else if (r == Z_BUF_ERROR)
        break;
    }
  }

  // "" when the data was sound, else what is wrong with it.
  std::string fault() const {
    if (!fault_.empty()) return fault_;
    // A stream without its last block that still gave all of the data (an empty file
    // of no compressed bytes at all) is read by PKUNZIP, so it is no fault here.
    if (entry_->method == method_deflated && !ended_ &&
        (produced_ != entry_->size || crc_ != entry_->crc))
      return "its compressed data ends before its last block";
    if (produced_ != entry_->size) return size_fault(produced_);
    if (crc_ != entry_->crc) return crc_fault;
    return "";
  }

 private:
  void count_out(const void* data, size_t count) {
    produced_ += count;
    // Past the size its headers give: no need to decompress the rest.
    if (produced_ > entry_->size) fault_ = size_fault(produced_);
    crc_ = crc32(crc_, static_cast<const Bytef*>(data), static_cast<uInt>(count));
  }
  std::string size_fault(uint64_t produced) const {
    return "its data does not match its size (" +
           std::string(produced > entry_->size ? "at least " : "") + std::to_string(produced) +
           " bytes, not " + std::to_string(entry_->size) + ")";
  }

  std::vector<Bytef> scratch_;
  z_stream z_{};
  bool inflating_ = false;
  const EntryInfo* entry_ = nullptr;
  uLong crc_ = 0;
  uint64_t produced_ = 0;
  bool ended_ = false;
  std::string fault_;
};

// The entry's data read again through the reader's decoders (Shrink, Reduce, Implode,
// Deflate64 and what else libzip reads), as PKUNZIP reads it: "" when it is sound.
std::string check_after(ZipReader& reader, size_t index, DataCheck& check) {
  auto read = reader.read_data(index, [&](const void* data, size_t count) {
    check.take_decoded(data, count);
    return true;
  });
  if (read) return check.fault();
  // The decoder's own CRC check, or data that does not decode.
  const EntryInfo& e = reader.entries()[index];
  if (check.produced() == e.size && check.fault() == DataCheck::crc_fault) return check.fault();
  // "bad compressed data (Implode: ...)" says no more than the line already does.
  std::string why = read.error();
  const std::string bad = "bad compressed data (";
  if (why.rfind(bad, 0) == 0 && why.back() == ')')
    why = why.substr(bad.size(), why.size() - bad.size() - 1);
  return "its data does not decompress (" + why + ")";
}

// An entry's data that PKUNZIP could not read back: the zipfile is refused, named by
// the entry and its fault.
std::string damaged(const EntryInfo& e, const std::string& fault) {
  return e.name + ": " + fault + " (damaged)";
}

// Writes the new zipfile into `path`: its size, or why not. Every entry's data is
// checked as PKUNZIP's extraction checks it: an entry that does not decompress to its
// CRC and size refuses the zipfile, for its copy would fail when HV unzips it.
dos::Result<uint64_t, std::string> write_zipfile(ZipReader& reader, const AdoptionPlan& plan,
                                                 const std::string& path) {
  DosOutput out(path);
  if (out.error() != dos::Error::none)
    return "cannot make " + path + ": " + dos::error_text(out.error());
  const std::string full = "cannot write " + path + ": the disk is full";
  ZipWriter writer(out);
  std::vector<EntryInfo> order;
  DataCheck check;
  for (const AdoptedEntry& a : plan.entries) {
    const EntryInfo& source = reader.entries()[a.index];
    EntryInfo e = source;
    e.name = a.name;
    // The name is a DOS name now, and the sizes stand in the local header. The data
    // goes over as it is stored: nothing is compressed again.
    e.flags &= static_cast<uint16_t>(~(flag_utf8 | flag_data_descriptor));
    if (!writer.begin_entry(e)) return full;
    bool written = true;
    const bool directory = is_directory_entry(source);
    const bool as_it_goes = DataCheck::as_it_goes(source);
    check.begin(source);
    auto copied = reader.read_raw(a.index, [&](const void* data, size_t count) {
      if (as_it_goes) check.take(data, count);
      written = writer.write_data(data, count);
      return written;
    });
    if (!written) return full;
    if (!copied) {
      // Stored data whose CRC libzip found wrong is named as any other entry's.
      const std::string fault = as_it_goes && !directory ? check.fault() : "";
      return fault.empty() ? source.name + ": " + copied.error() : damaged(source, fault);
    }
    if (!directory) {
      std::string fault = as_it_goes ? check.fault() : check_after(reader, a.index, check);
      if (!fault.empty()) return damaged(source, fault);
    }
    if (!writer.finish_entry(e)) return full;
    order.push_back(e);
  }
  if (!plan.target_file.empty()) {
    EntryInfo t = target_entry(plan);
    if (!writer.add(t, plan.target_text.data(), plan.target_text.size())) return full;
    order.push_back(t);
  }
  if (!writer.finish(order)) return full;
  const uint64_t size = writer.position();
  if (!out.close()) return full;
  return size;
}

std::string word_of(const std::string& program) {
  return program.substr(0, program.find('.'));
}

}  // namespace

dos::Result<Adoption, std::string> adopt_zipfile(const std::string& source,
                                                 const std::string& file_name) {
  DosInput in(source);
  if (in.error() != dos::Error::none)
    return "cannot open " + source + ": " + dos::error_text(in.error());
  auto reader = ZipReader::open(in);
  if (!reader) return reader.error();
  std::vector<SourceEntry> entries;
  for (size_t i = 0; i < reader->entries().size(); ++i)
    entries.push_back({reader->entries()[i], reader->encrypted(i), reader->method_supported(i)});
  std::string why;
  const std::string full_source = dos::full_path(source).value_or(source);
  auto plan = plan_adoption(
      entries, file_name, [&](const std::string& name) { return taken(name, full_source); },
      [](const std::string& dir) { return dos::directory_fits("C:" + dir); }, why);
  if (!plan) return why;
  Adoption adoption;
  adoption.zipfile = "C:\\HV\\" + plan->name + ".ZIP";
  const std::string temporary = "C:\\HV\\" + plan->name + ".$$$";
  if (exists(temporary)) return temporary + " is there already";
  auto size = write_zipfile(*reader, *plan, temporary);
  if (size) {
    // Made over in place (ADOPT C:\HV\KEEN.ZIP): the old zipfile stays until the new
    // one is whole.
    const bool in_place = dos::full_path(adoption.zipfile).value_or("") == full_source;
    dos::Error e = in_place ? dos::replace(temporary, adoption.zipfile)
                            : dos::rename(temporary, adoption.zipfile);
    if (e != dos::Error::none) size = "cannot name " + adoption.zipfile + ": " + dos::error_text(e);
  }
  if (!size) {
    dos::remove(temporary);
    return size.error();
  }
  adoption.zip_size = *size;
  adoption.plan = std::move(*plan);
  return adoption;
}

std::string renamed_line(const AdoptionPlan& plan) {
  const std::string& w = plan.wanted;
  if (w.empty()) return "";
  std::string why;
  if (dos::device_name(w))
    why = w + " is the name of a DOS device";
  else if (reserved(w))
    why = w + " is kept for C:\\" + w;
  else
    why = w + " is taken (C:\\" + w + " or C:\\HV\\" + w + ".ZIP)";
  return why + ": the application is " + plan.name;
}

std::vector<std::string> command_word_lines(const AdoptionPlan& plan) {
  const std::string& name = plan.name;
  switch (plan.word) {
    case CommandWord::bears_name:
      return {"Command word: none needed, " + name + " has a program or target file of its name"};
    case CommandWord::declared: {
      std::string word = word_of(plan.programs.front());
      return {"Command word: " + word + ", declared in " + name + "\\" + plan.target_file +
              " as HV " + name + " = " + word + " does"};
    }
    case CommandWord::none:
      return {"Command word: NONE, no program at its top (" + name + "\\" + plan.target_file + ")"};
    case CommandWord::several: {
      std::string list;
      for (const std::string& p : plan.programs) list += (list.empty() ? "" : ", ") + p;
      std::string word = word_of(plan.programs.front());
      return {"Command word: needs one; its top holds several programs: " + list,
              "To declare one, unzip it (HV " + name + ", 3 UNZIP), then type HV " + name + " = " +
                  word + " (or another of them) and zip it again (HV " + name + ", 1 ZIP)"};
    }
  }
  return {};
}

}  // namespace ziplib
