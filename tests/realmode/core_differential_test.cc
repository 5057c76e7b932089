// Our x86 core against Unicorn's: generated instructions of every form, with random
// registers (their 32-bit upper halves too) and random memory, run as one block on both;
// the 16-bit registers, the flags Intel defines for the instruction, every 32-bit
// register, FS and GS (stored by the block's end) and the whole megabyte must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu/fast_cpu.h"
#include "cpu/unicorn_cpu.h"

namespace realmode {
namespace {

constexpr uint16_t code_segment = 0xE000;
constexpr uint16_t data_segment = 0x1000, stack_segment = 0x2000;
constexpr uint16_t fs_segment = 0x3000, gs_segment = 0x4000;
// Where the block's end stores the 32-bit registers, FS and GS, in the code segment.
constexpr uint16_t store_area = 0x8000;

constexpr uint16_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080, OF = 0x0800;

using Rng = std::mt19937;
using Bytes = std::vector<uint8_t>;

unsigned pick(Rng& rng, unsigned n) {
  return std::uniform_int_distribution<unsigned>(0, n - 1)(rng);
}
bool coin(Rng& rng) {
  return pick(rng, 2) == 1;
}
void put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
  put16(b, v), put16(b, v >> 16);
}

// One instruction as a generator writes it: setup bytes before it, its own bytes, and
// the flags Intel leaves undefined after it.
struct Insn {
  Bytes setup;
  Bytes bytes;
  uint16_t undefined = 0;
  bool address32 = false;  // upper halves of the registers kept 0, addresses stay low
};

struct Gen {
  Rng& rng;
  Insn insn;
  bool o32 = false, a32 = false;

