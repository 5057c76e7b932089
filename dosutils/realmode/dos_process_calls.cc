// INT 21h: the program's end and its exit code, EXEC through the platform (so a DOS
// program starts COMMAND.COM, PKZIP or another DOS program alike), memory, vectors,
// PSP, date and time, version, Ctrl-C checking and the small queries DOS answers.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "realmode/fcb_name.h"
#include "realmode/machine.h"
#include "realmode/program_loader.h"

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
// The whole file at a DOS path (at most a little over a megabyte: more fits nowhere).
dos::Result<std::vector<uint8_t>> read_program_file(const std::string& path) {
  auto h = dos::open(path, dos::Access::read);
  if (!h) return h.error();
  std::vector<uint8_t> image;
  uint8_t buffer[32768];
  for (;;) {
    auto n = dos::read(*h, buffer, sizeof buffer);
    if (!n) {
      dos::close(*h);
      return n.error();
    }
    if (*n == 0 || image.size() > 0x100000) break;
    image.insert(image.end(), buffer, buffer + *n);
  }
  dos::close(*h);
  return image;
}

bool load_overlay_call(Machine& m, Registers& r) {
  auto path_arg = m.path_argument(r.ds, r.dx);
  if (!path_arg) return m.refuse_path(r);
  std::string path = *path_arg;
  auto file = read_program_file(path);
  if (!file) {
    m.fail(r, file.error());
    return true;
  }
  const std::vector<uint8_t>& image = *file;
  uint16_t e = load_overlay(m.memory, image, m.memory.word(r.es, r.bx),
                            m.memory.word(r.es, static_cast<uint16_t>(r.bx + 2)));
  m.cpu.forget_code(linear(m.memory.word(r.es, r.bx), 0), static_cast<uint32_t>(image.size()));
  if (e)
    m.fail(r, e);
  else
    m.succeed(r);
  return true;
}

// INT 21h/4Bh 01h: loads a program without running it, as debuggers and loaders of
// their own do. The child's PSP, environment and memory are made in this machine's
// own arena; the parameter block at ES:BX gets its first SS:SP (with AX, the FCBs'
// drive check, on its stack) and CS:IP, and the child's PSP is the current one. The
// child runs when the caller jumps there; its end comes back to the address in its
// PSP (set to the caller's return) with the caller's stack, and 4Dh gives its exit code.
bool load_without_running(Machine& m, Registers& r) {
  auto program_arg = m.path_argument(r.ds, r.dx);
  if (!program_arg) return m.refuse_path(r);
  std::string program = *program_arg;
  auto full = dos::full_path(program);
  if (!full) {
    m.fail(r, full.error());
    return true;
  }
  auto file = read_program_file(*full);
  if (!file) {
    m.fail(r, file.error());
    return true;
  }
  uint16_t env_seg = m.memory.word(r.es, r.bx);
  uint16_t tail_off = m.memory.word(r.es, static_cast<uint16_t>(r.bx + 2));
  uint16_t tail_seg = m.memory.word(r.es, static_cast<uint16_t>(r.bx + 4));
  uint8_t length = m.memory.byte(tail_seg, tail_off);
  if (length > 126) length = 126;
  LoadRequest request;
  request.image = std::move(*file);
  request.program_path = *full;
  for (uint16_t i = 0; i < length; ++i) {
    char c = static_cast<char>(m.memory.byte(tail_seg, static_cast<uint16_t>(tail_off + 1 + i)));
    if (c == '\r') break;
    request.tail += c;
  }
  request.environment =
      environment_at(m, env_seg ? env_seg : m.memory.word(m.psp, psp::environment));
  request.parent_psp = m.psp;
  request.drive_exists = [](int d) { return dos::drive_exists(d); };
  LoadResult loaded = load_program(m.memory, m.arena, request);
  if (loaded.error) {
    m.fail(r, loaded.error);
    return true;
  }
  // The two FCBs are the ones the parameter block points to, as DOS copies them.
  for (uint16_t k = 0; k < 2; ++k) {
    const uint16_t off = m.memory.word(r.es, static_cast<uint16_t>(r.bx + 6 + 4 * k));
    const uint16_t seg = m.memory.word(r.es, static_cast<uint16_t>(r.bx + 8 + 4 * k));
    const uint16_t into = k == 0 ? psp::fcb1 : psp::fcb2;
    for (uint16_t i = 0; i < (k == 0 ? 16 : 20); ++i)
      m.memory.set_byte(loaded.psp, static_cast<uint16_t>(into + i),
                        m.memory.byte(seg, static_cast<uint16_t>(off + i)));
  }
  // The child's whole block, which may hold code another program ran.
  m.cpu.forget_code(linear(loaded.psp, 0),
                    std::max<uint32_t>(uint32_t{m.arena.size_of(loaded.psp)} * 16, 0x10000));
  // The child's end comes back after this call, on the caller's stack.
  m.memory.set_word(loaded.psp, psp::terminate_vector, r.ip);
  m.memory.set_word(loaded.psp, static_cast<uint16_t>(psp::terminate_vector + 2), r.cs);
  m.loaded_children.push_back({loaded.psp, m.psp, r.ss, r.sp});
  // SS:SP with AX pushed, then CS:IP, into the parameter block.
  Registers child = loaded.registers;
  child.sp = static_cast<uint16_t>(child.sp - 2);
  m.memory.set_word(child.ss, child.sp, child.ax);
  m.memory.set_word(r.es, static_cast<uint16_t>(r.bx + 0x0E), child.sp);
  m.memory.set_word(r.es, static_cast<uint16_t>(r.bx + 0x10), child.ss);
  m.memory.set_word(r.es, static_cast<uint16_t>(r.bx + 0x12), child.ip);
  m.memory.set_word(r.es, static_cast<uint16_t>(r.bx + 0x14), child.cs);
  m.psp = loaded.psp;
  m.dta_segment = loaded.psp;
  m.dta_offset = 0x80;
  m.succeed(r);
  return true;
}

