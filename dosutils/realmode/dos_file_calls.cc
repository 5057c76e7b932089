// INT 21h: drives, directories, handles, attributes, search, rename, file times,
// unique and new files. Every one is the platform's DOS service of the same name; the
// program's pointers are read and written only inside its megabyte.
#include <cstdio>
#include <string>
#include <vector>

#include "dosrules/paths.h"
#include "platform/dos.h"
#include "realmode/machine.h"

namespace realmode {

namespace {

// The drive a path names (0 = A:), or the current one.
uint8_t drive_of(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') {
    // Clearing bit 5 folds a small letter to its capital: 'c' (63h) becomes 'C' (43h) and gives 2.
    // A character that is still no letter falls through to the current drive.
    char d = static_cast<char>(path[0] & ~0x20);
    if (d >= 'A' && d <= 'Z') return static_cast<uint8_t>(d - 'A');
  }
  return static_cast<uint8_t>(dos::current_drive());
}

// A failure of a call. A drive not ready goes to the program's INT 24h handler when it
// has one (the platform asked the user otherwise). Gives true in every case.
bool failed(Machine& m, Registers& r, dos::Error e, uint8_t drive, bool writing) {
  // Just this one error can reach the program's handler. The outcome is then left to
  // critical_error, and m.fail is not called on top of it.
  if (e == dos::Error::not_ready && m.handles_critical_errors()) {
    m.critical_error(r, drive, writing);
    return true;
  }
  m.fail(r, e);
  return true;
}

// The common end of calls that hand back nothing but success or an error. A caller that alters the
// disk passes writing as true: that tells the machine that files changed, once the call has
// worked, and tells an INT 24h handler that the failure was in a write.
bool done(Machine& m, Registers& r, dos::Error e, uint8_t drive, bool writing = false) {
  if (e != dos::Error::none) return failed(m, r, e, drive, writing);
  if (writing) m.changed_files();
  m.succeed(r);
  return true;
}

// The common end of each open and create. The platform's handle is entered in the program's handle
// table and the program gets the table's number in AX, not the platform's own handle. If the
// platform call failed, nothing is entered.
bool opened(Machine& m, Registers& r, const std::string& path, dos::Result<dos::Handle> h,
            bool writing) {
  if (!h) return failed(m, r, h.error(), drive_of(path), writing);
  OpenHandle o;
  o.platform = *h;
  // The console is recognised by the handle itself, other devices by the last part of the path.
  // The kind matters later: a write reports changed files, and input status looks for the end, for
  // the file kind alone.
  o.kind = dos::is_console(*h)                      ? HandleKind::console
           : dos::device_name(dos::file_part(path)) ? HandleKind::device
                                                    : HandleKind::file;
  o.drive = drive_of(path);
  auto n = m.handles.add(o);
  if (!n) return failed(m, r, n.error(), o.drive, writing);
  if (writing && o.kind == HandleKind::file) m.changed_files();
  r.ax = *n;
  m.succeed(r);
  return true;
}

// The low three bits hold the access and the mask drops the sharing bits above them: 42h gives 2,
// read and write. Values 3 to 7 are taken as read and write too.
dos::Access access_of(uint8_t mode) {
  switch (mode & 7) {
    case 0:
      return dos::Access::read;
    case 1:
      return dos::Access::write;
    default:
      return dos::Access::read_write;
  }
}

// Fills the DTA as a DOS search does. The bytes below 15h are DOS's own, so the search keeps its
// state there: the attributes asked for, the mark 'H' 'V' and the search number, which find_next
// reads back. From 15h on is what programs read, so those offsets must not move.
void write_find_entry(Machine& m, const dos::FindEntry& e, uint16_t id, uint8_t attributes) {
  uint16_t s = m.dta_segment, o = m.dta_offset;
  // Offsets wrap inside the segment: with the DTA at offset FFF0h the name, at 1Eh, lands at
  // 000Eh.
  auto at = [&](unsigned k) { return static_cast<uint16_t>(o + k); };
  m.memory.set_byte(s, at(0), static_cast<uint8_t>(dos::current_drive() + 1));
  m.memory.set_byte(s, at(0x0C), attributes);
  m.memory.set_byte(s, at(0x0D), 'H');
  m.memory.set_byte(s, at(0x0E), 'V');
  m.memory.set_word(s, at(0x0F), id);
  m.memory.set_byte(s, at(0x15), e.attributes);
  m.memory.set_word(s, at(0x16), e.time.dos_time());
  m.memory.set_word(s, at(0x18), e.time.dos_date());
  // The size goes out as two words, low word first.
  m.memory.set_word(s, at(0x1A), static_cast<uint16_t>(e.size));
  m.memory.set_word(s, at(0x1C), static_cast<uint16_t>(e.size >> 16));
  // Eight characters, a dot and three more make 12, and the field has 13 bytes. The loop fills the
  // rest with zeros, which ends the name and wipes what a longer one left behind.
  std::string name = e.name.substr(0, 12);
  for (unsigned i = 0; i < 13; ++i)
    m.memory.set_byte(s, at(0x1E + i), i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// A subdirectory of DOS begins with the entries "." and "..": a search that asks for
// directories finds them first, when its name is all wildcards or names them.
std::vector<dos::FindEntry> dot_entries(const std::string& pattern, uint8_t attributes) {
  std::vector<dos::FindEntry> dots;
  if ((attributes & dos::attr::directory) == 0) return dots;
  const std::string folder = dos::directory_part(pattern);
  const std::string name = dos::file_part(pattern);
  // With "." added, a pattern without a folder resolves to the current directory.
  auto full = dos::full_path(folder + ".");
  if (!full || full->size() <= 3) return dots;  // "C:\": the root has none
  // This search looks up the folder itself, for two reasons: to see that it is there and is a
  // directory, and to get the time that both dot entries will carry.
  dos::FindState own;
  auto self = dos::find_first(*full, dos::attr::directory, own);
  if (!self || (self->attributes & dos::attr::directory) == 0) return dots;
  bool all_wild = !name.empty() && name.find_first_not_of("*?.") == std::string::npos;
  for (const char* dot : {".", ".."}) {
    if (!all_wild && name != dot) continue;
    dos::FindEntry e;
    e.name = dot;
    e.attributes = dos::attr::directory;
    e.time = self->time;
    dots.push_back(e);
  }
  return dots;
}

// Starts a search and files its state under a number in m.searches. Without dot entries the state
// is the platform's, read on step by step. With them the whole listing is gathered at once, so
// that the dots come first and find_next can go on through the same state.
bool find_first(Machine& m, Registers& r) {
  auto pattern_arg = m.path_argument(r.ds, r.dx);
  if (!pattern_arg) return m.refuse_path(r);
  std::string pattern = *pattern_arg;
  dos::FindState state;
  auto e = dos::find_first(pattern, static_cast<uint8_t>(r.cx), state);
  std::vector<dos::FindEntry> dots;
  // An otherwise empty directory still has its dot entries, so finding nothing is no failure yet.
  // Other errors go to the program as they are.
  if (e || e.error() == dos::Error::no_more_files || e.error() == dos::Error::file_not_found)
    dots = dot_entries(pattern, static_cast<uint8_t>(r.cx));
  if (!dots.empty()) {
    if (e) {
      dots.push_back(*e);
      while (auto more = dos::find_next(state)) dots.push_back(*more);
    }
    // Entry 0 is answered by this very call, so the next one to give is 1. Setting e also turns a
    // search that found nothing but the dots into a success.
    state.entries = std::move(dots);
    state.next = 1;
    e = state.entries.front();
  }
  if (!e) return failed(m, r, e.error(), drive_of(pattern), false);
  // The search goes on from the DTA: its number is kept there.
  if (m.searches.size() >= 128) m.searches.erase(m.searches.begin());
  // When the counter wraps to 0 it is moved on to 1, so a wrap does not hand out number 0.
  uint16_t id = m.next_search++;
  if (m.next_search == 0) m.next_search = 1;
  // The table holds at most 128 searches, as one is dropped before this is added. A program that
  // goes on with a dropped search is told that there are no more files.
  m.searches[id] = std::move(state);
  write_find_entry(m, *e, id, static_cast<uint8_t>(r.cx));
  r.ax = 0;
  m.succeed(r);
  return true;
}

// The search is found through the current DTA and not through a register, so a program can run
// several searches by turns if it gives each its own DTA and sets that before the call.
bool find_next(Machine& m, Registers& r) {
  uint16_t s = m.dta_segment, o = m.dta_offset;
  // Without the mark the DTA was not filled by find_first, and the word at 0Fh is not looked up as
  // a search number.
  bool ours = m.memory.byte(s, static_cast<uint16_t>(o + 0x0D)) == 'H' &&
              m.memory.byte(s, static_cast<uint16_t>(o + 0x0E)) == 'V';
  uint16_t id = m.memory.word(s, static_cast<uint16_t>(o + 0x0F));
  auto it = ours ? m.searches.find(id) : m.searches.end();
  if (it == m.searches.end()) {
    m.fail(r, dos::Error::no_more_files);
    return true;
  }
  auto e = dos::find_next(it->second);
  if (!e) {
    // A search that has ended is dropped. Asking again with the same DTA then fails at the lookup
    // above with no_more_files.
    m.searches.erase(it);
    m.fail(r, e.error());
    return true;
  }
  // The entry is rewritten whole, so the attributes asked for are read back from the DTA and put
  // there again.
  write_find_entry(m, *e, id, m.memory.byte(s, static_cast<uint16_t>(o + 0x0C)));
  r.ax = 0;
  m.succeed(r);
  return true;
}

bool read_handle(Machine& m, Registers& r) {
  auto h = m.handles.get(r.bx);
  if (!h) {
    m.fail(r, dos::Error::invalid_handle);
    return true;
  }
  if (dos::is_console(h->platform)) {
    std::string text;
    // If console_read gives false there is no text to deliver: memory is left alone and neither AX
    // nor the flags are set here.
    if (!console_read(m, r, r.cx, text)) return true;
    m.memory.write(linear(r.ds, r.dx), text.data(), static_cast<uint32_t>(text.size()));
    r.ax = static_cast<uint16_t>(text.size());
    m.succeed(r);
    return true;
  }
  // The platform reads into a buffer of our own and the bytes are then copied to DS:DX. Just the
  // count really read is copied, so after a short read the rest of the program's buffer keeps its
  // contents.
  std::vector<uint8_t> buffer(r.cx);
  auto n = dos::read(h->platform, buffer.data(), r.cx);
  if (!n) return failed(m, r, n.error(), h->drive, false);
  m.memory.write(linear(r.ds, r.dx), buffer.data(), *n);
  // A program may read code this way, an overlay for example. What the CPU holds of the old code
  // in that range must go, or it could run instructions that are no longer there.
  m.cpu.forget_code(linear(r.ds, r.dx), *n);
  r.ax = static_cast<uint16_t>(*n);
  m.succeed(r);
  return true;
}

bool write_handle(Machine& m, Registers& r) {
  // A pointer to the table's entry is needed here, as the entry is marked as written further down.
  OpenHandle* h = m.handles.find(r.bx);
  if (!h) {
    m.fail(r, dos::Error::invalid_handle);
    return true;
  }
  std::vector<uint8_t> buffer(r.cx);
  m.memory.read(linear(r.ds, r.dx), buffer.data(), r.cx);
  // Reported before the write, so it holds even when the write then fails. A count of 0 is passed
  // on like any other, since in DOS it sets the file's length to the pointer.
  if (h->kind == HandleKind::file) m.changed_files();
  auto n = dos::write(h->platform, buffer.data(), r.cx);
  if (!n) return failed(m, r, n.error(), h->drive, true);
  h->written = true;
  r.ax = static_cast<uint16_t>(*n);
  m.succeed(r);
  return true;
}

// AL chooses the service. Services 00h, 01h, 06h and 07h take a handle in BX; 08h and 09h take a
// drive in BL.
bool ioctl(Machine& m, Registers& r) {
  switch (r.al()) {
    case 0x00: {
      if (!m.handles.get(r.bx)) {
        m.fail(r, dos::Error::invalid_handle);
        return true;
      }
      r.dx = m.handles.device_information(r.bx);
      r.ax = r.dx;
      m.succeed(r);
      return true;
    }
    case 0x01:  // set device information (raw or cooked): nothing changes here
      if (!m.handles.get(r.bx))
        m.fail(r, dos::Error::invalid_handle);
      else
        m.succeed(r);
      return true;
    case 0x06:    // input status: ready unless a file is at its end
    case 0x07: {  // output status: always ready
      auto h = m.handles.get(r.bx);
      if (!h) {
        m.fail(r, dos::Error::invalid_handle);
        return true;
      }
      uint8_t ready = 0xFF;
      if (r.al() == 0x06 && h->kind == HandleKind::file) {
        // Moving by 0 from the current place just asks where the pointer is. In a file of 100
        // bytes, position 99 is ready and 100 is not. If either question fails, the answer stays
        // ready.
        auto at = dos::seek(h->platform, 0, dos::Origin::current);
        auto size = dos::file_size(h->platform);
        if (at && size && *at >= *size) ready = 0;
      }
      r.set_al(ready);
      m.succeed(r);
      return true;
    }
    case 0x08:    // removable? A: and B: are
    case 0x09: {  // remote? none is
      // BL counts from 1 with 0 for the current drive, while the platform counts from 0: BL = 3
      // becomes 2, C:.
      int drive = r.bl() == 0 ? dos::current_drive() : r.bl() - 1;
      if (!dos::drive_exists(drive)) {
        m.fail(r, dos::Error::invalid_drive);
        return true;
      }
      // In AX, 1 means a fixed disk and 0 a removable one. Service 09h answers in DX instead,
      // where a clear bit 12 means a local drive.
      if (r.al() == 0x08)
        r.ax = drive == dos::drive_c ? 1 : 0;
      else
        r.dx = 0;
      m.succeed(r);
      return true;
    }
    case 0x0E:  // the logical drive map: one letter per drive
      r.set_al(0);
      m.succeed(r);
      return true;
    case 0x0B:  // the sharing retry count: nothing shares here
      m.succeed(r);
      return true;
    default:  // generic IOCTL and the rest: as a device that has none of it
      m.fail(r, dos::Error::invalid_function);
      return true;
  }
}

// INT 21h/5Ah: a new file with a name of our making in the directory DS:DX (which
// ends in a backslash); the name is appended there.
bool unique_file(Machine& m, Registers& r) {
  auto dir_arg = m.path_argument(r.ds, r.dx);
  if (!dir_arg) return m.refuse_path(r);
  std::string dir = *dir_arg;
  // "C:\TMP" becomes "C:\TMP\". "C:" and an empty path stay as they are, since a backslash would
  // turn them into the root.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
  // Kept from call to call, so two calls within the same hundredth of a second still start from
  // different names.
  static unsigned counter = 0;
  auto now = dos::time_of_day();
  // Hundredths of a second since midnight: 01:02:03.04 gives 372304, which with the counter at 0
  // makes the name 0005AE50. Each further attempt adds 7919.
  unsigned seed = static_cast<unsigned>(now.hour * 360000 + now.minute * 6000 + now.second * 100 +
                                        now.hundredths);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", (seed + counter++ * 7919u) & 0xFFFFFFFFu);
    std::string path = dir + name;
    // The mask 27h lets read-only, hidden, system and archive through and drops the volume label
    // and directory bits, which a plain file cannot have. The other creating calls use it too.
    auto h = dos::create_new(path, static_cast<uint8_t>(r.cx & 0x27));
    // A name already taken is the one error worth another try. Since create_new itself refuses an
    // existing file, no separate check is needed. After 1000 taken names the call gives up with
    // cannot_make.
    if (!h && h.error() == dos::Error::file_exists) continue;
    if (!h) return failed(m, r, h.error(), drive_of(path), true);
    // The full path goes back over the program's own string, so its buffer needs room for the name
    // and the closing zero after the directory.
    m.memory.set_asciiz(r.ds, r.dx, dir + name);
    return opened(m, r, path, h, true);
  }
  m.fail(r, dos::Error::cannot_make);
  return true;
}

// INT 21h/6Ch: open, create or replace by the action in DX.
bool extended_open(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.si);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  // The low half of DL says what to do with an existing file (1 open, 2 replace), the high half
  // what to do with a missing one (1 create). DL = 12h replaces or creates.
  uint8_t if_there = r.dl() & 0x0F, if_not = (r.dl() >> 4) & 0x0F;
  auto exists = dos::get_attributes(path);
  if (exists) {
    if (*exists & dos::attr::directory) {
      m.fail(r, dos::Error::access_denied);
      return true;
    }
    if (if_there == 1) {
      bool ok = opened(m, r, path, dos::open(path, access_of(r.bl())), false);
      // CX tells the program what happened: 1 opened, 2 created, 3 replaced. The carry flag is
      // tested because opened also finishes the calls that failed, and CX must then stay as it
      // was.
      if (!r.has(flag::carry)) r.cx = 1;
      return ok;
    }
    if (if_there == 2) {
      opened(m, r, path, dos::create(path, static_cast<uint8_t>(r.cx & 0x27)), true);
      if (!r.has(flag::carry)) r.cx = 3;
      return true;
    }
    m.fail(r, dos::Error::file_exists);
    return true;
  }
  // Creation goes on just when the file alone is missing and DL allows it. A missing directory,
  // say, is reported as it is, and so is file_not_found when the high half of DL is not 1.
  if (exists.error() != dos::Error::file_not_found || if_not != 1)
    return failed(m, r, exists.error(), drive_of(path), false);
  // If a file of that name has appeared since the check, create_new fails and does not empty it.
  opened(m, r, path, dos::create_new(path, static_cast<uint8_t>(r.cx & 0x27)), true);
  if (!r.has(flag::carry)) r.cx = 2;
  return true;
}

}  // namespace

