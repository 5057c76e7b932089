// Our x86 core against Unicorn's on code the input makes: initial registers (their
// 32-bit upper halves too) and flags, a few bytes of data memory, and a sequence of up
// to 40 instructions of every generated form (tests/realmode/coretest), with stores into
// the sequence itself among them: an immediate patched in an instruction still to come
// (the very next one too), instructions ahead overwritten whole by REP STOSB or REP MOVSB
// (through CS or a segment aliasing it), bytes already run written over, a REP STOSB or
// MOVSB over the code before it up to its own first byte. Both cores, made anew for each
// input, run it from the same memory with the same handlers (an INT, a CPU exception, an
// unknown opcode or a HLT stops each); the registers the handler saw, the 32-bit
// registers, FS, GS and the x87 state (FNSAVE) stored at the sequence's end, the port
// writes and the whole megabyte must agree.
//
// So that every difference is one of the cores' and not of what Intel leaves open:
// - an instruction after which flags are undefined is followed by a CMP that sets them
//   all, and overwriting code never takes that CMP away;
// - after a form that loads segment registers, DS, ES, SS, FS and GS are set back to the
//   sandbox's, so that no store lands in the code but those meant to;
// - the cases where the cores differ and a 386 does neither's way, or Intel's pages allow
//   both, are kept out where they are said below (and in core_pair.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/realmode/coretest/core_pair.h"
#include "tests/realmode/coretest/instruction_forms.h"

namespace {

using namespace realmode;
using namespace realmode::coretest;

// The input's bytes as choices; past its end every choice is 0.
class InputSource final : public Source {
 public:
  InputSource(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  unsigned below(unsigned n) override {
    uint32_t v = n <= 0x100 ? take(1) : n <= 0x10000 ? take(2) : take(4);
    return n ? v % n : 0;
  }
  uint32_t word32() override { return take(4); }
  bool exhausted() const { return left_ == 0; }

 private:
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && left_ > 0; ++i, --left_) v |= uint32_t{*p_++} << (8 * i);
    return v;
  }
  const uint8_t* p_;
  size_t left_;
};

constexpr uint32_t code_base = uint32_t{code_segment} * 16;
// Single-byte instructions that set no flag Intel leaves undefined: what code is
// overwritten with. NOP, INC and DEC of a register but SP, CLC, STC, CMC.
constexpr uint8_t fillers[] = {0x90, 0x40, 0x41, 0x42, 0x43, 0x45, 0x46, 0x47, 0x48,
                               0x49, 0x4A, 0x4B, 0x4D, 0x4E, 0x4F, 0xF8, 0xF9, 0xF5};
// Filler bytes in the code segment for REP MOVSB to copy over code.
constexpr uint16_t filler_pool = 0x7000, filler_pool_size = 0x100;

// One piece of the sequence. A store into the sequence has its target resolved once
// every piece's place is known: `patch` is where in `bytes` its offset goes.
struct Piece {
  Bytes bytes;
  enum class Aim { none, immediate, ahead, behind, itself } aim = Aim::none;
  int target = 0;      // immediate, ahead: the piece (index); behind: how far back
  int span = 1;        // ahead: how many pieces from the target on are overwritten
  unsigned pick = 0;   // behind, itself: where in the range
  int patch = -1;      // offset of the 16-bit address in `bytes`
  int count_at = -1;   // offset of CX's value (REP forms)
  int alias_at = -1;   // offset of the aliasing segment's value (REP forms)
  unsigned alias = 0;  // paragraphs below CS the alias starts
  int immediate = 0;   // a target MOV: where its immediate starts, and its size
  int immediate_size = 0;
  // The CMP after undefined flags, the restoring of the segments, the target of a
  // patch: never overwritten whole.
  bool guard = false;
};

Bytes filler_bytes(Source& in) {
  Bytes b;
  b.push_back(fillers[pick(in, sizeof fillers)]);
  return b;
}

