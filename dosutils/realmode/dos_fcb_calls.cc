// INT 21h: the file control block calls of DOS 1 (0Fh-17h, 21h-24h, 27h, 28h), which
// older programs still use for their data files: open, close, create, delete, rename
// and search by an FCB, records read and written in sequence or at random, and the
// file size in records. Every one goes to the platform's file services. An open FCB
// names a handle of ours by the number its reserved bytes hold; the FCB is the
// program's memory and is trusted for nothing more, so a forged number reaches only a
// file the program opened itself.
#include <algorithm>
#include <string>
#include <vector>

#include "dosrules/names.h"
#include "platform/dos.h"
#include "realmode/machine.h"

namespace realmode {

namespace {

// The fields of a standard FCB, by offset.
constexpr uint16_t drive_field = 0x00, name_field = 0x01, block_field = 0x0C,
                   record_size_field = 0x0E, size_field = 0x10, date_field = 0x14,
                   time_field = 0x16, reserved_field = 0x18, record_field = 0x20,
                   random_field = 0x21, new_name_field = 0x11;
constexpr uint8_t ok = 0x00, failure = 0xFF;
// Sequential and random records: AL's answers.
constexpr uint8_t end_of_file = 0x01, disk_full = 0x01, segment_wrap = 0x02, partial = 0x03;
// The mark our open leaves in the reserved bytes, then the number of the file.
constexpr uint8_t mark[2] = {'H', 'F'};
constexpr size_t open_limit = 255;

// An FCB at DS:DX: a standard one, or an extended one (FFh, five reserved bytes and
// an attribute byte before it).
struct Fcb {
  uint16_t seg = 0, off = 0;  // the standard part
  bool extended = false;
  uint8_t attributes = 0;  // an extended FCB's search and create attribute

  uint32_t at(uint16_t field) const { return linear(seg, static_cast<uint16_t>(off + field)); }
};

Fcb fcb_at(Machine& m, const Registers& r) {
  Fcb f{r.ds, r.dx, false, 0};
  if (m.memory.byte(r.ds, r.dx) == 0xFF) {
    f.extended = true;
    f.attributes = m.memory.byte(r.ds, static_cast<uint16_t>(r.dx + 6));
    f.off = static_cast<uint16_t>(r.dx + 7);
  }
  return f;
}

// The drive an FCB names (0 = A:).
int drive_of(Machine& m, const Fcb& f) {
  uint8_t d = m.memory.byte(f.at(drive_field));
  return d == 0 ? dos::current_drive() : d - 1;
}

// The eleven blank-filled characters at `field` as a DOS name ("GAME.DAT", "README"),
// or empty when they hold what no DOS name holds: an FCB names a file in its drive's
// current directory, never a path.
std::string name_of(Machine& m, const Fcb& f, uint16_t field) {
  char c11[11];
  for (unsigned i = 0; i < 11; ++i) {
    uint8_t c = m.memory.byte(f.at(static_cast<uint16_t>(field + i)));
    if (c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '.' || c == 0x7F) return "";
    c11[i] = static_cast<char>(c);
  }
  std::string name(c11, 8), ext(c11 + 8, 3);
  name.erase(name.find_last_not_of(' ') + 1);
  ext.erase(ext.find_last_not_of(' ') + 1);
  if (name.empty()) return "";
  return ext.empty() ? name : name + "." + ext;
}

std::string path_of(Machine& m, const Fcb& f, uint16_t field = name_field) {
  std::string name = name_of(m, f, field);
  if (name.empty()) return "";
  int d = drive_of(m, f);
  if (d < 0 || d > 25) return "";
  return std::string(1, static_cast<char>('A' + d)) + ":" + name;
}

// The eleven blank-filled characters of a DOS name.
std::string fields_of(const std::string& name) {
  std::string out(11, ' ');
  auto dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  std::copy_n(base.begin(), std::min<size_t>(base.size(), 8), out.begin());
  std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 3), out.begin() + 8);
  return out;
}

