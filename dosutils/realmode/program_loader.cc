#include "realmode/program_loader.h"

#include <algorithm>
#include <cstring>

#include "dosrules/paths.h"
#include "realmode/fcb_name.h"

namespace realmode {

namespace {

constexpr uint16_t paragraphs_for(uint32_t bytes) {
  return static_cast<uint16_t>((bytes + 15) / 16);
}

uint16_t header_word(const std::vector<uint8_t>& image, size_t at) {
  return at + 1 < image.size() ? static_cast<uint16_t>(image[at] | image[at + 1] << 8) : 0;
}

// The program's name as the memory arena shows it: the file name without extension.
std::string arena_name(const std::string& path) {
  std::string name = dos::file_part(path);
  auto dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() > 8) name.resize(8);
  return name;
}

// The environment block: "NAME=value" strings, an empty one, the word 1 and the
// program's path. Gives the block's size in bytes.
std::vector<uint8_t> environment_block(const LoadRequest& r) {
  std::vector<uint8_t> block;
  for (const auto& e : r.environment) {
    if (block.size() + e.size() + 1 > 32000) break;
    block.insert(block.end(), e.begin(), e.end());
    block.push_back(0);
  }
  if (block.empty()) block.push_back(0);
  block.push_back(0);
  block.push_back(1);
  block.push_back(0);
  block.insert(block.end(), r.program_path.begin(), r.program_path.end());
  block.push_back(0);
  return block;
}

void fill_fcb(GuestMemory& m, uint16_t seg, uint16_t at, const FcbName& n) {
  m.set_byte(seg, at, n.drive);
  for (uint16_t i = 0; i < 11; ++i)
    m.set_byte(seg, static_cast<uint16_t>(at + 1 + i), static_cast<uint8_t>(n.name[i]));
  for (uint16_t i = 12; i < 16; ++i) m.set_byte(seg, static_cast<uint16_t>(at + i), 0);
}

void build_psp(GuestMemory& m, uint16_t seg, uint16_t top, uint16_t env, const LoadRequest& r,
               uint8_t& fcb1_result, uint8_t& fcb2_result) {
  for (uint16_t i = 0; i < 256; ++i) m.set_byte(seg, i, 0);
  m.set_byte(seg, 0x00, 0xCD);  // INT 20h
  m.set_byte(seg, 0x01, 0x20);
  m.set_word(seg, psp::top_of_memory, top);
  // The CP/M-style entry: a far call whose target wraps round to 0000:00C0.
  m.set_byte(seg, 0x05, 0x9A);
  m.set_word(seg, 0x06, 0xFEF0);
  m.set_word(seg, 0x08, 0xF01D);
  // Terminate, Ctrl-C and critical-error vectors as they were at the start.
  for (uint16_t v = 0; v < 3; ++v) {
    uint16_t vector = static_cast<uint16_t>(0x22 + v);
    m.set_word(seg, static_cast<uint16_t>(0x0A + v * 4),
               m.word(0, static_cast<uint16_t>(vector * 4)));
    m.set_word(seg, static_cast<uint16_t>(0x0C + v * 4),
               m.word(0, static_cast<uint16_t>(vector * 4 + 2)));
  }
  m.set_word(seg, psp::parent, r.parent_psp ? r.parent_psp : seg);
  // Standard input, output and error are CON, then AUX and PRN; the rest closed.
  const uint8_t jft[20] = {0,    1,    2,    3,    4,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (uint16_t i = 0; i < 20; ++i)
    m.set_byte(seg, static_cast<uint16_t>(psp::handles + i), jft[i]);
  m.set_word(seg, psp::environment, env);
  m.set_word(seg, psp::handle_count, 20);
  m.set_word(seg, psp::handle_pointer, psp::handles);
  m.set_word(seg, static_cast<uint16_t>(psp::handle_pointer + 2), seg);
  m.set_word(seg, 0x38, 0xFFFF);
  m.set_word(seg, 0x3A, 0xFFFF);
  m.set_byte(seg, 0x40, 5);  // the DOS version it reports
  m.set_byte(seg, 0x41, 0);
  m.set_byte(seg, 0x50, 0xCD);  // INT 21h, RETF
  m.set_byte(seg, 0x51, 0x21);
  m.set_byte(seg, 0x52, 0xCB);
  // The tail: at most 126 characters and the CR.
  std::string tail = r.tail.substr(0, 126);
  m.set_byte(seg, psp::tail, static_cast<uint8_t>(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i)
    m.set_byte(seg, static_cast<uint16_t>(0x81 + i), static_cast<uint8_t>(tail[i]));
  m.set_byte(seg, static_cast<uint16_t>(0x81 + tail.size()), 0x0D);
  // The two FCBs from the tail's first two words, as DOS parses them.
  FcbName none;
  std::memset(none.name, ' ', sizeof none.name);
  bool (*exists)(int) = r.drive_exists;
  if (!exists) exists = +[](int d) { return d >= 0 && d < 3; };
  FcbName first = parse_fcb_name(tail, 0x01, none, exists);
  FcbName second = parse_fcb_name(std::string_view(tail).substr(first.used), 0x01, none, exists);
  fill_fcb(m, seg, psp::fcb1, first);
  fill_fcb(m, seg, psp::fcb2, second);
  fcb1_result = first.result == 0xFF ? 0xFF : 0;
  fcb2_result = second.result == 0xFF ? 0xFF : 0;
}

}  // namespace

bool is_mz(const std::vector<uint8_t>& image) {
  return image.size() >= 2 &&
         ((image[0] == 'M' && image[1] == 'Z') || (image[0] == 'Z' && image[1] == 'M'));
}

uint16_t load_overlay(GuestMemory& m, const std::vector<uint8_t>& image, uint16_t segment,
                      uint16_t relocation) {
  if (!is_mz(image) || image.size() < 0x1C) {
    m.write(linear(segment, 0), image.data(),
            static_cast<uint32_t>(std::min<size_t>(image.size(), 0x100000)));
    return 0;
  }
  uint16_t last_page = header_word(image, 2), pages = header_word(image, 4);
  uint32_t file_bytes = uint32_t{pages} * 512 - (last_page ? 512 - (last_page & 511) : 0);
  uint32_t start = uint32_t{header_word(image, 8)} * 16;
  if (pages == 0 || file_bytes < start) return 11;
  file_bytes = std::min<uint32_t>(file_bytes, static_cast<uint32_t>(image.size()));
  m.write(linear(segment, 0), image.data() + start, file_bytes > start ? file_bytes - start : 0);
  uint16_t count = header_word(image, 6), table = header_word(image, 0x18);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = table + i * 4;
    if (at + 4 > image.size()) break;
    uint16_t fix_seg = static_cast<uint16_t>(segment + header_word(image, at + 2));
    uint16_t off = header_word(image, at);
    m.set_word(fix_seg, off, static_cast<uint16_t>(m.word(fix_seg, off) + relocation));
  }
  return 0;
}

namespace {

// The load module of a program file: where it starts in the file, its size, and what
// the program asks for beyond it. `error` is DOS's error code for a file that cannot
// be loaded (8: too big for a .COM, 11: no program in it).
struct LoadModule {
  bool exe = false;
  uint32_t start = 0, size = 0;
  uint32_t file_bytes = 0;  // what the header says the program file holds
  uint16_t min_extra = 0, max_extra = 0xFFFF;
  uint16_t error = 0;
};

LoadModule load_module_of(const std::vector<uint8_t>& image) {
  LoadModule mod;
  mod.exe = is_mz(image) && image.size() >= 0x1C;
  // A file of no bytes holds no program: DOS would run whatever memory held.
  if (image.empty()) return mod.error = 11, mod;
  mod.size = mod.file_bytes = static_cast<uint32_t>(image.size());
  if (!mod.exe) {
    // A .COM must fit in its segment with the PSP and a stack.
    if (image.size() > 0xFF00) mod.error = 8;
    return mod;
  }
  uint16_t last_page = header_word(image, 2), pages = header_word(image, 4);
  mod.file_bytes = uint32_t{pages} * 512 - (last_page & 511 ? 512 - (last_page & 511) : 0);
  mod.start = uint32_t{header_word(image, 8)} * 16;
  if (pages == 0 || mod.file_bytes < mod.start) return mod.error = 11, mod;
  mod.size = mod.file_bytes - mod.start;
  mod.min_extra = header_word(image, 0x0A);
  mod.max_extra = header_word(image, 0x0C);
  return mod;
}

// Whether an .EXE's header fails to describe its file: the load module present (but
// for the last page, which some linkers count whole), the relocation table inside the
// file, and every relocation inside the program's `block_end` bytes. DOS would load
// what there is and patch wherever the table points, then run what memory held.
bool exe_header_damaged(const std::vector<uint8_t>& image, const LoadModule& mod,
                        uint32_t block_end) {
  uint16_t count = header_word(image, 6), table = header_word(image, 0x18);
  if (mod.file_bytes >= image.size() + 512 || uint32_t{table} + uint32_t{count} * 4 > image.size())
    return true;
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = table + i * 4;
    uint32_t target =
        (0x10 + uint32_t{header_word(image, at + 2)}) * 16 + header_word(image, at) + 2;
    if (target > block_end) return true;
  }
  return false;
}

// An .EXE's load module into memory after its PSP at `seg`, relocated, and the
// registers its header gives.
void place_exe(GuestMemory& m, const std::vector<uint8_t>& image, const LoadModule& mod,
               uint16_t seg, Registers& regs) {
  uint16_t load = static_cast<uint16_t>(seg + 0x10);
  // The last page may be short of what the header counts: the rest stays zero.
  uint32_t present = static_cast<uint32_t>(image.size()) > mod.start
                         ? static_cast<uint32_t>(image.size()) - mod.start
                         : 0;
  m.write(linear(load, 0), image.data() + mod.start, std::min(mod.size, present));
  uint16_t count = header_word(image, 6), table = header_word(image, 0x18);
  for (uint32_t i = 0; i < count; ++i) {
    size_t at = table + i * 4;
    if (at + 4 > image.size()) break;
    uint16_t off = header_word(image, at), rseg = header_word(image, at + 2);
    uint16_t fix_seg = static_cast<uint16_t>(load + rseg);
    m.set_word(fix_seg, off, static_cast<uint16_t>(m.word(fix_seg, off) + load));
  }
  regs.cs = static_cast<uint16_t>(load + header_word(image, 0x16));
  regs.ip = header_word(image, 0x14);
  regs.ss = static_cast<uint16_t>(load + header_word(image, 0x0E));
  regs.sp = header_word(image, 0x10);
  regs.bx = 0;
}

// A .COM at offset 100h of its PSP's segment, the stack at the segment's end (or the
// block's of `size` paragraphs, when smaller) with a 0 word on it, so that a RET ends
// the program through PSP:0000.
void place_com(GuestMemory& m, const std::vector<uint8_t>& image, uint16_t seg, uint16_t size,
               Registers& regs) {
  m.write(linear(seg, 0x100), image.data(), static_cast<uint32_t>(image.size()));
  regs.cs = regs.ss = seg;
  regs.ip = 0x100;
  uint32_t bytes = uint32_t{size} * 16;
  regs.sp = bytes >= 0x10000 ? 0xFFFE : static_cast<uint16_t>((bytes - 2) & 0xFFFE);
  m.set_word(seg, regs.sp, 0);
  regs.bx = 0;
}

}  // namespace