// MOV byte or word CS:[xxxx], imm.
Piece store_piece(Source& in, Piece::Aim aim) {
  Piece p;
  p.aim = aim;
  bool word = coin(in);
  p.bytes = {0x2E, static_cast<uint8_t>(word ? 0xC7 : 0xC6), 0x06, 0, 0};
  p.patch = 3;
  if (word)
    put16(p.bytes, pick(in, 0x10000));
  else
    p.bytes.push_back(static_cast<uint8_t>(pick(in, 0x100)));
  return p;
}

// PUSH ES; PUSH alias; POP ES; CLD; [MOV SI, pool;] MOV DI, xxxx; MOV CX, n; [MOV AL, f;]
// REP STOSB or MOVSB (through CS:SI); POP ES.
Piece rep_piece(Source& in, Piece::Aim aim) {
  Piece p;
  p.aim = aim;
  bool move = coin(in);
  p.alias = pick(in, 4) == 0 ? pick(in, 0x400) : 0;
  p.bytes = {0x06, 0x68, 0, 0, 0x07, 0xFC};
  p.alias_at = 2;
  if (move) {
    p.bytes.push_back(0xBE);
    put16(p.bytes, filler_pool + pick(in, filler_pool_size / 2));
  }
  p.bytes.push_back(0xBF);
  p.patch = static_cast<int>(p.bytes.size());
  put16(p.bytes, 0);
  p.bytes.push_back(0xB9);
  p.count_at = static_cast<int>(p.bytes.size());
  put16(p.bytes, 0);
  if (move) {
    p.bytes.insert(p.bytes.end(), {0xF3, 0x2E, 0xA4});
  } else {
    p.bytes.insert(p.bytes.end(), {0xB0, fillers[pick(in, sizeof fillers)], 0xF3, 0xAA});
  }
  p.bytes.push_back(0x07);
  return p;
}

// A MOV of an immediate into a register but SP, 16 or 32 bits: the target of a patch.
Piece mov_target(Source& in) {
  Piece p;
  bool o32 = coin(in);
  if (o32) p.bytes.push_back(0x66);
  const uint8_t regs[] = {0, 1, 2, 3, 5, 6, 7};
  p.bytes.push_back(static_cast<uint8_t>(0xB8 + regs[pick(in, 7)]));
  p.immediate = static_cast<int>(p.bytes.size());
  p.immediate_size = o32 ? 4 : 2;
  if (o32)
    put32(p.bytes, in.word32());
  else
    put16(p.bytes, pick(in, 0x10000));
  return p;
}

bool is_prefix(uint8_t b) {
  return b == 0x66 || b == 0x67 || b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 ||
         b == 0x65 || b == 0xF2 || b == 0xF3;
}

// The sandbox's DS, ES, SS, FS and GS, as words in the code segment.
constexpr uint16_t segment_table = 0x7F00;
bool loads_segments(const std::string& form) {
  return form == "segment moves" || form == "stack" || form == "far pointers" ||
         form == "fs gs stack";
}

struct Sequence {
  std::vector<Piece> pieces;
  Bytes code;  // the prologue, the pieces, the epilogue, as they are laid out
};