void answer(Registers& r, uint8_t al) {
  r.set_al(al);
}

// A failed call: a drive not ready goes to the program's INT 24h handler when it has
// one (the platform asked the user otherwise); the rest answer FFh.
// Gives true when the handler took the call over: the registers are then its own.
bool fail(Machine& m, Registers& r, dos::Error e, int drive, bool writing) {
  if (e == dos::Error::not_ready && m.handles_critical_errors()) {
    m.critical_error(r, static_cast<uint8_t>(drive), writing);
    return true;
  }
  m.last_error = static_cast<uint16_t>(e);
  answer(r, failure);
  return false;
}

uint16_t record_size(Machine& m, const Fcb& f) {
  uint16_t size = m.memory.word(f.at(record_size_field));
  return size == 0 ? 128 : size;
}

uint32_t random_record(Machine& m, const Fcb& f) {
  uint32_t rr = m.memory.word(f.at(random_field)) |
                uint32_t{m.memory.byte(f.at(static_cast<uint16_t>(random_field + 2)))} << 16;
  // The fourth byte counts only for records smaller than 64 bytes.
  if (record_size(m, f) < 64)
    rr |= uint32_t{m.memory.byte(f.at(static_cast<uint16_t>(random_field + 3)))} << 24;
  return rr;
}

void set_random_record(Machine& m, const Fcb& f, uint32_t rr) {
  m.memory.set_word(f.at(random_field), static_cast<uint16_t>(rr));
  m.memory.set_byte(f.at(static_cast<uint16_t>(random_field + 2)), static_cast<uint8_t>(rr >> 16));
  if (record_size(m, f) < 64)
    m.memory.set_byte(f.at(static_cast<uint16_t>(random_field + 3)),
                      static_cast<uint8_t>(rr >> 24));
}

uint32_t current_record(Machine& m, const Fcb& f) {
  return uint32_t{m.memory.word(f.at(block_field))} * 128 +
         (m.memory.byte(f.at(record_field)) & 0x7F);
}

void set_current_record(Machine& m, const Fcb& f, uint32_t record) {
  m.memory.set_word(f.at(block_field), static_cast<uint16_t>(record / 128));
  m.memory.set_byte(f.at(record_field), static_cast<uint8_t>(record % 128));
}

// The file an open FCB stands for, or nullptr when ours never opened it.
dos::Handle* file_of(Machine& m, const Fcb& f) {
  if (m.memory.byte(f.at(reserved_field)) != mark[0] ||
      m.memory.byte(f.at(static_cast<uint16_t>(reserved_field + 1))) != mark[1])
    return nullptr;
  auto it = m.fcb_files.find(m.memory.word(f.at(static_cast<uint16_t>(reserved_field + 2))));
  return it == m.fcb_files.end() ? nullptr : &it->second;
}

void set_size_field(Machine& m, const Fcb& f, uint32_t size) {
  m.memory.set_word(f.at(size_field), static_cast<uint16_t>(size));
  m.memory.set_word(f.at(static_cast<uint16_t>(size_field + 2)), static_cast<uint16_t>(size >> 16));
}

uint32_t file_size_in(Machine& m, const Fcb& f) {
  return m.memory.word(f.at(size_field)) |
         uint32_t{m.memory.word(f.at(static_cast<uint16_t>(size_field + 2)))} << 16;
}

