// Our own x86 core for real mode: an interpreter working straight on the guest's
// megabyte, with the 8086/186/286 instruction set, the 386's operand and address size
// prefixes, its 32-bit registers, FS and GS, and its flags computed only when read; a 387
// beside it (x87.h). Code is decoded once into blocks (a run of instructions up to a jump), kept by
// CS:IP; each instruction of a block is a record of its handler and its decoded operands, and each
// handler goes straight on to the next one's. A store into a small page that holds decoded code
// drops the blocks decoded from that page. INT n, CPU exceptions, unknown opcodes and ports go to
// the same handlers as on Unicorn's core, with the same registers.
#pragma once

#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/x87.h"

namespace realmode {

class FastCpu final : public Cpu {
 public:
  explicit FastCpu(GuestMemory& memory);
  ~FastCpu() override;

  const char* name() const override { return "ours"; }
  Registers registers() override;
  void set_registers(const Registers& r) override;
  Stop run(uint64_t microseconds) override;
  void stop() override { stop_ = true; }
  // Drops the blocks decoded from these bytes (writes through the GuestMemory do it too).
  void forget_code(uint32_t address, uint32_t count) override;

  enum class Lazy : uint8_t { none, add, adc, sub, sbb, logic, inc, dec };

 private:
  friend struct Exec;
  friend struct Ops;
  friend struct Decoder;
  struct Block;
  uint32_t flags();  // EFLAGS with the arithmetic flags brought up to date
  void set_flags(uint32_t f);

  // The block that starts at CS:IP, decoded now if it is not kept.
  Block* block_at(uint16_t cs, uint16_t ip);
  // Bytes [address, address + count) of the megabyte were written: the blocks decoded
  // from any of them are dropped.
  void code_written(uint32_t address, uint32_t count);
  void drop_page(uint32_t page);
  void forget_all();  // past most_blocks, all go

  GuestMemory& memory_;
  uint8_t* mem_;
  uint32_t r_[9] = {};    // EAX..EDI, and a 0 for an address without a base or an index
  uint16_t seg_[6] = {};  // ES, CS, SS, DS, FS, GS
  uint32_t ip_ = 0;
  uint32_t eflags_ = 0x0202;
  // The last arithmetic operation: the flags it set are worked out from it when read.
  Lazy lazy_ = Lazy::none;
  uint8_t lazy_bits_ = 16;
  uint32_t lazy_a_ = 0, lazy_b_ = 0, lazy_res_ = 0;
  // The control registers: CR0 as a 386 with a 387 starts (ET), CR2-CR4.
  uint32_t cr_[5] = {0x00000010, 0, 0, 0, 0};
  X87 fpu_;
  bool stop_ = false;

  // The blocks, by CS:IP (CS << 16 | IP), and a table of the latest looked up.
  std::unordered_map<uint32_t, std::unique_ptr<Block>> blocks_;
  struct Recent {
    uint32_t key = 0xFFFFFFFFu;
    Block* block = nullptr;
  };
  static constexpr size_t most_blocks = 65536;
  static constexpr uint32_t recent_size = 4096;
  static uint32_t recent_index(uint32_t key) {
    return (key ^ (key >> 16) * 0x9E5u) & (recent_size - 1);
  }
  std::unique_ptr<Recent[]> recent_;
  // For each small page, the blocks decoded from it (some may have gone since); the
  // page's mark in the GuestMemory says it has any; a bit for each byte decoded.
  std::vector<std::vector<uint32_t>> page_blocks_;
  uint8_t* marks_;
  std::unique_ptr<uint64_t[]> code_bytes_;
  // Blocks dropped while one runs, freed once it has returned.
  std::vector<std::unique_ptr<Block>> dropped_;
  Block* running_ = nullptr;
  // A store changed the block that runs: it ends after the instruction.
  bool code_changed_ = false;
  uint32_t epoch_ = 1;  // counts the drops: a block's links to others hold till the next
};

}  // namespace realmode