namespace {

// disk reset: what was written reaches the disk
bool disk_reset(Machine&, Registers&) {
  dos::disk_reset();
  return true;
}

bool select_drive(Machine&, Registers& r) {
  // This function has no way to report an error; a program learns with 19h whether the drive
  // changed.
  dos::set_current_drive(r.dl());
  r.set_al(3);  // A:, B: and C:
  return true;
}

bool current_drive(Machine&, Registers& r) {
  // Counted from 0 for A:, unlike the calls that take a drive in DL, where 0 is the current one
  // and 1 is A:.
  r.set_al(static_cast<uint8_t>(dos::current_drive()));
  return true;
}

bool set_dta(Machine& m, Registers& r) {
  m.dta_segment = r.ds;
  m.dta_offset = r.dx;
  return true;
}

bool get_dta(Machine& m, Registers& r) {
  r.es = m.dta_segment;
  r.bx = m.dta_offset;
  return true;
}

// An older kind of call: the error is FFFFh in AX, and the carry flag is not used outside the
// critical error path.
bool free_space(Machine& m, Registers& r) {
  int drive = r.dl() == 0 ? dos::current_drive() : r.dl() - 1;
  auto f = dos::disk_free(drive);
  if (!f) {
    if (f.error() == dos::Error::not_ready && m.handles_critical_errors()) {
      m.critical_error(r, static_cast<uint8_t>(drive), false);
      return true;
    }
    r.ax = 0xFFFF;
    return true;
  }
  // Counts that do not fit a register are held at the largest value: 70000 clusters are given as
  // 65535, where a plain cast would give 4464.
  auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); };
  r.ax = f->sectors_per_cluster;
  r.bx = clamp(f->free_clusters);
  r.cx = f->bytes_per_sector;
  r.dx = clamp(f->total_clusters);
  return true;
}