// An open or create that gave a handle: the FCB is filled in as DOS fills it.
void opened(Machine& m, Registers& r, const Fcb& f, dos::Handle h) {
  if (m.fcb_files.size() >= open_limit) {
    dos::close(h);
    m.last_error = static_cast<uint16_t>(dos::Error::too_many_open_files);
    answer(r, failure);
    return;
  }
  uint16_t id = m.next_fcb_file;
  while (id == 0 || m.fcb_files.count(id)) ++id;
  m.next_fcb_file = static_cast<uint16_t>(id + 1);
  m.fcb_files[id] = h;
  if (m.memory.byte(f.at(drive_field)) == 0)
    m.memory.set_byte(f.at(drive_field), static_cast<uint8_t>(dos::current_drive() + 1));
  m.memory.set_word(f.at(block_field), 0);
  m.memory.set_word(f.at(record_size_field), 128);
  auto size = dos::file_size(h);
  set_size_field(m, f, size ? static_cast<uint32_t>(std::min<uint64_t>(*size, 0xFFFFFFFF)) : 0);
  auto t = dos::get_file_time(h);
  m.memory.set_word(f.at(date_field), t ? t->dos_date() : 0);
  m.memory.set_word(f.at(time_field), t ? t->dos_time() : 0);
  m.memory.set_byte(f.at(reserved_field), mark[0]);
  m.memory.set_byte(f.at(static_cast<uint16_t>(reserved_field + 1)), mark[1]);
  m.memory.set_word(f.at(static_cast<uint16_t>(reserved_field + 2)), id);
  answer(r, ok);
}

void open_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  std::string path = path_of(m, f);
  if (path.empty() || dos::has_wildcards(path)) {
    m.last_error = static_cast<uint16_t>(dos::Error::file_not_found);
    answer(r, failure);
    return;
  }
  // Read and write, as DOS opens an FCB; a read-only file is opened for reading.
  auto h = dos::open(path, dos::Access::read_write);
  if (!h && h.error() == dos::Error::access_denied) h = dos::open(path, dos::Access::read);
  if (!h) {
    fail(m, r, h.error(), drive_of(m, f), false);
    return;
  }
  opened(m, r, f, *h);
}

void create_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  std::string path = path_of(m, f);
  if (path.empty() || dos::has_wildcards(path)) {
    m.last_error = static_cast<uint16_t>(dos::Error::path_not_found);
    answer(r, failure);
    return;
  }
  m.changed_files();
  auto h = dos::create(path, static_cast<uint8_t>(f.extended ? f.attributes & 0x27 : 0));
  if (!h) {
    fail(m, r, h.error(), drive_of(m, f), true);
    return;
  }
  opened(m, r, f, *h);
}

void close_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  dos::Handle* h = file_of(m, f);
  if (!h) {
    m.last_error = static_cast<uint16_t>(dos::Error::invalid_handle);
    answer(r, failure);
    return;
  }
  dos::Error e = dos::close(*h);
  m.fcb_files.erase(m.memory.word(f.at(static_cast<uint16_t>(reserved_field + 2))));
  m.memory.set_byte(f.at(reserved_field), 0);
  if (e != dos::Error::none) {
    fail(m, r, e, drive_of(m, f), true);
    return;
  }
  answer(r, ok);
}

// The files a (wildcard) FCB name matches, directories and volume labels left out.
dos::Result<std::vector<dos::FindEntry>> matches(Machine& m, const Fcb& f) {
  std::string path = path_of(m, f);
  if (path.empty()) return dos::Error::file_not_found;
  auto all = dos::find_all(path, static_cast<uint8_t>(f.extended ? f.attributes & 0x06 : 0));
  if (!all) return all.error();
  std::vector<dos::FindEntry> files;
  for (auto& e : *all)
    if ((e.attributes & (dos::attr::directory | dos::attr::volume_label)) == 0) files.push_back(e);
  if (files.empty()) return dos::Error::file_not_found;
  return files;
}

std::string on_drive(Machine& m, const Fcb& f, const std::string& name) {
  return std::string(1, static_cast<char>('A' + drive_of(m, f))) + ":" + name;
}

void delete_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  auto files = matches(m, f);
  if (!files) {
    fail(m, r, files.error(), drive_of(m, f), true);
    return;
  }
  bool any = false;
  dos::Error last = dos::Error::none;
  for (const auto& e : *files) {
    m.changed_files();
    dos::Error err = dos::remove(on_drive(m, f, e.name));
    if (err == dos::Error::none)
      any = true;
    else
      last = err;
  }
  if (!any) {
    fail(m, r, last, drive_of(m, f), true);
    return;
  }
  answer(r, ok);
}