  void prefixes(bool memory_forms) {
    if (coin(rng)) {
      o32 = true;
      insn.bytes.push_back(0x66);
    }
    if (memory_forms && pick(rng, 4) == 0) {
      a32 = true;
      insn.address32 = true;
      insn.bytes.push_back(0x67);
    }
    if (memory_forms && pick(rng, 3) == 0) {
      // Not CS: a store through it would land in the block itself.
      const uint8_t segs[] = {0x26, 0x36, 0x3E, 0x64, 0x65};
      insn.bytes.push_back(segs[pick(rng, 5)]);
    }
  }
  // A ModRM (with SIB and displacement), its reg field given or random; `memory`
  // asks for a memory operand.
  void modrm(int reg = -1, bool memory = false) {
    int mod = memory ? static_cast<int>(pick(rng, 3)) : static_cast<int>(pick(rng, 4));
    int rm = static_cast<int>(pick(rng, 8));
    if (reg < 0) reg = static_cast<int>(pick(rng, 8));
    insn.bytes.push_back(static_cast<uint8_t>(mod << 6 | reg << 3 | rm));
    if (mod == 3) return;
    if (!a32) {
      if (mod == 1) insn.bytes.push_back(static_cast<uint8_t>(pick(rng, 256)));
      if (mod == 2 || (mod == 0 && rm == 6)) put16(insn.bytes, pick(rng, 65536));
      return;
    }
    bool sib_base5 = false;
    if (rm == 4) {
      uint8_t sib = static_cast<uint8_t>(pick(rng, 256));
      insn.bytes.push_back(sib);
      sib_base5 = (sib & 7) == 5;
    }
    if (mod == 1) insn.bytes.push_back(static_cast<uint8_t>(pick(rng, 256)));
    if (mod == 2 || (mod == 0 && (rm == 5 || sib_base5))) put32(insn.bytes, pick(rng, 0x8000));
  }
  void imm(int size) {
    if (size == 1) insn.bytes.push_back(static_cast<uint8_t>(pick(rng, 256)));
    if (size == 2) put16(insn.bytes, pick(rng, 65536));
    if (size == 4) put32(insn.bytes, static_cast<uint32_t>(rng()));
  }
  int word() const { return o32 ? 4 : 2; }
  void op(std::initializer_list<uint8_t> b) { insn.bytes.insert(insn.bytes.end(), b); }
};

struct Form {
  const char* name;
  std::function<void(Gen&)> make;
};

// Flags after a shift or rotate by `count` of a `bits`-wide operand.
uint16_t shift_undefined(int kind, unsigned count, int bits) {
  count &= 31;
  if (count == 0) return 0;
  uint16_t u = 0;
  if (kind >= 4) u |= AF;  // shifts
  if (count != 1) u |= OF;
  if (kind >= 4 && count >= static_cast<unsigned>(bits)) u |= CF;
  return u;
}

const std::vector<Form>& forms() {
  static const std::vector<Form> all = {
      {"alu r/m",
       [](Gen& g) {
         g.prefixes(true);
         int alu = static_cast<int>(pick(g.rng, 8));
         g.op({static_cast<uint8_t>(alu << 3 | pick(g.rng, 4))});
         g.modrm();
         if (alu == 1 || alu == 4 || alu == 6) g.insn.undefined = AF;
       }},
      {"alu accumulator",
       [](Gen& g) {
         g.prefixes(false);
         int alu = static_cast<int>(pick(g.rng, 8));
         bool w = coin(g.rng);
         g.op({static_cast<uint8_t>(alu << 3 | 4 | (w ? 1 : 0))});
         g.imm(w ? g.word() : 1);
         if (alu == 1 || alu == 4 || alu == 6) g.insn.undefined = AF;
       }},
      {"alu immediate",
       [](Gen& g) {
         g.prefixes(true);
         uint8_t ops[] = {0x80, 0x81, 0x83};
         uint8_t o = ops[pick(g.rng, 3)];
         int alu = static_cast<int>(pick(g.rng, 8));
         g.op({o});
         g.modrm(alu);
         g.imm(o == 0x81 ? g.word() : 1);
         if (alu == 1 || alu == 4 || alu == 6) g.insn.undefined = AF;
       }},
      {"inc dec",
       [](Gen& g) {
         g.prefixes(true);
         if (coin(g.rng)) {
           g.op({static_cast<uint8_t>(0x40 + pick(g.rng, 16))});
         } else {
           g.op({static_cast<uint8_t>(0xFE + pick(g.rng, 2))});
           g.modrm(static_cast<int>(pick(g.rng, 2)));
         }
       }},
      {"test",
       [](Gen& g) {
         g.prefixes(true);
         g.insn.undefined = AF;
         switch (pick(g.rng, 3)) {
           case 0:
             g.op({static_cast<uint8_t>(0x84 + pick(g.rng, 2))}), g.modrm();
             break;
           case 1: {
             bool w = coin(g.rng);
             g.op({static_cast<uint8_t>(w ? 0xA9 : 0xA8)});
             g.imm(w ? g.word() : 1);
             break;
           }
           default: {
             bool w = coin(g.rng);
             g.op({static_cast<uint8_t>(w ? 0xF7 : 0xF6)});
             g.modrm(0);
             g.imm(w ? g.word() : 1);
           }
         }
       }},
      {"xchg",
       [](Gen& g) {
         g.prefixes(true);
         if (coin(g.rng))
           g.op({static_cast<uint8_t>(0x86 + pick(g.rng, 2))}), g.modrm();
         else
           g.op({static_cast<uint8_t>(0x90 + pick(g.rng, 8))});
       }},
      {"mov",
       [](Gen& g) {
         g.prefixes(true);
         switch (pick(g.rng, 5)) {
           case 0:
             g.op({static_cast<uint8_t>(0x88 + pick(g.rng, 4))}), g.modrm();
             break;
           case 1: {
             uint8_t o = static_cast<uint8_t>(0xB0 + pick(g.rng, 16));
             g.op({o});
             g.imm(o >= 0xB8 ? g.word() : 1);
             break;
           }
           case 2: {
             bool w = coin(g.rng);
             g.op({static_cast<uint8_t>(w ? 0xC7 : 0xC6)});
             g.modrm(0);
             g.imm(w ? g.word() : 1);
             break;
           }
           case 3:
             g.op({static_cast<uint8_t>(0xA0 + pick(g.rng, 4))});
             if (g.a32)
               put32(g.insn.bytes, pick(g.rng, 0x8000));
             else
               put16(g.insn.bytes, pick(g.rng, 65536));
             break;
           default:
             g.op({0x8D}), g.modrm(-1, true);
             break;
         }
       }},
      {"segment moves",
       [](Gen& g) {
         g.prefixes(true);
         if (coin(g.rng)) {
           g.op({0x8C});
           g.modrm(static_cast<int>(pick(g.rng, 6)));
         } else {
           const int regs[] = {0, 2, 3, 4, 5};
           g.op({0x8E});
           g.modrm(regs[pick(g.rng, 5)]);
         }
       }},
      {"convert and flags",
       [](Gen& g) {
         g.prefixes(false);
         const uint8_t ops[] = {0x98, 0x99, 0x9E, 0x9F, 0xF5, 0xF8,
                                0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xD6};
         g.op({ops[pick(g.rng, 12)]});
       }},
      {"shift rotate",
       [](Gen& g) {
         g.prefixes(true);
         int kind = static_cast<int>(pick(g.rng, 8));
         int bits = 8;
         unsigned count;
         uint8_t o;
         switch (pick(g.rng, 3)) {
           case 0:
             o = 0xC0, count = pick(g.rng, 40);
             break;
           case 1:
             o = 0xD0, count = 1;
             break;
           default: {
             o = 0xD2;
             count = pick(g.rng, 40);
             g.insn.setup = {0xB1, static_cast<uint8_t>(count)};  // MOV CL, count
           }
         }
         bool w = coin(g.rng);
         if (w) o |= 1, bits = g.o32 ? 32 : 16;
         g.op({o});
         g.modrm(kind);
         if (o <= 0xC1) g.insn.bytes.push_back(static_cast<uint8_t>(count));
         g.insn.undefined = shift_undefined(kind, count, bits);
       }},
      {"not neg mul div",
       [](Gen& g) {
         g.prefixes(true);
         int kind = 2 + static_cast<int>(pick(g.rng, 6));
         g.op({static_cast<uint8_t>(0xF6 + pick(g.rng, 2))});
         g.modrm(kind);
         if (kind >= 4) g.insn.undefined = SF | ZF | AF | PF;
         if (kind >= 6) g.insn.undefined = CF | OF | SF | ZF | AF | PF;
       }},
      {"imul forms",
       [](Gen& g) {
         g.prefixes(true);
         g.insn.undefined = SF | ZF | AF | PF;
         switch (pick(g.rng, 3)) {
           case 0:
             g.op({0x69}), g.modrm(), g.imm(g.word());
             break;
           case 1:
             g.op({0x6B}), g.modrm(), g.imm(1);
             break;
           default:
             g.op({0x0F, 0xAF}), g.modrm();
             break;
         }
       }},
      {"strings",
       [](Gen& g) {
         const uint8_t ops[] = {0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
         g.insn.setup = {0xB9, static_cast<uint8_t>(pick(g.rng, 24)), 0};  // MOV CX, n
         if (coin(g.rng)) g.op({static_cast<uint8_t>(0xF2 + pick(g.rng, 2))});
         g.prefixes(true);
         g.op({ops[pick(g.rng, 10)]});
       }},
      {"decimal adjust",
       [](Gen& g) {
         switch (pick(g.rng, 3)) {
           case 0:
             g.op({static_cast<uint8_t>(pick(g.rng, 2) ? 0x27 : 0x2F)});
             g.insn.undefined = OF;
             break;
           case 1:
             g.op({static_cast<uint8_t>(pick(g.rng, 2) ? 0x37 : 0x3F)});
             g.insn.undefined = OF | SF | ZF | PF;
             break;
           default:
             g.op({static_cast<uint8_t>(pick(g.rng, 2) ? 0xD4 : 0xD5)});
             g.imm(1);
             g.insn.undefined = OF | AF | CF;
         }
       }},
      {"xlat",
       [](Gen& g) {
         g.prefixes(false);
         g.op({0xD7});
       }},
      {"stack",
       [](Gen& g) {
         g.prefixes(true);
         switch (pick(g.rng, 9)) {
           case 0:
             g.op({static_cast<uint8_t>(0x50 + pick(g.rng, 16))});
             break;
           case 1:
             g.op({0x68}), g.imm(g.word());
             break;
           case 2:
             g.op({0x6A}), g.imm(1);
             break;
           case 3: {
             const uint8_t ops[] = {0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F};
             g.op({ops[pick(g.rng, 7)]});
             break;
           }
           case 4:
             g.op({static_cast<uint8_t>(0x60 + pick(g.rng, 2))});
             break;
           case 5:
             g.op({0xFF}), g.modrm(6);
             break;
           case 6:
             g.op({0x8F}), g.modrm(0);
             break;
           case 7:
             g.op({0xC8}), g.imm(2), g.insn.bytes.push_back(static_cast<uint8_t>(pick(g.rng, 4)));
             break;
           default:
             g.op({static_cast<uint8_t>(pick(g.rng, 2) ? 0xC9 : 0x9C)});
             break;
         }
       }},
      {"popf",
       [](Gen& g) {
         // A flags word without the trap flag.
         uint16_t f = static_cast<uint16_t>(pick(g.rng, 65536) & ~0x0100);
         g.insn.setup = {0x68, static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)};
         g.op({0x9D});
       }},
      {"conditional jumps",
       [](Gen& g) {
         // Taken or not, the INC AX between shows which.
         if (coin(g.rng)) {
           g.op({static_cast<uint8_t>(0x70 + pick(g.rng, 16)), 0x01, 0x40});
         } else if (coin(g.rng)) {
           g.op({0x0F, static_cast<uint8_t>(0x80 + pick(g.rng, 16)), 0x01, 0x00, 0x40});
         } else {
           if (coin(g.rng)) g.insn.setup = {0xB9, static_cast<uint8_t>(pick(g.rng, 3)), 0};
           g.op({static_cast<uint8_t>(0xE0 + pick(g.rng, 4)), 0x01, 0x40});
         }
       }},
      {"arithmetic then a condition",
       [](Gen& g) {
         // Two registers set to values at the edges of the sizes (often the same), ADD,
         // ADC, SUB, SBB, CMP, NEG, INC or DEC of them, then SETcc or Jcc on what it set.
         const uint32_t edges[] = {0,          1,          0x7F,       0x80,       0xFF,
                                   0x7FFF,     0x8000,     0xFFFF,     0x7FFFFFFF, 0x80000000,
                                   0xFFFFFFFF, 0x00008001, 0xFFFF7FFF, 0x12345678};
         int r1 = static_cast<int>(pick(g.rng, 8)), r2 = static_cast<int>(pick(g.rng, 8));
         if (r1 == 4) r1 = 0;
         if (r2 == 4) r2 = 3;
         uint32_t v1 = edges[pick(g.rng, 14)];
         uint32_t v2 = coin(g.rng) ? v1 : edges[pick(g.rng, 14)];
         g.insn.setup = {0x66, static_cast<uint8_t>(0xB8 + r1)};
         put32(g.insn.setup, v1);
         g.insn.setup.insert(g.insn.setup.end(), {0x66, static_cast<uint8_t>(0xB8 + r2)});
         put32(g.insn.setup, v2);
         g.prefixes(false);
         int w = static_cast<int>(pick(g.rng, 2));
         switch (pick(g.rng, 3)) {
           case 0: {
             const int alu[] = {0, 2, 3, 5, 7};
             g.op({static_cast<uint8_t>(alu[pick(g.rng, 5)] << 3 | w)});
             g.op({static_cast<uint8_t>(0xC0 | r2 << 3 | r1)});
             break;
           }
           case 1:
             g.op({static_cast<uint8_t>(0xF6 + w), static_cast<uint8_t>(0xD8 | r1)});
             break;
           default:
             g.op({static_cast<uint8_t>(0xFE + w),
                   static_cast<uint8_t>(0xC0 | pick(g.rng, 2) << 3 | r1)});
             break;
         }
         uint8_t cc = static_cast<uint8_t>(pick(g.rng, 16));
         if (coin(g.rng))
           g.op({0x0F, static_cast<uint8_t>(0x90 + cc),
                 static_cast<uint8_t>(0xC0 | pick(g.rng, 8))});
         else
           g.op({static_cast<uint8_t>(0x70 + cc), 0x01, 0x40});
       }},
      {"setcc",
       [](Gen& g) {
         g.prefixes(true);
         g.op({0x0F, static_cast<uint8_t>(0x90 + pick(g.rng, 16))});
         g.modrm(0);
       }},
      {"movzx movsx",
       [](Gen& g) {
         g.prefixes(true);
         const uint8_t ops[] = {0xB6, 0xB7, 0xBE, 0xBF};
         g.op({0x0F, ops[pick(g.rng, 4)]});
         g.modrm();
       }},
      {"bit tests",
       [](Gen& g) {
         g.prefixes(true);
         g.insn.undefined = OF | SF | ZF | AF | PF;
         if (coin(g.rng)) {
           const uint8_t ops[] = {0xA3, 0xAB, 0xB3, 0xBB};
           g.op({0x0F, ops[pick(g.rng, 4)]});
           // A register bit offset reaches words far from the operand: keep it near.
           g.modrm();
           g.insn.address32 = true;
         } else {
           g.op({0x0F, 0xBA});
           g.modrm(4 + static_cast<int>(pick(g.rng, 4)));
           g.imm(1);
         }
       }},
      {"bit scans",
       [](Gen& g) {
         g.prefixes(true);
         g.insn.undefined = CF | OF | SF | AF | PF;
         g.op({0x0F, static_cast<uint8_t>(0xBC + pick(g.rng, 2))});
         g.modrm();
       }},
      {"double shifts",
       [](Gen& g) {
         g.prefixes(true);
         unsigned count = pick(g.rng, g.o32 ? 32 : 17);
         bool by_cl = coin(g.rng);
         uint8_t o = static_cast<uint8_t>((coin(g.rng) ? 0xA4 : 0xAC) + (by_cl ? 1 : 0));
         if (by_cl) g.insn.setup = {0xB1, static_cast<uint8_t>(count)};
         g.op({0x0F, o});
         g.modrm();
         if (!by_cl) g.insn.bytes.push_back(static_cast<uint8_t>(count));
         if (count) g.insn.undefined = AF | (count != 1 ? OF : 0);
       }},
      {"bswap",
       [](Gen& g) {
         g.op({0x66, 0x0F, static_cast<uint8_t>(0xC8 + pick(g.rng, 8))});
       }},
      {"far pointers",
       [](Gen& g) {
         g.prefixes(true);
         switch (pick(g.rng, 4)) {
           case 0:
             g.op({static_cast<uint8_t>(0xC4 + pick(g.rng, 2))});
             break;
           case 1:
             g.op({0x0F, 0xB2});
             break;
           case 2:
             g.op({0x0F, 0xB4});
             break;
           default:
             g.op({0x0F, 0xB5});
             break;
         }
         g.modrm(-1, true);
       }},
      {"fs gs stack",
       [](Gen& g) {
         g.prefixes(false);
         const uint8_t ops[] = {0xA0, 0xA1, 0xA8, 0xA9};
         g.op({0x0F, ops[pick(g.rng, 4)]});
       }},
      {"near calls",
       [](Gen& g) {
         if (coin(g.rng))
           g.op({0xE8, 0x01, 0x00, 0x40});  // over an INC AX
         else
           g.op({0xEB, 0x01, 0x40});
       }},
  };
  return all;
}

struct Outcome {
  Registers regs;
  std::vector<int> vectors;  // the interrupts seen, the last one ending the block
  Registers at_vector;
  Cpu::Stop stop = Cpu::Stop::slice_over;
  std::string fault;
};

// Both cores on memories that start the same.
class Cores {
 public:
  Cores() : ours_(ours_memory_), unicorn_(unicorn_memory_) {
    for (Cpu* c : {static_cast<Cpu*>(&ours_), static_cast<Cpu*>(&unicorn_)}) {
      c->on_interrupt([this, c](uint8_t n, Registers& r) {
        Outcome& o = c == &ours_ ? ours_out_ : unicorn_out_;
        o.vectors.push_back(n);
        o.at_vector = r;
        c->stop();
      });
      c->on_invalid([this, c](Registers& r) {
        Outcome& o = c == &ours_ ? ours_out_ : unicorn_out_;
        o.vectors.push_back(-1);
        o.at_vector = r;
        c->stop();
      });
    }
  }
  const std::string& error() const { return unicorn_.error(); }
  GuestMemory& ours_memory() { return ours_memory_; }
  GuestMemory& unicorn_memory() { return unicorn_memory_; }

