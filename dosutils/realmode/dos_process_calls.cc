// INT 21h: the program's end and its exit code, EXEC through the platform (so a DOS
// program starts COMMAND.COM, PKZIP or another DOS program alike), memory, vectors,
// PSP, date and time, version, Ctrl-C checking and the small queries DOS answers.
#include <string>
#include <vector>

#include "dos.h"
#include "fcb_name.h"
#include "machine.h"
#include "program_loader.h"

namespace realmode {

namespace {

uint16_t child_exit_word = 0;

void answer_arena(Machine& m, Registers& r, const ArenaResult& a) {
  if (a.error == ArenaError::none) {
    r.ax = a.segment;
    m.succeed(r);
    return;
  }
  m.fail(r, static_cast<uint16_t>(a.error));
  if (a.error == ArenaError::no_memory) r.bx = a.largest;
}

// The environment block at a segment: its strings up to the empty one.
std::vector<std::string> environment_at(Machine& m, uint16_t seg) {
  std::vector<std::string> env;
  uint16_t off = 0;
  while (off < 0x8000) {
    std::string s = m.memory.asciiz(seg, off, 0x8000);
    if (s.empty()) break;
    off = static_cast<uint16_t>(off + s.size() + 1);
    env.push_back(s);
  }
  return env;
}

// INT 21h/4Bh 03h: an overlay file into the program's own memory (ES:BX: the segment
// and the relocation factor), read through the platform like any file.
bool load_overlay_call(Machine& m, Registers& r) {
  std::string path = m.memory.asciiz(r.ds, r.dx, 128);
  auto h = dos::open(path, dos::Access::read);
  if (!h) {
    m.fail(r, h.error());
    return true;
  }
  std::vector<uint8_t> image;
  uint8_t buffer[32768];
  for (;;) {
    auto n = dos::read(*h, buffer, sizeof buffer);
    if (!n) {
      dos::close(*h);
      m.fail(r, n.error());
      return true;
    }
    if (*n == 0 || image.size() > 0x100000) break;
    image.insert(image.end(), buffer, buffer + *n);
  }
  dos::close(*h);
  uint16_t e = load_overlay(m.memory, image, m.memory.word(r.es, r.bx),
                            m.memory.word(r.es, static_cast<uint16_t>(r.bx + 2)));
  m.cpu.forget_code(linear(m.memory.word(r.es, r.bx), 0), static_cast<uint32_t>(image.size()));
  if (e)
    m.fail(r, e);
  else
    m.succeed(r);
  return true;
}

bool exec(Machine& m, Registers& r) {
  if (r.al() == 0x03) return load_overlay_call(m, r);
  if (r.al() != 0x00) return false;  // load without running (debuggers): not answered
  std::string program = m.memory.asciiz(r.ds, r.dx, 128);
  uint16_t env_seg = m.memory.word(r.es, r.bx);
  uint16_t tail_off = m.memory.word(r.es, static_cast<uint16_t>(r.bx + 2));
  uint16_t tail_seg = m.memory.word(r.es, static_cast<uint16_t>(r.bx + 4));
  uint8_t length = m.memory.byte(tail_seg, tail_off);
  if (length > 126) length = 126;
  std::string tail;
  for (uint16_t i = 0; i < length; ++i) {
    char c = static_cast<char>(m.memory.byte(tail_seg, static_cast<uint16_t>(tail_off + 1 + i)));
    if (c == '\r') break;
    tail += c;
  }
  if (env_seg == 0) env_seg = m.memory.word(m.psp, psp::environment);
  std::vector<std::string> env = environment_at(m, env_seg);
  m.video.show();
  // The child is loaded into the largest block this program left free.
  dos::set_memory_for_child(m.arena.largest_free());
  m.changed_files();  // what the child did is not seen here
  auto word = dos::exec(program, tail, &env);
  m.video.take();
  if (!word) {
    m.fail(r, word.error());
    return true;
  }
  child_exit_word = *word;
  m.succeed(r);
  return true;
}

// The country information of INT 21h/38h (United States), 34 bytes.
void country_info(Machine& m, uint16_t seg, uint16_t off) {
  const uint8_t info[34] = {0, 0,   '$', 0,   0, 0, 0, ',', 0, '.',
                            0, '-', 0,   ':', 0, 0, 2, 0,   0, 0,  // case map routine (below)
                            0, 0,   ',', 0};
  for (uint16_t i = 0; i < 34; ++i) m.memory.set_byte(seg, static_cast<uint16_t>(off + i), info[i]);
  // The case map routine: a RETF in our ROM.
  m.memory.set_word(seg, static_cast<uint16_t>(off + 0x12), 0x0410);
  m.memory.set_word(seg, static_cast<uint16_t>(off + 0x14), rom_segment);
}

}  // namespace

bool dos_process_call(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x00:
      m.terminate(0);
    case 0x4C:
      m.terminate(r.al());
    case 0x31:
      m.refuse("runs no resident programs", "asked to stay resident");
    case 0x4D:
      r.ax = child_exit_word;
      child_exit_word = 0;
      m.succeed(r);
      return true;
    case 0x4B:
      return exec(m, r);
    case 0x25:
      m.memory.set_word(0, static_cast<uint16_t>(r.al() * 4), r.dx);
      m.memory.set_word(0, static_cast<uint16_t>(r.al() * 4 + 2), r.ds);
      return true;
    case 0x35:
      r.bx = m.memory.word(0, static_cast<uint16_t>(r.al() * 4));
      r.es = m.memory.word(0, static_cast<uint16_t>(r.al() * 4 + 2));
      return true;
    case 0x48:
      answer_arena(m, r, m.arena.allocate(r.bx, m.psp));
      return true;
    case 0x49: {
      auto e = m.arena.release(r.es);
      if (e == ArenaError::none)
        m.succeed(r);
      else
        m.fail(r, static_cast<uint16_t>(e));
      return true;
    }
    case 0x4A: {
      auto a = m.arena.resize(r.es, r.bx);
      answer_arena(m, r, a);
      if (a.error == ArenaError::none) {
        r.ax = r.es;
        if (r.es == m.psp)
          m.memory.set_word(m.psp, psp::top_of_memory, static_cast<uint16_t>(m.psp + r.bx));
      }
      return true;
    }
    case 0x2A: {
      auto d = dos::date();
      r.cx = d.year;
      r.set_dh(d.month);
      r.set_dl(d.day);
      r.set_al(d.weekday);
      return true;
    }
    case 0x2C: {
      auto t = dos::time_of_day();
      r.set_ch(t.hour);
      r.set_cl(t.minute);
      r.set_dh(t.second);
      r.set_dl(t.hundredths);
      return true;
    }
    case 0x2B: {
      // The clock is the host's: a valid date is accepted and changes nothing, an
      // impossible one is refused as DOS refuses it.
      static constexpr uint8_t month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      const unsigned year = r.cx, month = r.dh(), day = r.dl();
      const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
      bool valid = year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 &&
                   day <= month_days[month - 1] && !(month == 2 && day == 29 && !leap);
      r.set_al(valid ? 0x00 : 0xFF);
      return true;
    }
    case 0x2D:  // as 2Bh: a valid time is accepted and changes nothing
      r.set_al(r.ch() < 24 && r.cl() < 60 && r.dh() < 60 && r.dl() < 100 ? 0x00 : 0xFF);
      return true;
    case 0x2E:
      dos::set_verify(r.al() != 0);
      return true;
    case 0x54:
      r.set_al(dos::get_verify() ? 1 : 0);
      return true;
    case 0x30:
      r.ax = static_cast<uint16_t>(dos::version().minor << 8 | dos::version().major);
      r.bx = r.al() == 1 ? 0x0000 : 0xFF00;
      r.cx = 0;
      return true;
    case 0x33:
      switch (r.al()) {
        case 0x00:
          r.set_dl(m.break_checking ? 1 : 0);
          return true;
        case 0x01:
          m.break_checking = r.dl() != 0;
          return true;
        case 0x02: {
          bool old = m.break_checking;
          m.break_checking = r.dl() != 0;
          r.set_dl(old ? 1 : 0);
          return true;
        }
        case 0x05:
          r.set_dl(3);  // booted from C:
          return true;
        case 0x06:
          r.bx = static_cast<uint16_t>(dos::version().minor << 8 | dos::version().major);
          r.dx = 0;
          return true;
        default:
          r.set_al(0xFF);
          return true;
      }
    case 0x34:  // the InDOS flag: never set while the program runs
      r.es = dos_data_segment;
      r.bx = 0x90;
      return true;
    case 0x37:
      if (r.al() == 0) r.set_dl('/');
      r.set_al(0);
      return true;
    case 0x38:
      if (r.dx != 0xFFFF) country_info(m, r.ds, r.dx);
      r.bx = 1;
      r.ax = 1;
      m.succeed(r);
      return true;
    case 0x50:
      m.psp = r.bx;
      return true;
    case 0x51:
    case 0x62:
      r.bx = m.psp;
      return true;
    case 0x52:  // the list of lists: the word before it is the first MCB
      r.es = dos_data_segment;
      r.bx = 0x10;
      return true;
    case 0x58:
      if (r.al() == 0 || r.al() == 2) {
        r.ax = 0;
        m.succeed(r);
      } else if (r.al() == 1 || r.al() == 3) {
        m.succeed(r);
      } else {
        m.fail(r, dos::Error::invalid_function);
      }
      return true;
    case 0x59:
      r.ax = m.last_error;
      r.bx = 0x0D01;  // class unknown, action retry
      r.set_ch(1);
      return true;
    case 0x63:
      if (r.al() == 0) {
        r.ds = dos_data_segment;
        r.si = 0x80;
      }
      r.set_al(0);
      return true;
    case 0x65:
      m.fail(r, dos::Error::invalid_function);
      return true;
    case 0x66:
      if (r.al() == 1) {
        r.bx = 437;
        r.dx = 437;
      }
      m.succeed(r);
      return true;
    case 0x29: {  // parse a file name into the FCB at ES:DI
      std::string text = m.memory.asciiz(r.ds, r.si, 128);
      FcbName keep;
      keep.drive = m.memory.byte(r.es, r.di);
      for (uint16_t i = 0; i < 11; ++i)
        keep.name[i] = static_cast<char>(m.memory.byte(r.es, static_cast<uint16_t>(r.di + 1 + i)));
      FcbName n = parse_fcb_name(text, r.al(), keep, [](int d) { return dos::drive_exists(d); });
      m.memory.set_byte(r.es, r.di, n.drive);
      for (uint16_t i = 0; i < 11; ++i)
        m.memory.set_byte(r.es, static_cast<uint16_t>(r.di + 1 + i),
                          static_cast<uint8_t>(n.name[i]));
      r.si = static_cast<uint16_t>(r.si + n.used);
      r.set_al(n.result);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace realmode