// INT 21h/17h: the old name at 01h, the new one at 11h; a "?" in the new name keeps
// the old name's character there, so "*.BAK" renames every match.
void rename_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  std::string to_pattern = name_of(m, f, new_name_field);
  auto files = matches(m, f);
  if (!files || to_pattern.empty()) {
    fail(m, r, files ? dos::Error::file_not_found : files.error(), drive_of(m, f), true);
    return;
  }
  std::string pattern = fields_of(to_pattern);
  dos::Error last = dos::Error::none;
  for (const auto& e : *files) {
    std::string from = fields_of(e.name), to = pattern;
    for (unsigned i = 0; i < 11; ++i)
      if (to[i] == '?') to[i] = from[i];
    std::string base = to.substr(0, 8), ext = to.substr(8);
    base.erase(base.find_last_not_of(' ') + 1);
    ext.erase(ext.find_last_not_of(' ') + 1);
    std::string name = ext.empty() ? base : base + "." + ext;
    m.changed_files();
    dos::Error err = dos::rename(on_drive(m, f, e.name), on_drive(m, f, name));
    if (err != dos::Error::none) last = err;
  }
  if (last != dos::Error::none) {
    fail(m, r, last, drive_of(m, f), true);
    return;
  }
  answer(r, ok);
}

// The DTA after a search by FCB: an unopened FCB of the entry found (extended when the
// search was), its drive byte, then the entry as a directory holds it.
void write_found(Machine& m, const Fcb& f, const dos::FindEntry& e) {
  uint32_t at = linear(m.dta_segment, m.dta_offset);
  if (f.extended) {
    m.memory.set_byte(at, 0xFF);
    for (unsigned i = 1; i < 6; ++i) m.memory.set_byte(at + i, 0);
    m.memory.set_byte(at + 6, e.attributes);  // the file's own, as DOSBox answers
    at += 7;
  }
  m.memory.set_byte(at, static_cast<uint8_t>(drive_of(m, f) + 1));
  std::string fields = e.attributes & dos::attr::volume_label ? e.name : fields_of(e.name);
  fields.resize(11, ' ');
  for (unsigned i = 0; i < 11; ++i) m.memory.set_byte(at + 1 + i, static_cast<uint8_t>(fields[i]));
  m.memory.set_byte(at + 12, e.attributes);
  for (unsigned i = 13; i < 23; ++i) m.memory.set_byte(at + i, 0);
  m.memory.set_word(at + 23, e.time.dos_time());
  m.memory.set_word(at + 25, e.time.dos_date());
  m.memory.set_word(at + 27, 0);
  m.memory.set_word(at + 29, static_cast<uint16_t>(e.size));
  m.memory.set_word(at + 31, static_cast<uint16_t>(e.size >> 16));
}

// The number of a search by FCB is kept in the reserved bytes of the FCB searched
// with, which INT 21h/12h is given again.
constexpr uint8_t search_mark[2] = {'H', 'S'};

void find_first_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  std::string path = path_of(m, f);
  if (path.empty()) {
    m.last_error = static_cast<uint16_t>(dos::Error::no_more_files);
    answer(r, failure);
    return;
  }
  dos::FindState state;
  auto e = dos::find_first(path, static_cast<uint8_t>(f.extended ? f.attributes : 0), state);
  if (!e) {
    fail(m, r, e.error(), drive_of(m, f), false);
    return;
  }
  if (m.searches.size() >= 128) m.searches.erase(m.searches.begin());
  uint16_t id = m.next_search++;
  if (m.next_search == 0) m.next_search = 1;
  m.searches[id] = std::move(state);
  m.memory.set_byte(f.at(reserved_field), search_mark[0]);
  m.memory.set_byte(f.at(static_cast<uint16_t>(reserved_field + 1)), search_mark[1]);
  m.memory.set_word(f.at(static_cast<uint16_t>(reserved_field + 2)), id);
  write_found(m, f, *e);
  answer(r, ok);
}