bool directory_call(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.dx);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  dos::Error e = r.ah() == 0x39   ? dos::make_directory(path)
                 : r.ah() == 0x3A ? dos::remove_directory(path)
                                  : dos::change_directory(path);
  // Changing the current directory (3Bh) alters nothing on the disk, so it alone does not count as
  // writing.
  return done(m, r, e, drive_of(path), r.ah() != 0x3B);
}

bool create_file(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.dx);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  return opened(m, r, path, dos::create(path, static_cast<uint8_t>(r.cx & 0x27)), true);
}

bool open_file(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.dx);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  // Opening changes no file, even for writing; write_handle reports the change when data is
  // written.
  return opened(m, r, path, dos::open(path, access_of(r.al())), false);
}

bool close_handle(Machine& m, Registers& r) {
  // The 2 is C:, the drive that an INT 24h handler would be told of. Just the handle's number is
  // at hand here, not a path.
  return done(m, r, m.handles.close(r.bx), 2);
}

bool read_file(Machine& m, Registers& r) {
  return read_handle(m, r);
}

bool write_file(Machine& m, Registers& r) {
  return write_handle(m, r);
}

bool delete_file(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.dx);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  return done(m, r, dos::remove(path), drive_of(path), true);
}

bool seek_file(Machine& m, Registers& r) {
  auto h = m.handles.get(r.bx);
  if (!h || r.al() > 2) {
    // A bad handle is reported ahead of a bad origin when both are wrong.
    m.fail(r, h ? dos::Error::invalid_function : dos::Error::invalid_handle);
    return true;
  }
  // CX:DX is signed when counted from the current place or the end: FFFFh:FFF6h moves back by 10.
  // From the start the same bits are unsigned, 4294967286, so the next line takes them again
  // without the sign.
  int64_t offset = static_cast<int32_t>(uint32_t{r.cx} << 16 | r.dx);
  if (r.al() == 0) offset = static_cast<int64_t>(uint32_t{r.cx} << 16 | r.dx);
  auto at = dos::seek(h->platform, offset,
                      r.al() == 0   ? dos::Origin::start
                      : r.al() == 1 ? dos::Origin::current
                                    : dos::Origin::end);
  if (!at) {
    m.fail(r, at.error());
    return true;
  }
  // The new position is split over two registers: 12345h gives AX = 2345h and DX = 0001h.
  r.ax = static_cast<uint16_t>(*at);
  r.dx = static_cast<uint16_t>(*at >> 16);
  m.succeed(r);
  return true;
}