  // The same bytes into both memories.
  void write(uint32_t at, const Bytes& b) {
    ours_memory_.write(at, b.data(), static_cast<uint32_t>(b.size()));
    unicorn_memory_.write(at, b.data(), static_cast<uint32_t>(b.size()));
    ours_.forget_code(at, static_cast<uint32_t>(b.size()));
    unicorn_.forget_code(at, static_cast<uint32_t>(b.size()));
  }
  void run(const Registers& r, Outcome& ours, Outcome& unicorn) {
    ours_out_ = {}, unicorn_out_ = {};
    ours_.set_registers(r);
    unicorn_.set_registers(r);
    ours_out_.stop = ours_.run(0);
    unicorn_out_.stop = unicorn_.run(0);
    ours_out_.fault = ours_.fault_text();
    unicorn_out_.fault = unicorn_.fault_text();
    ours_out_.regs = ours_.registers();
    unicorn_out_.regs = unicorn_.registers();
    ours = ours_out_, unicorn = unicorn_out_;
  }
  // Where the memories differ first (-1: nowhere); makes them the same again.
  long memory_difference() {
    const uint8_t* a = ours_memory_.data();
    const uint8_t* b = unicorn_memory_.data();
    if (std::memcmp(a, b, megabyte) == 0) return -1;
    long at = 0;
    while (a[at] == b[at]) ++at;
    std::memcpy(ours_memory_.data(), b, megabyte);
    return at;
  }