void find_next_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  bool ours = m.memory.byte(f.at(reserved_field)) == search_mark[0] &&
              m.memory.byte(f.at(static_cast<uint16_t>(reserved_field + 1))) == search_mark[1];
  auto it = ours ? m.searches.find(m.memory.word(f.at(static_cast<uint16_t>(reserved_field + 2))))
                 : m.searches.end();
  if (it == m.searches.end()) {
    m.last_error = static_cast<uint16_t>(dos::Error::no_more_files);
    answer(r, failure);
    return;
  }
  auto e = dos::find_next(it->second);
  if (!e) {
    m.searches.erase(it);
    m.last_error = static_cast<uint16_t>(e.error());
    answer(r, failure);
    return;
  }
  write_found(m, f, *e);
  answer(r, ok);
}

// Reads `count` records from `first` into the DTA: AL's answer and the records read
// (a last partial one padded with zeros counts).
struct Transfer {
  uint8_t al = ok;
  uint32_t records = 0;
  bool handed = false;  // the program's critical-error handler took the call over
};

Transfer read_records(Machine& m, Registers& r, const Fcb& f, dos::Handle h, uint32_t first,
                      uint32_t count) {
  const uint32_t size = record_size(m, f);
  Transfer t;
  // The records must fit in the DTA's segment.
  uint32_t room = (0x10000u - m.dta_offset) / size;
  if (room == 0) return {segment_wrap, 0};
  uint8_t wrap = ok;
  if (count > room) count = room, wrap = segment_wrap;
  std::vector<uint8_t> buffer(size_t{size} * count, 0);
  uint32_t got = 0;
  if (dos::seek(h, int64_t{first} * size, dos::Origin::start)) {
    while (got < buffer.size()) {
      auto n = dos::read(h, buffer.data() + got, static_cast<uint32_t>(buffer.size() - got));
      if (!n) {
        t.handed = fail(m, r, n.error(), drive_of(m, f), false);
        t.al = failure;
        return t;
      }
      if (*n == 0) break;
      got += *n;
    }
  }
  t.records = (got + size - 1) / size;
  if (t.records > 0) {
    uint32_t bytes = t.records * size;
    uint32_t at = linear(m.dta_segment, m.dta_offset);
    m.memory.write(at, buffer.data(), bytes);
    m.cpu.forget_code(at, bytes);
  }
  if (got < buffer.size())
    t.al = got % size != 0 ? partial : end_of_file;
  else
    t.al = wrap;
  return t;
}

Transfer write_records(Machine& m, Registers& r, const Fcb& f, dos::Handle h, uint32_t first,
                       uint32_t count) {
  const uint32_t size = record_size(m, f);
  Transfer t;
  uint32_t room = (0x10000u - m.dta_offset) / size;
  if (room == 0) return {segment_wrap, 0};
  uint8_t wrap = ok;
  if (count > room) count = room, wrap = segment_wrap;
  std::vector<uint8_t> buffer(size_t{size} * count);
  m.memory.read(linear(m.dta_segment, m.dta_offset), buffer.data(),
                static_cast<uint32_t>(buffer.size()));
  auto at = dos::seek(h, int64_t{first} * size, dos::Origin::start);
  if (!at) return {failure, 0, fail(m, r, at.error(), drive_of(m, f), true)};
  m.changed_files();
  auto n = dos::write(h, buffer.data(), static_cast<uint32_t>(buffer.size()));
  if (!n) return {failure, 0, fail(m, r, n.error(), drive_of(m, f), true)};
  t.records = *n / size;
  t.al = *n < buffer.size() ? disk_full : wrap;
  uint64_t end = uint64_t{first} * size + *n;
  if (end > file_size_in(m, f)) set_size_field(m, f, static_cast<uint32_t>(end));
  return t;
}

// Sequential, random and random-block reads and writes share one shape: which record
// first, how many, whether the record fields move on.
enum class Records { sequential, random, block };