bool file_attributes(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.dx);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  if (r.al() == 0) {
    auto a = dos::get_attributes(path);
    if (!a) return failed(m, r, a.error(), drive_of(path), false);
    r.cx = *a;
    r.ax = *a;
    m.succeed(r);
    return true;
  }
  if (r.al() == 1)
    return done(m, r, dos::set_attributes(path, static_cast<uint8_t>(r.cx & 0x27)), drive_of(path),
                true);
  m.fail(r, dos::Error::invalid_function);
  return true;
}

bool ioctl_call(Machine& m, Registers& r) {
  return ioctl(m, r);
}

bool duplicate_handle(Machine& m, Registers& r) {
  auto n = m.handles.duplicate(r.bx);
  if (!n) {
    m.fail(r, n.error());
    return true;
  }
  r.ax = *n;
  m.succeed(r);
  return true;
}

bool force_duplicate(Machine& m, Registers& r) {
  // BX is the handle to copy and CX the number that is to become the copy. The drive is C: as in
  // close_handle.
  return done(m, r, m.handles.force_duplicate(r.bx, r.cx), 2);
}

bool current_directory(Machine& m, Registers& r) {
  int drive = r.dl() == 0 ? dos::current_drive() : r.dl() - 1;
  if (!dos::drive_exists(drive)) {
    m.fail(r, dos::Error::invalid_drive);
    return true;
  }
  std::string dir = dos::current_directory(drive);
  // DOS gives the directory without its leading backslash: "\GAMES" becomes "GAMES", and the root
  // becomes an empty string.
  m.memory.set_asciiz(r.ds, r.si, dir.size() > 1 ? dir.substr(1) : std::string());
  r.ax = 0x0100;
  m.succeed(r);
  return true;
}

