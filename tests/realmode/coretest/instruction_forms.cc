/*
 * Builds 16-bit real-mode machine code byte by byte. Each entry of the forms() table draws its
 * choices from the Gen's Source, appends prefixes, opcode, operands and immediate to the Insn, and
 * notes the flags left undefined. block() then joins the prologue, the setup, the instruction and
 * the epilogue into one run. The entries keep no state of their own, so the same draws give the
 * same bytes; adding, removing or reordering a draw changes what a seed or a fuzzer input
 * produces.
 */
#include "tests/realmode/coretest/instruction_forms.h"

namespace realmode::coretest {

namespace {

constexpr uint16_t CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080, OF = 0x0800;

// Flags after a shift or rotate by `count` of a `bits`-wide operand.
uint16_t shift_undefined(int kind, unsigned count, int bits) {
  // The processor uses only the low five bits of the count: 32 acts as 0 and changes no flag, 33
  // acts as 1.
  count &= 31;
  if (count == 0) return 0;
  uint16_t u = 0;
  if (kind >= 4) u |= AF;  // shifts
  // OF is defined for a count of one only. An SHR (kind 5) of a 16-bit operand by 20 gives AF, OF
  // and CF: 0x0811.
  if (count != 1) u |= OF;
  if (kind >= 4 && count >= static_cast<unsigned>(bits)) u |= CF;
  return u;
}

}  // namespace

const std::vector<Form>& forms() {
  // Built on the first call and kept until the program ends, so references to it stay valid.
  static const std::vector<Form> all = {
      {"alu r/m",
       [](Gen& g) {
         // Prefixes come first, not only in the bytes: they set o32 and a32, which word() and
         // modrm() read later to size the immediate and the displacement.
         g.prefixes(true);
         int alu = static_cast<int>(pick(g.rng, 8));
         // The low two bits choose direction and width: alu 5 (SUB) with 3 gives 2B, a register
         // from a register or memory, word-sized.
         g.op({static_cast<uint8_t>(alu << 3 | pick(g.rng, 4))});
         g.modrm();
         // OR, AND and XOR leave AF undefined; the arithmetic operations define all six status
         // flags.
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
         // 81 takes a full word or doubleword; 80 and 83 take one byte, which 83 sign-extends. The
         // immediate must follow the ModRM and its displacement.
         g.imm(o == 0x81 ? g.word() : 1);
         if (alu == 1 || alu == 4 || alu == 6) g.insn.undefined = AF;
       }},
      {"inc dec",
       [](Gen& g) {
         g.prefixes(true);
         if (coin(g.rng)) {
           g.op({static_cast<uint8_t>(0x40 + pick(g.rng, 16))});
         } else {
           // Only /0 (INC) and /1 (DEC): under FF the higher values of the reg field are calls,
           // jumps and a push.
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
             // Reg field 0 makes this TEST, which takes an immediate where NOT, NEG, MUL and DIV
             // under the same opcodes take none.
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
             // These opcodes have no ModRM; the offset follows directly, and its width goes by the
             // address size, not the operand size. Both limits keep it within the 64 KB segment.
             g.op({static_cast<uint8_t>(0xA0 + pick(g.rng, 4))});
             if (g.a32)
               put32(g.insn.bytes, pick(g.rng, 0x8000));
             else
               put16(g.insn.bytes, pick(g.rng, direct_limit));
             break;
           default:
             // LEA has no register form, so a memory operand is asked for.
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
           // 1 is left out: it names CS, which MOV cannot load.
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
         // Counts run to 39, past the five bits the processor keeps, so the masking is exercised
         // too.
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
         // The width is known only after the prefixes and this draw; it decides from which count
         // on a shift leaves CF undefined.
         if (w) o |= 1, bits = g.o32 ? 32 : 16;
         g.op({o});
         g.modrm(kind);
         // Only C0 and C1 carry the count as a byte, after any displacement; D0 and D1 imply one,
         // D2 and D3 read CL.
         if (o <= 0xC1) g.insn.bytes.push_back(static_cast<uint8_t>(count));
         g.insn.undefined = shift_undefined(kind, count, bits);
       }},
      {"not neg mul div",
       [](Gen& g) {
         g.prefixes(true);
         // 2 to 7 are NOT, NEG, MUL, IMUL, DIV and IDIV. A division may meet a zero divisor or a
         // quotient too large and end in INT 0 instead of reaching the epilogue.
         int kind = 2 + static_cast<int>(pick(g.rng, 6));
         g.op({static_cast<uint8_t>(0xF6 + pick(g.rng, 2))});
         g.modrm(kind);
         if (kind >= 4) g.insn.undefined = SF | ZF | AF | PF;
         // Replaces the set above for DIV and IDIV, which leave CF and OF undefined too; after a
         // multiplication those two are defined and tell whether the upper half is needed.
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
         // A count of 0 to 23 keeps a repeated instruction short; with 0 it does nothing at all.
         // Only CX is loaded, so under a 67 prefix the count is small only if the upper half of
         // ECX is 0, which address32 asks for.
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
             // The immediate is the number base, any byte rather than just 10; AAM with 0 raises a
             // divide error.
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
             // Pushes and pops of ES, SS and DS, and PUSH CS. There is no POP CS: on these
             // processors 0F opens the two-byte opcodes.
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
             // ENTER's frame size is 16 bits even under a 66 prefix, hence imm(2) and not word().
             // The last byte is the nesting level, 0 to 3.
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
         // PUSH imm16, low byte first: 0246h becomes 68 46 02. A trap flag set here would raise
         // INT 1 within the epilogue, before all registers were stored.
         g.insn.setup = {0x68, static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)};
         g.op({0x9D});
       }},
      {"conditional jumps",
       [](Gen& g) {
         // Taken or not, the INC AX between shows which.
         if (coin(g.rng)) {
           g.op({static_cast<uint8_t>(0x70 + pick(g.rng, 16)), 0x01, 0x40});
         } else if (coin(g.rng)) {
           // The displacement is two bytes because no 66 prefix is drawn here; with one, the
           // processor would read four and take the INC AX as part of it.
           g.op({0x0F, static_cast<uint8_t>(0x80 + pick(g.rng, 16)), 0x01, 0x00, 0x40});
         } else {
           // A CX of 0 to 2 reaches the edges: LOOP with 1 falls through, with 2 jumps, and with 0
           // wraps to FFFF and jumps, while JCXZ jumps on 0 alone.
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
         // ESP is not loaded with an edge value: register 4 is replaced by EAX here and by EBX
         // below. The two may still be the same register, which then holds v2, loaded last.
         if (r1 == 4) r1 = 0;
         if (r2 == 4) r2 = 3;
         uint32_t v1 = edges[pick(g.rng, 14)];
         uint32_t v2 = coin(g.rng) ? v1 : edges[pick(g.rng, 14)];
         g.insn.setup = {0x66, static_cast<uint8_t>(0xB8 + r1)};
         put32(g.insn.setup, v1);
         g.insn.setup.insert(g.insn.setup.end(), {0x66, static_cast<uint8_t>(0xB8 + r2)});
         put32(g.insn.setup, v2);
         // Any 66 drawn here applies to the arithmetic only; the SETcc or Jcc that follows has no
         // prefix.
         g.prefixes(false);
         int w = static_cast<int>(pick(g.rng, 2));
         switch (pick(g.rng, 3)) {
           case 0: {
             // ADD, ADC, SBB, SUB and CMP: all define every status flag, so nothing is marked
             // undefined for this form.
             const int alu[] = {0, 2, 3, 5, 7};
             g.op({static_cast<uint8_t>(alu[pick(g.rng, 5)] << 3 | w)});
             // Mod 3 with r1 as destination and r2 as source: SUB CX, BX is 29 D9.
             g.op({static_cast<uint8_t>(0xC0 | r2 << 3 | r1)});
             break;
           }
           case 1:
             g.op({static_cast<uint8_t>(0xF6 + w), static_cast<uint8_t>(0xD8 | r1)});
             break;
           default:
             // INC and DEC leave CF as it was, so a condition that reads carry sees the value from
             // before the block's arithmetic.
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
         // Only CF, which receives the tested bit, is compared.
         g.insn.undefined = OF | SF | ZF | AF | PF;
         if (coin(g.rng)) {
           const uint8_t ops[] = {0xA3, 0xAB, 0xB3, 0xBB};
           g.op({0x0F, ops[pick(g.rng, 4)]});
           // A register bit offset reaches words far from the operand: keep it near.
           g.modrm();
           // Set without a 67 prefix, for the upper halves it keeps at 0: a 32-bit bit offset is
           // then at most 65535, which reaches 8191 bytes past the operand.
           g.insn.address32 = true;
         } else {
           g.op({0x0F, 0xBA});
           // Reg fields 4 to 7 are BT, BTS, BTR and BTC; 0 to 3 are not instructions. Any
           // immediate will do, since it is taken modulo the operand's width.
           g.modrm(4 + static_cast<int>(pick(g.rng, 4)));
           g.imm(1);
         }
       }},
      {"bit scans",
       [](Gen& g) {
         g.prefixes(true);
         // ZF alone is defined: it tells whether the source was zero.
         g.insn.undefined = CF | OF | SF | AF | PF;
         g.op({0x0F, static_cast<uint8_t>(0xBC + pick(g.rng, 2))});
         g.modrm();
       }},
      {"double shifts",
       [](Gen& g) {
         g.prefixes(true);
         // A count above the operand's width leaves the result itself undefined, not just flags,
         // so 16-bit operands get 0 to 16 and 32-bit ones 0 to 31.
         unsigned count = pick(g.rng, g.o32 ? 32 : 17);
         bool by_cl = coin(g.rng);
         uint8_t o = static_cast<uint8_t>((coin(g.rng) ? 0xA4 : 0xAC) + (by_cl ? 1 : 0));
         if (by_cl) g.insn.setup = {0xB1, static_cast<uint8_t>(count)};
         g.op({0x0F, o});
         g.modrm();
         if (!by_cl) g.insn.bytes.push_back(static_cast<uint8_t>(count));
         // A count of 0 changes no flags; 1 leaves AF undefined, and 5 leaves AF and OF: 0x0810.
         if (count) g.insn.undefined = AF | (count != 1 ? OF : 0);
       }},
      {"bswap",
       [](Gen& g) {
         // The 66 is fixed, not drawn, because BSWAP of a 16-bit register has no defined result.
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
         // A far pointer can only come from memory; with mod 3 these opcodes are not pointer
         // loads.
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
         // Neither path returns: the CALL leaves its return address on the stack, and the block
         // runs on into the epilogue.
         if (coin(g.rng))
           g.op({0xE8, 0x01, 0x00, 0x40});  // over an INC AX
         else
           g.op({0xEB, 0x01, 0x40});
       }},
  };
  return all;
}

Bytes prologue(const uint32_t (&regs)[8], bool x87) {
  Bytes b;
  // The segments are loaded through AX, so this must come before the loop that gives EAX its
  // value.
  b.insert(b.end(), {0xB8});
  put16(b, fs_segment);
  b.insert(b.end(), {0x8E, 0xE0, 0xB8});  // MOV FS, AX; MOV AX, gs
  put16(b, gs_segment);
  b.insert(b.end(), {0x8E, 0xE8});  // MOV GS, AX
  // The index is the processor's register number: EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI. So
  // regs[4] is the stack pointer.
  for (int i = 0; i < 8; ++i) {
    b.insert(b.end(), {0x66, static_cast<uint8_t>(0xB8 + i)});
    put32(b, regs[i]);
  }
  if (x87) b.insert(b.end(), {0xDB, 0xE3});  // FNINIT
  return b;
}

Bytes epilogue(bool x87) {
  Bytes b;
  for (int i = 0; i < 8; ++i) {
    // The CS prefix keeps the stores in place even if the instruction changed DS. MOV alters no
    // flags, so those at the INT 3 are still the instruction's. For EBX (3) the bytes are 2E 66 89
    // 1E, then 800C.
    b.insert(b.end(), {0x2E, 0x66, 0x89, static_cast<uint8_t>(0x06 | i << 3)});
    put16(b, store_area + i * 4);
  }
  b.insert(b.end(), {0x2E, 0x8C, 0x26});  // MOV CS:[..], FS
  put16(b, store_area + 32);
  // The first 2E is the CS prefix, the last a ModRM byte naming GS and a direct address.
  b.insert(b.end(), {0x2E, 0x8C, 0x2E});  // MOV CS:[..], GS
  put16(b, store_area + 34);
  if (x87) {
    // FNSAVE also resets the coprocessor, so its state can be read only from the stored image
    // afterwards.
    b.insert(b.end(), {0x2E, 0xDD, 0x36});  // FNSAVE CS:[..]
    put16(b, x87_area);
  }
  // INT 3 marks the normal end; under CorePair its handler stops the core.
  b.push_back(0xCC);
  return b;
}

Bytes block(const Insn& insn, const uint32_t (&regs)[8]) {
  Bytes b = prologue(regs);
  // The setup follows the prologue because it overrides registers loaded there, such as CL for a
  // shift count. The setups consist of MOV and PUSH, which leave the flags alone.
  b.insert(b.end(), insn.setup.begin(), insn.setup.end());
  b.insert(b.end(), insn.bytes.begin(), insn.bytes.end());
  Bytes e = epilogue();
  b.insert(b.end(), e.begin(), e.end());
  return b;
}

}  // namespace realmode::coretest