bool exec(Machine& m, Registers& r) {
  if (r.al() == 0x03) return load_overlay_call(m, r);
  if (r.al() == 0x01) return load_without_running(m, r);
  if (r.al() != 0x00) return false;
  auto program_arg = m.path_argument(r.ds, r.dx);
  if (!program_arg) return m.refuse_path(r);
  std::string program = *program_arg;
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

namespace {

bool end_program(Machine& m, Registers& r) {
  if (m.end_loaded_child(r, 0)) return true;
  m.terminate(0);
}

bool end_with_code(Machine& m, Registers& r) {
  if (m.end_loaded_child(r, r.al())) return true;
  m.terminate(r.al());
}

bool stay_resident(Machine& m, Registers&) {
  m.refuse("runs no resident programs", "asked to stay resident");
}

bool child_exit_code(Machine& m, Registers& r) {
  r.ax = child_exit_word;
  child_exit_word = 0;
  m.succeed(r);
  return true;
}

bool set_vector(Machine& m, Registers& r) {
  m.memory.set_word(0, static_cast<uint16_t>(r.al() * 4), r.dx);
  m.memory.set_word(0, static_cast<uint16_t>(r.al() * 4 + 2), r.ds);
  return true;
}

bool get_vector(Machine& m, Registers& r) {
  r.bx = m.memory.word(0, static_cast<uint16_t>(r.al() * 4));
  r.es = m.memory.word(0, static_cast<uint16_t>(r.al() * 4 + 2));
  return true;
}

bool allocate_memory(Machine& m, Registers& r) {
  answer_arena(m, r, m.arena.allocate(r.bx, m.psp));
  return true;
}

bool free_memory(Machine& m, Registers& r) {
  auto e = m.arena.release(r.es);
  if (e == ArenaError::none)
    m.succeed(r);
  else
    m.fail(r, static_cast<uint16_t>(e));
  return true;
}

bool resize_memory(Machine& m, Registers& r) {
  auto a = m.arena.resize(r.es, r.bx);
  answer_arena(m, r, a);
  if (a.error == ArenaError::none) {
    r.ax = r.es;
    if (r.es == m.psp)
      m.memory.set_word(m.psp, psp::top_of_memory, static_cast<uint16_t>(m.psp + r.bx));
  }
  return true;
}

bool get_date(Machine&, Registers& r) {
  auto d = dos::date();
  r.cx = d.year;
  r.set_dh(d.month);
  r.set_dl(d.day);
  r.set_al(d.weekday);
  return true;
}

bool get_time(Machine&, Registers& r) {
  auto t = dos::time_of_day();
  r.set_ch(t.hour);
  r.set_cl(t.minute);
  r.set_dh(t.second);
  r.set_dl(t.hundredths);
  return true;
}

bool set_date(Machine&, Registers& r) {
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

// as 2Bh: a valid time is accepted and changes nothing
bool set_time(Machine&, Registers& r) {
  r.set_al(r.ch() < 24 && r.cl() < 60 && r.dh() < 60 && r.dl() < 100 ? 0x00 : 0xFF);
  return true;
}

bool set_verify(Machine&, Registers& r) {
  dos::set_verify(r.al() != 0);
  return true;
}

bool get_verify(Machine&, Registers& r) {
  r.set_al(dos::get_verify() ? 1 : 0);
  return true;
}

bool dos_version(Machine&, Registers& r) {
  r.ax = static_cast<uint16_t>(dos::version().minor << 8 | dos::version().major);
  r.bx = r.al() == 1 ? 0x0000 : 0xFF00;
  r.cx = 0;
  return true;
}

bool break_checking(Machine& m, Registers& r) {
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
}

// the InDOS flag: never set while the program runs
bool indos_flag(Machine&, Registers& r) {
  r.es = dos_data_segment;
  r.bx = 0x90;
  return true;
}

bool switch_character(Machine&, Registers& r) {
  if (r.al() == 0) r.set_dl('/');
  r.set_al(0);
  return true;
}

bool country_information(Machine& m, Registers& r) {
  if (r.dx != 0xFFFF) country_info(m, r.ds, r.dx);
  r.bx = 1;
  r.ax = 1;
  m.succeed(r);
  return true;
}

bool set_psp(Machine& m, Registers& r) {
  m.psp = r.bx;
  return true;
}

bool get_psp(Machine& m, Registers& r) {
  r.bx = m.psp;
  return true;
}

// the list of lists: the word before it is the first MCB
bool list_of_lists(Machine&, Registers& r) {
  r.es = dos_data_segment;
  r.bx = 0x10;
  return true;
}

bool allocation_strategy(Machine& m, Registers& r) {
  if (r.al() == 0 || r.al() == 2) {
    r.ax = 0;
    m.succeed(r);
  } else if (r.al() == 1 || r.al() == 3) {
    m.succeed(r);
  } else {
    m.fail(r, dos::Error::invalid_function);
  }
  return true;
}

bool extended_error(Machine& m, Registers& r) {
  r.ax = m.last_error;
  r.bx = 0x0D01;  // class unknown, action retry
  r.set_ch(1);
  return true;
}

bool dbcs_table(Machine&, Registers& r) {
  if (r.al() == 0) {
    r.ds = dos_data_segment;
    r.si = 0x80;
  }
  r.set_al(0);
  return true;
}

bool extended_country(Machine& m, Registers& r) {
  m.fail(r, dos::Error::invalid_function);
  return true;
}

bool code_page(Machine& m, Registers& r) {
  if (r.al() == 1) {
    r.bx = 437;
    r.dx = 437;
  }
  m.succeed(r);
  return true;
}

bool parse_file_name(Machine& m, Registers& r) {
  std::string text = m.memory.asciiz(r.ds, r.si, 128);
  FcbName keep;
  keep.drive = m.memory.byte(r.es, r.di);
  for (uint16_t i = 0; i < 11; ++i)
    keep.name[i] = static_cast<char>(m.memory.byte(r.es, static_cast<uint16_t>(r.di + 1 + i)));
  FcbName n = parse_fcb_name(text, r.al(), keep, [](int d) { return dos::drive_exists(d); });
  m.memory.set_byte(r.es, r.di, n.drive);
  for (uint16_t i = 0; i < 11; ++i)
    m.memory.set_byte(r.es, static_cast<uint16_t>(r.di + 1 + i), static_cast<uint8_t>(n.name[i]));
  r.si = static_cast<uint16_t>(r.si + n.used);
  r.set_al(n.result);
  return true;
}

}  // namespace

const std::vector<Int21Function>& dos_process_calls() {
  static const std::vector<Int21Function> calls = {
      {0x00, "end the program", end_program},
      {0x25, "set an interrupt vector", set_vector},
      {0x29, "parse a file name into an FCB", parse_file_name},
      {0x2A, "the date", get_date},
      {0x2B, "set the date", set_date},
      {0x2C, "the time", get_time},
      {0x2D, "set the time", set_time},
      {0x2E, "set the verify flag", set_verify},
      {0x30, "the DOS version", dos_version},
      {0x31, "stay resident", stay_resident},
      {0x33, "Ctrl-C checking and the boot drive", break_checking},
      {0x34, "the InDOS flag", indos_flag},
      {0x35, "an interrupt vector", get_vector},
      {0x37, "the switch character", switch_character},
      {0x38, "country information", country_information},
      {0x48, "allocate memory", allocate_memory},
      {0x49, "free memory", free_memory},
      {0x4A, "resize a memory block", resize_memory},
      {0x4B, "EXEC", exec},
      {0x4C, "end with an exit code", end_with_code},
      {0x4D, "the exit code of the last child", child_exit_code},
      {0x50, "set the current PSP", set_psp},
      {0x51, "the current PSP", get_psp},
      {0x52, "the list of lists", list_of_lists},
      {0x54, "the verify flag", get_verify},
      {0x58, "the allocation strategy", allocation_strategy},
      {0x59, "extended error information", extended_error},
      {0x62, "the current PSP", get_psp},
      {0x63, "the DBCS lead byte table", dbcs_table},
      {0x65, "extended country information", extended_country},
      {0x66, "the code page", code_page},
  };
  return calls;
}

bool Machine::end_loaded_child(Registers& r, uint8_t code) {
  if (loaded_children.empty() || loaded_children.back().psp != psp) return false;
  const LoadedChild child = loaded_children.back();
  loaded_children.pop_back();
  const uint16_t back_ip = memory.word(child.psp, psp::terminate_vector);
  const uint16_t back_cs = memory.word(child.psp, static_cast<uint16_t>(psp::terminate_vector + 2));
  arena.release_owned_by(child.psp);
  child_exit_word = code;
  psp = child.parent;
  dta_segment = child.parent;
  dta_offset = 0x80;
  r.ss = child.ss;
  r.sp = child.sp;
  r.cs = back_cs;
  r.ip = back_ip;
  succeed(r);
  return true;
}

}  // namespace realmode