void set16(Bytes& b, int at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

Sequence make_sequence(InputSource& in, const uint32_t (&regs)[8]) {
  Sequence s;
  std::vector<int> pending_targets;  // pieces a patch waits for, by index
  const auto& all = forms();
  while (!in.exhausted() && s.pieces.size() < 40) {
    int here = static_cast<int>(s.pieces.size());
    auto waiting = std::find(pending_targets.begin(), pending_targets.end(), here);
    if (waiting != pending_targets.end()) {
      s.pieces.push_back(mov_target(in));
      s.pieces.back().guard = true;  // its immediate is patched: not overwritten whole
      continue;
    }
    unsigned kind = pick(in, static_cast<unsigned>(all.size()) + 5);
    if (kind < all.size()) {
      Gen g{in, {}};
      all[kind].make(g);
      Insn& insn = g.insn;
      // A string instruction's count: the whole of ECX, so that one with a 32-bit
      // address size repeats as often as with a 16-bit one.
      if (insn.setup.size() == 3 && insn.setup[0] == 0xB9 &&
          std::string(all[kind].name) == "strings")
        insn.setup = {0x66, 0xB9, insn.setup[1], 0, 0, 0};
      // LOOPE and LOOPNE: PUSHF and POPF before them (Unicorn's core, when CX runs out
      // after an arithmetic instruction in the same block, leaves the flags wrong).
      if (!insn.bytes.empty() && (insn.bytes[0] == 0xE0 || insn.bytes[0] == 0xE1))
        insn.setup.insert(insn.setup.end(), {0x9C, 0x9D});
      // ENTER of 32 bits: at nesting level 0, from ESP and EBP held to 16 bits (MOVZX
      // ESP, SP; MOVZX EBP, BP). Its frame pointer, with a 16-bit stack, is SP after the
      // push of EBP on a 386 (and ours); Unicorn's takes ESP less 4 in 32 bits, which
      // differs when SP wraps, and pushes that at a level above 0.
      size_t op = 0;
      while (op < insn.bytes.size() && is_prefix(insn.bytes[op])) ++op;
      bool enter = std::string(all[kind].name) == "stack" && op < insn.bytes.size() &&
                   insn.bytes[op] == 0xC8;
      if (enter && insn.bytes[0] == 0x66) {
        insn.bytes.back() = 0;
        insn.setup.insert(insn.setup.end(), {0x66, 0x0F, 0xB7, 0xE4, 0x66, 0x0F, 0xB7, 0xED});
      }
      Piece p;
      p.bytes = g.insn.setup;
      p.bytes.insert(p.bytes.end(), g.insn.bytes.begin(), g.insn.bytes.end());
      s.pieces.push_back(p);
      if (loads_segments(all[kind].name)) {
        // DS, ES, SS, FS and GS back to the sandbox's (MOV sreg, CS:[...] from a table in
        // the code segment), so that no later store lands in the code but those meant to.
        Piece back;
        back.guard = true;
        const uint8_t regs[] = {0x1E, 0x06, 0x16, 0x26, 0x2E};  // DS, ES, SS, FS, GS
        for (int r = 0; r < 5; ++r) {
          back.bytes.insert(back.bytes.end(), {0x2E, 0x8E, regs[r]});
          put16(back.bytes, segment_table + 2 * r);
        }
        s.pieces.push_back(back);
      }
      if (g.insn.undefined) {
        // CMP AL, imm8: every arithmetic flag set from AL.
        Piece cmp;
        cmp.bytes = {0x3C, static_cast<uint8_t>(pick(in, 0x100))};
        cmp.guard = true;
        s.pieces.push_back(cmp);
      }
      continue;
    }
    switch (kind - all.size()) {
      case 0: {  // an immediate ahead patched, the next instruction's too
        Piece p = store_piece(in, Piece::Aim::immediate);
        p.target = here + 1 + static_cast<int>(pick(in, 4));
        p.pick = pick(in, 0x10000);
        pending_targets.push_back(p.target);
        s.pieces.push_back(p);
        break;
      }
      case 1: {  // pieces ahead overwritten whole
        Piece p = rep_piece(in, Piece::Aim::ahead);
        p.target = here + 1 + static_cast<int>(pick(in, 4));
        p.span = 1 + static_cast<int>(pick(in, 3));
        s.pieces.push_back(p);
        break;
      }
      case 2:  // code already run written over
        s.pieces.push_back(store_piece(in, Piece::Aim::behind));
        s.pieces.back().target = static_cast<int>(pick(in, 8));
        s.pieces.back().pick = pick(in, 0x10000);
        break;
      case 3: {  // REP STOSB or MOVSB over code already run, up to its own last byte
        Piece p = rep_piece(in, Piece::Aim::itself);
        p.pick = pick(in, 0x10000);
        s.pieces.push_back(p);
        break;
      }
      default:
        s.pieces.push_back(Piece{filler_bytes(in)});
        break;
    }
  }
  // Places: the prologue, then each piece.
  Bytes code = prologue(regs, true);
  std::vector<uint32_t> at;
  uint32_t offset = static_cast<uint32_t>(code.size());
  for (const Piece& p : s.pieces)
    at.push_back(offset), offset += static_cast<uint32_t>(p.bytes.size());
  const uint32_t end = offset;
  int n = static_cast<int>(s.pieces.size());
  for (int i = 0; i < n; ++i) {
    Piece& p = s.pieces[i];
    if (p.aim == Piece::Aim::none) continue;
    uint32_t from = 0, count = 1;
    switch (p.aim) {
      case Piece::Aim::immediate: {
        // The sequence ended first, or another piece took the target's place: the
        // store's own first byte instead.
        if (p.target >= n || s.pieces[p.target].immediate_size == 0) {
          from = at[i];
          break;
        }
        const Piece& t = s.pieces[p.target];
        bool word = p.bytes[1] == 0xC7;
        unsigned room = static_cast<unsigned>(t.immediate_size - (word ? 1 : 0));
        from = at[p.target] + static_cast<uint32_t>(t.immediate) + p.pick % room;
        break;
      }
      case Piece::Aim::ahead: {
        // Up to `span` pieces from the target on, none of them a CMP that defines the
        // flags (what the pieces overwritten left undefined stays so).
        int first = p.target;
        while (first < n && s.pieces[first].guard) ++first;
        int last = first;
        while (last < n && last < first + p.span && !s.pieces[last].guard) ++last;
        if (first >= n) {  // nothing ahead: its own first byte
          from = at[i], count = 1;
          break;
        }
        from = at[first], count = (last >= n ? end : at[last]) - from;
        break;
      }
      case Piece::Aim::behind: {
        // Anywhere up to the storing instruction's own last byte (a word's second byte
        // too): not into the next one.
        int t = std::max(0, i - p.target);
        bool word = p.bytes[1] == 0xC7;
        from = p.pick % (at[t] + s.pieces[t].bytes.size() - (t == i && word ? 1 : 0));
        break;
      }
      default: {
        // Itself: from somewhere before it up to its REP instruction, not over that (a
        // REP STOSB or MOVSB that overwrites its own bytes goes on, on a 386, as it was
        // decoded; Unicorn's core takes up the bytes as rewritten at the next
        // repetition).
        uint32_t rep = at[i] + static_cast<uint32_t>(p.bytes.size()) -
                       (p.bytes[p.bytes.size() - 2] == 0xAA ? 3 : 4);
        from = p.pick % rep;
        count = rep - from;
        break;
      }
    }
    if (p.count_at >= 0) {
      set16(p.bytes, p.count_at, count);
      uint32_t seg = code_segment - p.alias;
      set16(p.bytes, p.alias_at, seg);
      from += p.alias * 16;
    }
    set16(p.bytes, p.patch, from);
  }
  for (const Piece& p : s.pieces) code.insert(code.end(), p.bytes.begin(), p.bytes.end());
  Bytes e = epilogue(true);
  code.insert(code.end(), e.begin(), e.end());
  s.code = std::move(code);
  return s;
}

// The memory every input starts from: each vector at an IRET, random bytes under the
// data, stack, FS and GS segments, the filler pool in the code segment.
const std::vector<uint8_t>& baseline() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> m(megabyte, 0);
    for (int n = 0; n < 256; ++n) m[4 * n + 2] = 0x00, m[4 * n + 3] = 0xF0;
    m[0xF0000] = 0xCF;
    std::mt19937 rng(20270103);
    for (uint32_t a = 0x10000; a < 0x50000; ++a) m[a] = static_cast<uint8_t>(rng());
    for (uint32_t i = 0; i < filler_pool_size; ++i)
      m[code_base + filler_pool + i] = fillers[rng() % sizeof fillers];
    const uint16_t segments[] = {data_segment, data_segment, stack_segment, fs_segment, gs_segment};
    for (int r = 0; r < 5; ++r) {
      m[code_base + segment_table + 2 * r] = static_cast<uint8_t>(segments[r]);
      m[code_base + segment_table + 2 * r + 1] = static_cast<uint8_t>(segments[r] >> 8);
    }
    return m;
  }();
  return image;
}