 private:
  GuestMemory ours_memory_, unicorn_memory_;
  FastCpu ours_;
  UnicornCpu unicorn_;
  Outcome ours_out_, unicorn_out_;
};

std::string hex(const Bytes& b) {
  std::string s;
  char t[4];
  for (uint8_t x : b) std::snprintf(t, sizeof t, "%02X ", x), s += t;
  return s;
}

std::string show(const Registers& r) {
  char t[200];
  std::snprintf(t, sizeof t,
                "AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X BP=%04X SP=%04X "
                "CS=%04X DS=%04X ES=%04X SS=%04X IP=%04X FL=%04X",
                r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.cs, r.ds, r.es, r.ss, r.ip,
                r.flags);
  return t;
}

// The block: FS, GS and the 32-bit registers set, the setup, the instruction, then the
// 32-bit registers, FS and GS stored (through CS) and INT 3.
Bytes block(const Insn& insn, const uint32_t (&regs)[8]) {
  Bytes b;
  b.insert(b.end(), {0xB8});
  put16(b, fs_segment);
  b.insert(b.end(), {0x8E, 0xE0, 0xB8});  // MOV FS, AX; MOV AX, gs
  put16(b, gs_segment);
  b.insert(b.end(), {0x8E, 0xE8});  // MOV GS, AX
  for (int i = 0; i < 8; ++i) {
    b.insert(b.end(), {0x66, static_cast<uint8_t>(0xB8 + i)});
    put32(b, regs[i]);
  }
  b.insert(b.end(), insn.setup.begin(), insn.setup.end());
  b.insert(b.end(), insn.bytes.begin(), insn.bytes.end());
  for (int i = 0; i < 8; ++i) {
    b.insert(b.end(), {0x2E, 0x66, 0x89, static_cast<uint8_t>(0x06 | i << 3)});
    put16(b, store_area + i * 4);
  }
  b.insert(b.end(), {0x2E, 0x8C, 0x26});  // MOV CS:[..], FS
  put16(b, store_area + 32);
  b.insert(b.end(), {0x2E, 0x8C, 0x2E});  // MOV CS:[..], GS
  put16(b, store_area + 34);
  b.push_back(0xCC);
  return b;
}

TEST(CoreDifferential, EveryInstructionFormAgreesWithUnicorn) {
  Cores cores;
  ASSERT_EQ(cores.error(), "");
  Rng rng(20270103);
  // Random data under the data, stack and FS/GS segments, the same in both.
  Bytes noise(0x50000 - 0x10000);
  for (auto& x : noise) x = static_cast<uint8_t>(rng());
  cores.write(0x10000, noise);
  // Every vector points to an IRET, as on a PC.
  Bytes vectors;
  for (int n = 0; n < 256; ++n) put16(vectors, 0), put16(vectors, 0xF000);
  cores.write(0, vectors);
  cores.write(0xF0000, {0xCF});

  int failures = 0;
  for (const Form& form : forms()) {
    int cases = 0, faulted = 0;
    for (int n = 0; n < 400 && failures < 20; ++n) {
      Gen g{rng, {}};
      form.make(g);
      Registers r;
      uint32_t regs[8];
      for (auto& v : regs) v = static_cast<uint32_t>(rng());
      if (g.insn.address32)
        for (auto& v : regs) v &= 0xFFFF;
      regs[4] = 0x0100 + (pick(rng, 0x7F00) & ~1u);
      r.ax = static_cast<uint16_t>(regs[0]), r.cx = static_cast<uint16_t>(regs[1]);
      r.dx = static_cast<uint16_t>(regs[2]), r.bx = static_cast<uint16_t>(regs[3]);
      r.sp = static_cast<uint16_t>(regs[4]), r.bp = static_cast<uint16_t>(regs[5]);
      r.si = static_cast<uint16_t>(regs[6]), r.di = static_cast<uint16_t>(regs[7]);
      r.cs = code_segment, r.ds = data_segment, r.es = data_segment, r.ss = stack_segment;
      r.ip = 0;
      r.flags = static_cast<uint16_t>(0x0202 | (rng() & 0x0CD5));
      Bytes code = block(g.insn, regs);
      cores.write(uint32_t{code_segment} * 16, code);
      Outcome ours, unicorn;
      cores.run(r, ours, unicorn);
      ++cases;
      std::string what = std::string(form.name) + ": " + hex(g.insn.setup) + "| " +
                         hex(g.insn.bytes) + "\n  before  " + show(r) + "\n  32-bit ";
      for (uint32_t v : regs) {
        char t[12];
        std::snprintf(t, sizeof t, "%08X ", v);
        what += t;
      }
      // A divide error: Unicorn, in these runs, mostly stops at the instruction without
      // reporting it (or reports a double fault), though a PC's vectors are set up; ours
      // must have stopped there with INT 0.
      bool divide_error = ours.vectors == std::vector<int>{0} &&
                          ours.at_vector.ip == unicorn.regs.ip &&
                          (unicorn.vectors.empty() || unicorn.vectors == std::vector<int>{8});
      if (divide_error) {
        ++faulted;
        if (cores.memory_difference() >= 0) {
          ADD_FAILURE() << what << "\n  memory differs after a divide error";
          ++failures;
        }
        continue;
      }
      if (ours.vectors != unicorn.vectors) {
        ADD_FAILURE() << what << "\n  vectors ours " << ours.vectors.size() << " last "
                      << (ours.vectors.empty() ? 0 : ours.vectors.back()) << ", unicorn "
                      << unicorn.vectors.size() << " last "
                      << (unicorn.vectors.empty() ? 0 : unicorn.vectors.back()) << " ("
                      << unicorn.fault << ") " << show(unicorn.regs);
        ++failures;
        cores.memory_difference();
        continue;
      }
      if (!ours.vectors.empty() && ours.vectors.back() != 3) ++faulted;
      uint16_t mask = static_cast<uint16_t>(~g.insn.undefined);
      Registers a = ours.at_vector, b = unicorn.at_vector;
      a.flags &= mask, b.flags &= mask;
      bool same = show(a) == show(b);
      long diff = cores.memory_difference();
      if (!same || diff >= 0) {
        ADD_FAILURE() << what << "\n  ours    " << show(a) << "\n  unicorn " << show(b)
                      << (diff >= 0 ? "\n  memory differs at " + std::to_string(diff) : "");
        ++failures;
      }
    }
    // Every form ran, and did not mostly end in a fault.
    EXPECT_GT(cases, faulted) << form.name;
  }
}

// Register instructions one after another, as a block holds them: the flags of most are
// overwritten by the next before anything reads them, which our core may leave
// uncomputed; the results, and the flags where a later one reads them (ADC, SBB, SETcc,
// CMC), must still be right. An ADD ends each sequence so that every flag at
// the end is defined.
Bytes register_instruction(Rng& rng) {
  Bytes b;
  bool o32 = coin(rng);
  int bits = 8;
  auto rm = [&](int reg) { b.push_back(static_cast<uint8_t>(0xC0 | reg << 3 | pick(rng, 8))); };
  auto prefix = [&] {
    if (o32) b.push_back(0x66);
  };
  switch (pick(rng, 12)) {
    case 0: {  // ALU r/m, r and r, r/m
      prefix();
      b.push_back(static_cast<uint8_t>(pick(rng, 8) << 3 | pick(rng, 4)));
      rm(static_cast<int>(pick(rng, 8)));
      break;
    }
    case 1: {  // ALU with an immediate
      prefix();
      const uint8_t ops[] = {0x80, 0x81, 0x83};
      uint8_t o = ops[pick(rng, 3)];
      b.push_back(o);
      rm(static_cast<int>(pick(rng, 8)));
      int size = o == 0x81 ? (o32 ? 4 : 2) : 1;
      for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(rng()));
      break;
    }
    case 2:  // INC, DEC
      prefix();
      if (coin(rng)) {
        b.push_back(static_cast<uint8_t>(0x40 + pick(rng, 16)));
      } else {
        b.push_back(static_cast<uint8_t>(0xFE + pick(rng, 2)));
        rm(static_cast<int>(pick(rng, 2)));
      }
      break;
    case 3: {  // shifts and rotates by 1 up to the operand's width less one
      prefix();
      bool w = coin(rng);
      if (w) bits = o32 ? 32 : 16;
      if (coin(rng)) {
        b.push_back(w ? 0xC1 : 0xC0);
        rm(static_cast<int>(pick(rng, 8)));
        b.push_back(static_cast<uint8_t>(1 + pick(rng, bits - 1)));
      } else {
        b.push_back(w ? 0xD1 : 0xD0);
        rm(static_cast<int>(pick(rng, 8)));
      }
      break;
    }
    case 4:  // TEST
      prefix();
      b.push_back(static_cast<uint8_t>(0x84 + pick(rng, 2)));
      rm(static_cast<int>(pick(rng, 8)));
      break;
    case 5:  // MOV
      prefix();
      if (coin(rng)) {
        b.push_back(static_cast<uint8_t>(0x88 + pick(rng, 4)));
        rm(static_cast<int>(pick(rng, 8)));
      } else {
        uint8_t o = static_cast<uint8_t>(0xB0 + pick(rng, 16));
        b.push_back(o);
        int size = o >= 0xB8 ? (o32 ? 4 : 2) : 1;
        for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(rng()));
      }
      break;
    case 6:  // XCHG
      prefix();
      b.push_back(static_cast<uint8_t>(0x86 + pick(rng, 2)));
      rm(static_cast<int>(pick(rng, 8)));
      break;
    case 7: {  // the flag instructions that read or set CF, SAHF, CBW, CWD
      const uint8_t ops[] = {0xF5, 0xF8, 0xF9, 0x9E, 0x98, 0x99};
      b.push_back(ops[pick(rng, 6)]);
      break;
    }
    case 8:  // SETcc on CF, ZF, SF and PF (OF and AF are left undefined by some here)
      b.push_back(0x0F);
      b.push_back(static_cast<uint8_t>(0x92 + pick(rng, 10)));
      rm(0);
      break;
    case 9:  // LEA with a 16-bit address
      prefix();
      b.push_back(0x8D);
      b.push_back(static_cast<uint8_t>(0x40 | pick(rng, 8) << 3 | pick(rng, 8)));
      b.push_back(static_cast<uint8_t>(rng()));
      break;
    case 10: {  // MOVZX, MOVSX
      prefix();
      const uint8_t ops[] = {0xB6, 0xB7, 0xBE, 0xBF};
      b.push_back(0x0F);
      b.push_back(ops[pick(rng, 4)]);
      rm(static_cast<int>(pick(rng, 8)));
      break;
    }
    default:  // ADC, SBB of registers, which read CF
      prefix();
      b.push_back(static_cast<uint8_t>(0x11 + 8 * pick(rng, 2)));
      rm(static_cast<int>(pick(rng, 8)));
      break;
  }
  return b;
}

