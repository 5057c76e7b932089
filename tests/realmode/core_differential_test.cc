// Our x86 core against Unicorn's: generated instructions of every form, with random
// registers (their 32-bit upper halves too) and random memory, run as one block on both;
// the 16-bit registers, the flags Intel defines for the instruction, every 32-bit
// register, FS and GS (stored by the block's end) and the whole megabyte must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/realmode/coretest/core_pair.h"
#include "tests/realmode/coretest/instruction_forms.h"

namespace realmode::coretest {
namespace {

using Rng = SeededSource;

TEST(CoreDifferential, EveryInstructionFormAgreesWithUnicorn) {
  CorePair cores;
  ASSERT_EQ(cores.error(), "");
  Rng rng(20270103);
  // Random data under the data, stack and FS/GS segments, the same in both.
  Bytes noise(0x50000 - 0x10000);
  for (auto& x : noise) x = static_cast<uint8_t>(rng.word32());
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
      for (auto& v : regs) v = rng.word32();
      if (g.insn.address32)
        for (auto& v : regs) v &= 0xFFFF;
      regs[4] = 0x0100 + (pick(rng, 0x7F00) & ~1u);
      r.ax = static_cast<uint16_t>(regs[0]), r.cx = static_cast<uint16_t>(regs[1]);
      r.dx = static_cast<uint16_t>(regs[2]), r.bx = static_cast<uint16_t>(regs[3]);
      r.sp = static_cast<uint16_t>(regs[4]), r.bp = static_cast<uint16_t>(regs[5]);
      r.si = static_cast<uint16_t>(regs[6]), r.di = static_cast<uint16_t>(regs[7]);
      r.cs = code_segment, r.ds = data_segment, r.es = data_segment, r.ss = stack_segment;
      r.ip = 0;
      r.flags = static_cast<uint16_t>(0x0202 | (rng.word32() & 0x0CD5));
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
      if (divide_error(ours, unicorn)) {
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
      for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(rng.word32()));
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
        for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(rng.word32()));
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
      b.push_back(static_cast<uint8_t>(rng.word32()));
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
  CorePair cores;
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
    for (auto& v : regs) v = rng.word32();
    regs[4] = 0x0100 + (pick(rng, 0x7F00) & ~1u);
    Registers r;
    r.ax = static_cast<uint16_t>(regs[0]), r.cx = static_cast<uint16_t>(regs[1]);
    r.dx = static_cast<uint16_t>(regs[2]), r.bx = static_cast<uint16_t>(regs[3]);
    r.sp = static_cast<uint16_t>(regs[4]), r.bp = static_cast<uint16_t>(regs[5]);
    r.si = static_cast<uint16_t>(regs[6]), r.di = static_cast<uint16_t>(regs[7]);
    r.cs = code_segment, r.ds = data_segment, r.es = data_segment, r.ss = stack_segment;
    r.flags = static_cast<uint16_t>(0x0202 | (rng.word32() & 0x0CD5));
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

// Operands that cross offset FFFF, where a 386 raises INT 0Dh and neither core does: a
// far pointer (LES, LDS, LSS, LFS, LGS, 16 and 32 bits), BOUND's pair, a far JMP's and
// CALL's pointer, a word and a doubleword, at each of the last offsets. Both cores read
// on past the segment's 64 KB, the same bytes.
TEST(CoreDifferential, OperandsAcrossTheSegmentEndAgreeWithUnicorn) {
  CorePair cores;
  ASSERT_EQ(cores.error(), "");
  // INT 3 wherever a far jump may land; different bytes at the segment's start, at its
  // end and above its 64 KB.
  cores.write(0, Bytes(megabyte, 0xCC));
  Bytes low, end, high;
  for (int i = 0; i < 16; ++i) low.push_back(static_cast<uint8_t>(0x11 * i));
  for (int i = 0; i < 16; ++i) end.push_back(static_cast<uint8_t>(0x80 + 3 * i));
  for (int i = 0; i < 16; ++i) high.push_back(static_cast<uint8_t>(0xE0 + i));
  cores.write(uint32_t{data_segment} * 16, low);
  cores.write(uint32_t{data_segment} * 16 + 0xFFF0, end);
  cores.write(uint32_t{data_segment} * 16 + 0x10000, high);
  const Bytes forms[] = {{0xC4, 0x07},       {0x66, 0xC4, 0x07}, {0xC5, 0x07},
                         {0x0F, 0xB2, 0x07}, {0x0F, 0xB4, 0x07}, {0x66, 0x0F, 0xB5, 0x07},
                         {0x62, 0x07},       {0x66, 0x62, 0x07}, {0x8B, 0x07},
                         {0x66, 0x8B, 0x07}, {0xFF, 0x2F},       {0xFF, 0x1F}};
  int failures = 0;
  for (const Bytes& form : forms) {
    for (uint16_t bx = 0xFFF8; bx != 0; ++bx) {
      Bytes code = form;
      code.push_back(0xCC);
      cores.write(uint32_t{code_segment} * 16, code);
      Registers r;
      r.cs = code_segment, r.ds = r.es = data_segment, r.ss = stack_segment, r.sp = 0x1000;
      r.bx = bx;
      r.ax = 0x8A80;
      Outcome ours, unicorn;
      cores.run(r, ours, unicorn);
      long diff = cores.memory_difference();
      if ((ours.vectors != unicorn.vectors || show(ours.at_vector) != show(unicorn.at_vector) ||
           diff >= 0) &&
          failures++ < 20)
        ADD_FAILURE() << hex(form) << "with BX=" << std::hex << bx << "\n  ours    "
                      << show(ours.at_vector) << "\n  unicorn " << show(unicorn.at_vector)
                      << (diff >= 0 ? "\n  memory differs at " + std::to_string(diff) : "");
    }
  }
}

// RCL and RCR by CL in a block between two compares: the carry they rotate in is the
// first compare's (set or clear), the second overwrites every flag after them. 8, 16 and
// 32 bits, counts that rotate nothing, less than the width, all of it, past it.
TEST(CoreDifferential, RotatesThroughCarryByClReadTheCarryBeforeThem) {
  CorePair cores;
  ASSERT_EQ(cores.error(), "");
  const Bytes rotates[] = {{0xD2, 0xD2}, {0xD2, 0xDA},       {0xD3, 0xD2},
                           {0xD3, 0xDA}, {0x66, 0xD3, 0xD2}, {0x66, 0xD3, 0xDA}};
  const uint8_t counts[] = {0, 1, 5, 8, 9, 14, 16, 17, 31, 33};
  int failures = 0;
  for (const Bytes& rotate : rotates) {
    for (uint8_t count : counts) {
      for (uint8_t compared : {0x10, 0xF0}) {  // AL=80h below it or not: CF set or clear
        // MOV AL, 80h; CMP AL, x; MOV CL, count; the rotate of DL, DX or EDX; CMP AL, 1.
        Bytes code;
        code.reserve(16);
        for (uint8_t b :
             {uint8_t{0xB0}, uint8_t{0x80}, uint8_t{0x3C}, compared, uint8_t{0xB1}, count})
          code.push_back(b);
        for (uint8_t b : rotate) code.push_back(b);
        for (uint8_t b : {0x3C, 0x01, 0xCC}) code.push_back(b);
        cores.write(uint32_t{code_segment} * 16, code);
        Registers r;
        r.cs = code_segment, r.ds = r.es = data_segment, r.ss = stack_segment, r.sp = 0x1000;
        r.dx = 0x4321;
        Outcome ours, unicorn;
        cores.run(r, ours, unicorn);
        if (show(ours.at_vector) != show(unicorn.at_vector) && failures++ < 20)
          ADD_FAILURE() << hex(code) << "\n  ours    " << show(ours.at_vector) << "\n  unicorn "
                        << show(unicorn.at_vector);
      }
    }
  }
}

// The decimal adjusts (DAA, DAS, AAA, AAS) at the edges of AL and of the carries: AL
// below 6 with AF set, where AAA's carry and AAS's borrow reach AH (as on the 286 and
// after), nibbles at 9 and A, AL at 99h and 9Ah, AH at 0 and FF. Registers and every
// flag Intel defines after each must agree.
TEST(CoreDifferential, DecimalAdjustEdgesAgreeWithUnicorn) {
  CorePair cores;
  ASSERT_EQ(cores.error(), "");
  const uint8_t ops[] = {0x27, 0x2F, 0x37, 0x3F};
  const uint16_t values[] = {0x0000, 0x0005, 0x0100, 0x0103, 0x00FA, 0x00FF, 0x0009,
                             0x000A, 0x0099, 0x009A, 0xFF00, 0xFF05, 0x01F9, 0x0090};
  const uint16_t carries[] = {0, AF, CF, AF | CF};
  int failures = 0;
  for (uint8_t op : ops) {
    // DAA and DAS leave OF undefined; AAA and AAS OF, SF, ZF and PF.
    uint16_t compared = static_cast<uint16_t>(op < 0x30 ? ~OF : ~(OF | SF | ZF | PF));
    for (uint16_t ax : values) {
      for (uint16_t carry : carries) {
        cores.write(uint32_t{code_segment} * 16, {op, 0xCC});
        Registers r;
        r.cs = code_segment, r.ds = r.es = data_segment, r.ss = stack_segment, r.sp = 0x1000;
        r.ax = ax;
        r.flags = static_cast<uint16_t>(0x0202 | carry);
        Outcome ours, unicorn;
        cores.run(r, ours, unicorn);
        Registers a = ours.at_vector, b = unicorn.at_vector;
        a.flags &= compared, b.flags &= compared;
        if (show(a) != show(b) && failures++ < 20)
          ADD_FAILURE() << hex({op}) << "with AX=" << std::hex << ax << " flags " << r.flags
                        << "\n  ours    " << show(a) << "\n  unicorn " << show(b);
      }
    }
  }
}

}  // namespace
}  // namespace realmode::coretest