// A run that ended where a handler or a HLT stopped it (else its time ran out).
bool ended(const Outcome& o, const GuestMemory& m) {
  if (!o.vectors.empty()) return true;
  return m.byte(o.regs.cs, static_cast<uint16_t>(o.regs.ip - 1)) == 0xF4;
}

std::string vectors(const Outcome& o) {
  std::string s;
  for (int v : o.vectors) s += std::to_string(v) + " ";
  return s.empty() ? "none" : s;
}

[[noreturn]] void report(const char* rule, const Sequence& s, const Registers& start,
                         const uint32_t (&regs)[8], const Outcome& ours, const Outcome& unicorn,
                         CorePair& pair, long at) {
  std::fprintf(stderr, "code at %04X:0000: %s\n", code_segment, hex(s.code).c_str());
  std::fprintf(stderr, "code as it ended, ours:    %s\n",
               hex(pair.ours_memory().data() + code_base, s.code.size()).c_str());
  std::fprintf(stderr, "code as it ended, unicorn: %s\n",
               hex(pair.unicorn_memory().data() + code_base, s.code.size()).c_str());
  std::fprintf(stderr, "before    %s\n  32-bit  ", show(start).c_str());
  for (uint32_t v : regs) std::fprintf(stderr, "%08X ", v);
  std::fprintf(stderr, "\nours      %s (vectors %s, last at %s)\n", show(ours.regs).c_str(),
               vectors(ours).c_str(), show(ours.at_vector).c_str());
  std::fprintf(stderr, "unicorn   %s (vectors %s, last at %s) %s\n", show(unicorn.regs).c_str(),
               vectors(unicorn).c_str(), show(unicorn.at_vector).c_str(), unicorn.fault.c_str());
  if (at >= 0)
    std::fprintf(stderr, "memory differs first at %05lX: ours %02X, unicorn %02X\n", at,
                 pair.ours_memory().data()[at], pair.unicorn_memory().data()[at]);
  fuzz::broken(rule, "", __FILE__, __LINE__);
}

}  // namespace