bool find_first_file(Machine& m, Registers& r) {
  return find_first(m, r);
}

bool find_next_file(Machine& m, Registers& r) {
  return find_next(m, r);
}

bool rename_file(Machine& m, Registers& r) {
  auto from_arg = m.path_argument(r.ds, r.dx), to_arg = m.path_argument(r.es, r.di);
  if (!from_arg || !to_arg) return m.refuse_path(r);
  const std::string &from = *from_arg, &to = *to_arg;
  // A drive that is not ready is reported by the old name's drive.
  return done(m, r, dos::rename(from, to), drive_of(from), true);
}

bool file_time(Machine& m, Registers& r) {
  auto h = m.handles.get(r.bx);
  if (!h) {
    m.fail(r, dos::Error::invalid_handle);
    return true;
  }
  if (r.al() == 0) {
    auto t = dos::get_file_time(h->platform);
    if (!t) {
      m.fail(r, t.error());
      return true;
    }
    r.cx = t->dos_time();
    r.dx = t->dos_date();
    m.succeed(r);
    return true;
  }
  // CX holds the time and DX the date, but from_dos takes the date first; swapping the two would
  // still compile.
  if (r.al() == 1)
    return done(m, r, dos::set_file_time(h->platform, dos::DateTime::from_dos(r.dx, r.cx)),
                h->drive, true);
  m.fail(r, dos::Error::invalid_function);
  return true;
}