TEST(CoreDifferential, RegisterSequencesAgreeWithUnicorn) {
  Cores cores;
  ASSERT_EQ(cores.error(), "");
  Rng rng(20270104);
  Bytes vectors;
  for (int n = 0; n < 256; ++n) put16(vectors, 0), put16(vectors, 0xF000);
  cores.write(0, vectors);
  cores.write(0xF0000, {0xCF});
  int failures = 0;
  for (int n = 0; n < 3000 && failures < 20; ++n) {
    Insn insn;
    int length = 2 + static_cast<int>(pick(rng, 10));
    for (int i = 0; i < length; ++i) {
      Bytes one = register_instruction(rng);
      insn.bytes.insert(insn.bytes.end(), one.begin(), one.end());
    }
    insn.bytes.push_back(0x01);  // ADD r/m16, r16 of two registers
    insn.bytes.push_back(static_cast<uint8_t>(0xC0 | pick(rng, 64)));
    uint32_t regs[8];
    for (auto& v : regs) v = static_cast<uint32_t>(rng());
    regs[4] = 0x0100 + (pick(rng, 0x7F00) & ~1u);
    Registers r;
    r.ax = static_cast<uint16_t>(regs[0]), r.cx = static_cast<uint16_t>(regs[1]);
    r.dx = static_cast<uint16_t>(regs[2]), r.bx = static_cast<uint16_t>(regs[3]);
    r.sp = static_cast<uint16_t>(regs[4]), r.bp = static_cast<uint16_t>(regs[5]);
    r.si = static_cast<uint16_t>(regs[6]), r.di = static_cast<uint16_t>(regs[7]);
    r.cs = code_segment, r.ds = data_segment, r.es = data_segment, r.ss = stack_segment;
    r.flags = static_cast<uint16_t>(0x0202 | (rng() & 0x0CD5));
    cores.write(uint32_t{code_segment} * 16, block(insn, regs));
    Outcome ours, unicorn;
    cores.run(r, ours, unicorn);
    long diff = cores.memory_difference();
    if (ours.vectors != unicorn.vectors || show(ours.at_vector) != show(unicorn.at_vector) ||
        diff >= 0) {
      ADD_FAILURE() << hex(insn.bytes) << "\n  before  " << show(r) << "\n  ours    "
                    << show(ours.at_vector) << "\n  unicorn " << show(unicorn.at_vector)
                    << (diff >= 0 ? "\n  memory differs at " + std::to_string(diff) : "");
      ++failures;
    }
  }
}

}  // namespace
}  // namespace realmode