// Unicorn 2.0.1 keeps a small block it allocates when a program's store lands on a page
// of translated code (as tests/realmode/unicorn_leaks.supp says for the tests): it is
// Unicorn's own, and with a Unicorn made for each input it shows when the run ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libunicorn.so\n";
}

// libFuzzer's check for a leak after an input is off (leaks are still looked for when
// the run ends): Unicorn's translator keeps tables that grow from one input to the next,
// which sets the check off after nearly every input, and each check scans the guests'
// megabytes, some twenty times the time of the input itself.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  static char no_leak_check[] = "-detect_leaks=0";
  args.insert(args.begin() + 1, no_leak_check);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CorePair* pair = [] {
    auto* p = new CorePair;  // for the whole run
    FUZZ_CHECK(p->error().empty(), p->error());
    return p;
  }();
  static std::vector<uint8_t> image(megabyte);
  InputSource in(data, size);

  uint32_t regs[8];
  for (auto& v : regs) v = in.word32();
  // Upper halves kept 0 for a sequence that addresses memory with 32-bit offsets.
  if (coin(in))
    for (auto& v : regs) v &= 0xFFFF;
  regs[4] = 0x0100 + (pick(in, 0x7F00) & ~1u);
  Registers r;
  r.ax = static_cast<uint16_t>(regs[0]), r.cx = static_cast<uint16_t>(regs[1]);
  r.dx = static_cast<uint16_t>(regs[2]), r.bx = static_cast<uint16_t>(regs[3]);
  r.sp = static_cast<uint16_t>(regs[4]), r.bp = static_cast<uint16_t>(regs[5]);
  r.si = static_cast<uint16_t>(regs[6]), r.di = static_cast<uint16_t>(regs[7]);
  r.cs = code_segment, r.ds = data_segment, r.es = data_segment, r.ss = stack_segment;
  r.ip = 0;
  r.flags = static_cast<uint16_t>(0x0202 | (pick(in, 0x10000) & 0x0CD5));

  std::memcpy(image.data(), baseline().data(), megabyte);
  // A few bytes of data where the input puts them.
  for (unsigned chunks = pick(in, 4); chunks > 0; --chunks) {
    uint32_t at = linear(data_segment, static_cast<uint16_t>(pick(in, 0x10000)));
    for (int i = 0; i < 8; ++i)
      image[(at + i) & (megabyte - 1)] = static_cast<uint8_t>(pick(in, 256));
  }
  Sequence s = make_sequence(in, regs);
  if (s.code.size() > filler_pool) return 0;
  std::memcpy(image.data() + code_base, s.code.data(), s.code.size());
  // A difference is looked at again on a second run with ten times the time (a machine
  // under load may have let Unicorn's slice end first); only one that stays is reported.
  for (int attempt = 0;; ++attempt) {
    uint64_t scale = attempt == 0 ? 1 : 10;
    pair->renew();
    pair->load(image.data());
    Outcome ours, unicorn;
    pair->run(r, ours, unicorn, 20000 * scale, 200000 * scale);
    if (!ended(ours, pair->ours_memory())) return 0;  // our core's time ran out: no verdict
    // A 32-bit offset past 64 KB: a 386 raises INT 0Dh (INT 0Ch on the stack); ours takes
    // the address modulo the megabyte, Unicorn's goes past the memory it maps and stops.
    // Neither is the 386: no verdict.
    if (unicorn.stop == Cpu::Stop::fault && unicorn.fault.find("UNMAPPED") != std::string::npos)
      return 0;
    const char* broke = nullptr;
    long at = -1;
    std::string saves;
    if (divide_error(ours, unicorn)) {
      at = pair->memory_difference(0, false);
      if (at >= 0) broke = "memory agrees after a divide error";
    } else if (!ended(unicorn, pair->unicorn_memory()) || ours.vectors != unicorn.vectors) {
      broke = "both cores stop alike";
    } else if (show(ours.at_vector) != show(unicorn.at_vector) ||
               (ours.vectors.empty() && show(ours.regs) != show(unicorn.regs))) {
      broke = "the registers agree";
    } else if (ours.outs != unicorn.outs) {
      broke = "the port writes agree";
    } else {
      uint8_t* save_ours = pair->ours_memory().data() + code_base + x87_area;
      const uint8_t* save_unicorn = pair->unicorn_memory().data() + code_base + x87_area;
      // A stack fault (SF) on ours: an x87 instruction read an empty register or pushed
      // onto a full one, which Unicorn's x87 does not check. Its state is not compared.
      bool stack_fault = save_ours[2] & 0x40;
      if (stack_fault) std::memcpy(save_ours, save_unicorn, save_size);
      saves = saves_differ(save_ours, save_unicorn, false);
      if (!saves.empty()) {
        broke = "the x87 states agree";
      } else {
        align_save_addresses(save_ours, save_unicorn);
        // The status words' flags that are not compared, too.
        std::memcpy(save_ours + 2, save_unicorn + 2, 2);
        at = pair->memory_difference(0, false);
        if (at >= 0) broke = "the memories agree";
      }
    }
    if (broke == nullptr) return 0;
    if (attempt == 0) continue;
    if (!saves.empty()) std::fprintf(stderr, "%s\n", saves.c_str());
    report(broke, s, r, regs, ours, unicorn, *pair, at);
  }
}