LoadResult load_program(GuestMemory& m, MemoryArena& arena, const LoadRequest& r) {
  const LoadModule mod = load_module_of(r.image);
  if (mod.error != 0) return {mod.error, 0, 0, {}};

  std::vector<uint8_t> env = environment_block(r);
  auto env_block = arena.allocate(paragraphs_for(static_cast<uint32_t>(env.size())), 0x0008);
  if (env_block.error != ArenaError::none) return {8, 0, 0, {}};
  m.write(linear(env_block.segment, 0), env.data(), static_cast<uint32_t>(env.size()));
  auto refuse = [&](uint16_t error) -> LoadResult {
    arena.release(env_block.segment);
    return {error, 0, 0, {}};
  };

  // The program's block: a .COM takes the largest there is (DOS runs one in less only
  // when it is small); an .EXE its module and what its header asks for, at least the
  // minimum.
  uint16_t largest = arena.largest_free();
  uint32_t module_paras = 0x10 + paragraphs_for(mod.size);
  uint32_t need =
      mod.exe ? module_paras + mod.min_extra : std::min<uint32_t>(0x1000, module_paras + 0x20);
  uint32_t want = mod.exe ? std::min<uint32_t>(module_paras + mod.max_extra, 0xFFFF) : largest;
  if (mod.exe && mod.max_extra == 0) want = largest;  // "load high": all there is
  if (need > largest || module_paras > largest) return refuse(8);
  const uint32_t block_end = std::max(std::min<uint32_t>(want, largest), need) * 16;
  if (mod.exe && exe_header_damaged(r.image, mod, block_end)) return refuse(11);
  uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(want, largest));
  if (size < need) size = static_cast<uint16_t>(need);
  auto block = arena.allocate(size, 0);
  if (block.error != ArenaError::none) return refuse(8);

  uint16_t seg = block.segment;
  arena.set_owner(seg, seg);
  arena.set_owner(env_block.segment, seg);
  arena.set_name(seg, arena_name(r.program_path));
  uint16_t top = static_cast<uint16_t>(seg + size);
  uint8_t fcb1 = 0, fcb2 = 0;
  build_psp(m, seg, top, env_block.segment, r, fcb1, fcb2);

  LoadResult out;
  Registers& regs = out.registers;
  regs.ax = static_cast<uint16_t>(fcb2 << 8 | fcb1);
  regs.cx = 0x00FF;
  regs.dx = seg;
  regs.bp = 0x091C;
  regs.ds = regs.es = seg;
  regs.flags = 0x0202;
  if (mod.exe)
    place_exe(m, r.image, mod, seg, regs);
  else
    place_com(m, r.image, seg, size, regs);
  regs.si = regs.ip;
  regs.di = regs.sp;
  out.psp = seg;
  out.environment = env_block.segment;
  return out;
}

}  // namespace realmode