bool unique_file_call(Machine& m, Registers& r) {
  return unique_file(m, r);
}

bool create_new_file(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.dx);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  // Unlike function 3Ch, this one fails when the file exists and leaves its contents alone.
  return opened(m, r, path, dos::create_new(path, static_cast<uint8_t>(r.cx & 0x27)), true);
}

bool full_path(Machine& m, Registers& r) {
  auto path = m.path_argument(r.ds, r.si);
  if (!path) return m.refuse_path(r);
  auto full = dos::full_path(*path);
  if (!full) {
    m.fail(r, full.error());
    return true;
  }
  // 127 characters and the closing zero fill the 128 bytes that a program provides at ES:DI.
  m.memory.set_asciiz(r.es, r.di, full->substr(0, 127));
  m.succeed(r);
  return true;
}

bool set_handle_count(Machine& m, Registers& r) {
  m.handles.set_size(r.bx);
  m.succeed(r);
  return true;
}

// commit
bool commit_file(Machine& m, Registers& r) {
  if (auto h = m.handles.get(r.bx); !h)
    m.fail(r, dos::Error::invalid_handle);
  else if (dos::Error e = dos::commit(h->platform); e != dos::Error::none)
    m.fail(r, e);
  else
    m.succeed(r);
  return true;
}

bool extended_open_call(Machine& m, Registers& r) {
  return extended_open(m, r);
}