void transfer(Machine& m, Registers& r, Records kind, bool writing) {
  Fcb f = fcb_at(m, r);
  dos::Handle* h = file_of(m, f);
  if (!h) {
    m.last_error = static_cast<uint16_t>(dos::Error::invalid_handle);
    answer(r, failure);
    return;
  }
  uint32_t first = kind == Records::sequential ? current_record(m, f) : random_record(m, f);
  if (kind == Records::block && writing && r.cx == 0) {
    m.changed_files();
    // No records: the file is cut or lengthened to end at the random record.
    if (!dos::seek(*h, int64_t{first} * record_size(m, f), dos::Origin::start) ||
        !dos::write(*h, "", 0)) {
      m.last_error = static_cast<uint16_t>(dos::Error::access_denied);
      answer(r, disk_full);
      return;
    }
    set_size_field(m, f, first * record_size(m, f));
    answer(r, ok);
    return;
  }
  uint32_t count = kind == Records::block ? r.cx : 1;
  Transfer t =
      writing ? write_records(m, r, f, *h, first, count) : read_records(m, r, f, *h, first, count);
  if (t.handed) return;
  switch (kind) {
    case Records::sequential:
      set_current_record(m, f, first + t.records);
      break;
    case Records::random:
      set_current_record(m, f, first);
      break;
    case Records::block:
      set_random_record(m, f, first + t.records);
      set_current_record(m, f, first + t.records);
      r.cx = static_cast<uint16_t>(t.records);
      break;
  }
  answer(r, t.al);
}

// INT 21h/23h: the file's size in records (the record size the FCB holds), into the
// random record field.
void file_size_fcb(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  std::string path = path_of(m, f);
  if (path.empty() || dos::has_wildcards(path)) {
    m.last_error = static_cast<uint16_t>(dos::Error::file_not_found);
    answer(r, failure);
    return;
  }
  auto all = dos::find_all(path, static_cast<uint8_t>(f.extended ? f.attributes & 0x06 : 0));
  if (!all || all->empty() || (all->front().attributes & dos::attr::directory)) {
    fail(m, r, all ? dos::Error::file_not_found : all.error(), drive_of(m, f), false);
    return;
  }
  uint32_t size = record_size(m, f);
  set_random_record(m, f, static_cast<uint32_t>((uint64_t{all->front().size} + size - 1) / size));
  answer(r, ok);
}

// Every FCB call answers AL itself: the table takes the call as answered.
template <void (*call)(Machine&, Registers&)>
bool answered(Machine& m, Registers& r) {
  call(m, r);
  return true;
}

template <Records kind, bool writing>
bool records(Machine& m, Registers& r) {
  transfer(m, r, kind, writing);
  return true;
}

bool set_random_record_call(Machine& m, Registers& r) {
  Fcb f = fcb_at(m, r);
  set_random_record(m, f, current_record(m, f));
  return true;
}

}  // namespace

const std::vector<Int21Function>& dos_fcb_calls() {
  static const std::vector<Int21Function> calls = {
      {0x0F, "open by FCB", answered<open_fcb>},
      {0x10, "close by FCB", answered<close_fcb>},
      {0x11, "find the first file by FCB", answered<find_first_fcb>},
      {0x12, "find the next file by FCB", answered<find_next_fcb>},
      {0x13, "delete by FCB", answered<delete_fcb>},
      {0x14, "read the next record", records<Records::sequential, false>},
      {0x15, "write the next record", records<Records::sequential, true>},
      {0x16, "create by FCB", answered<create_fcb>},
      {0x17, "rename by FCB", answered<rename_fcb>},
      {0x21, "read a record at random", records<Records::random, false>},
      {0x22, "write a record at random", records<Records::random, true>},
      {0x23, "the file size in records", answered<file_size_fcb>},
      {0x24, "set the random record", set_random_record_call},
      {0x27, "read records at random", records<Records::block, false>},
      {0x28, "write records at random", records<Records::block, true>},
  };
  return calls;
}

}  // namespace realmode