bool allocation_information(Machine& m, Registers& r) {
  // Function 1Bh is for the current drive and ignores DL; 1Ch takes the drive from DL, with 0 for
  // the current one.
  int drive = r.ah() == 0x1B || r.dl() == 0 ? dos::current_drive() : r.dl() - 1;
  auto f = dos::disk_free(drive);
  if (!f) {
    r.set_al(0xFF);
    return true;
  }
  r.set_al(static_cast<uint8_t>(f->sectors_per_cluster));
  r.cx = f->bytes_per_sector;
  r.dx = static_cast<uint16_t>(f->total_clusters > 0xFFFF ? 0xFFFF : f->total_clusters);
  // The program gets a pointer to the media byte, not the byte, so it must lie in the machine's
  // memory. Each call writes the same place, so an earlier answer is overwritten when the drive is
  // of the other kind.
  m.memory.set_byte(dos_data_segment, 0xA0, drive == dos::drive_c ? 0xF8 : 0xF0);
  r.ds = dos_data_segment;
  r.bx = 0xA0;
  return true;
}

// record locks: one program at a time has the files; what this one wrote
bool record_locks(Machine& m, Registers& r) {
  // is in the file for the next
  if (auto h = m.handles.get(r.bx); !h)
    m.fail(r, dos::Error::invalid_handle);
  else
    dos::commit(h->platform), m.succeed(r);
  return true;
}

// the network: none here the disk's serial number
bool no_network(Machine& m, Registers& r) {
  m.fail(r, dos::Error::invalid_function);
  return true;
}

// long file names (Windows 95): this is DOS 5
bool no_long_names(Machine& m, Registers& r) {
  // AX = 7100h with carry set is how a system without long names answers, and programs then turn
  // to the short-name calls.
  r.ax = 0x7100;
  m.set_result_flags(r, flag::carry, flag::carry);
  return true;
}

}  // namespace

// Pairs each function number with its name and handler. One handler may serve several numbers:
// directory_call and allocation_information look at AH to tell them apart, so a new row for them
// needs a look at that test. The table is built at the first call and lives until the program
// ends, so the reference stays valid.
const std::vector<Int21Function>& dos_file_calls() {
  static const std::vector<Int21Function> calls = {
      {0x0D, "disk reset", disk_reset},
      {0x0E, "select the current drive", select_drive},
      {0x19, "the current drive", current_drive},
      {0x1A, "set the DTA", set_dta},
      {0x1B, "allocation information", allocation_information},
      {0x1C, "allocation information", allocation_information},
      {0x2F, "the DTA", get_dta},
      {0x36, "free space of a drive", free_space},
      {0x39, "make, remove or change a directory", directory_call},
      {0x3A, "make, remove or change a directory", directory_call},
      {0x3B, "make, remove or change a directory", directory_call},
      {0x3C, "create a file", create_file},
      {0x3D, "open a file", open_file},
      {0x3E, "close a handle", close_handle},
      {0x3F, "read from a handle", read_file},
      {0x40, "write to a handle", write_file},
      {0x41, "delete a file", delete_file},
      {0x42, "move the file pointer", seek_file},
      {0x43, "get or set attributes", file_attributes},
      {0x44, "IOCTL", ioctl_call},
      {0x45, "duplicate a handle", duplicate_handle},
      {0x46, "force a duplicate", force_duplicate},
      {0x47, "the current directory", current_directory},
      {0x4E, "find the first file", find_first_file},
      {0x4F, "find the next file", find_next_file},
      {0x56, "rename a file", rename_file},
      {0x57, "get or set a file's time", file_time},
      {0x5A, "create a unique file", unique_file_call},
      {0x5B, "create a new file", create_new_file},
      {0x5C, "record locks", record_locks},
      {0x5D, "the network: none", no_network},
      {0x5E, "the network: none", no_network},
      {0x5F, "the network: none", no_network},
      {0x60, "the full path of a name", full_path},
      {0x67, "set the handle count", set_handle_count},
      {0x68, "commit a file", commit_file},
      {0x69, "the disk's serial number: none", no_network},
      {0x6A, "commit a file", commit_file},
      {0x6C, "extended open or create", extended_open_call},
      {0x71, "long file names: none", no_long_names},
  };
  return calls;
}

}  // namespace realmode
