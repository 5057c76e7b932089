// Loading a DOS program into conventional memory as DOS 5 does: the environment block
// (its strings, then the program's own path), the PSP with the command tail and the
// two FCBs filled from it, the .COM image at PSP:0100 or the MZ .EXE load module with
// its relocations applied, and the registers a program finds at its first instruction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/guest_memory.h"
#include "realmode/memory_arena.h"

namespace realmode {

struct LoadRequest {
  std::vector<uint8_t> image;            // the program file
  std::string program_path;              // its full DOS path ("C:\GAME\PLAY.COM")
  std::vector<std::string> environment;  // "NAME=value"
  std::string tail;                      // the command tail as passed, without its CR
  uint16_t parent_psp = 0;
  bool (*drive_exists)(int) = nullptr;  // for the FCBs' drive check
};

struct LoadResult {
  uint16_t error = 0;  // a DOS error code: 8 no memory, 11 bad format; 0 loaded
  uint16_t psp = 0;
  uint16_t environment = 0;
  Registers registers;
};

// True for an MZ (or ZM) header.
bool is_mz(const std::vector<uint8_t>& image);

LoadResult load_program(GuestMemory& memory, MemoryArena& arena, const LoadRequest& request);

// INT 21h/4Bh 03h: an overlay, the load module of an .EXE (its relocations adding
// `relocation`) or a whole .COM image, put at `segment` in memory the program owns.
// Gives 0, or 11 for a damaged header.
uint16_t load_overlay(GuestMemory& memory, const std::vector<uint8_t>& image, uint16_t segment,
                      uint16_t relocation);

// The PSP's fields that services read and write.
namespace psp {
inline constexpr uint16_t top_of_memory = 0x02;
inline constexpr uint16_t terminate_vector = 0x0A;
inline constexpr uint16_t break_vector = 0x0E;
inline constexpr uint16_t critical_vector = 0x12;
inline constexpr uint16_t parent = 0x16;
inline constexpr uint16_t handles = 0x18;  // the job file table, 20 bytes
inline constexpr uint16_t environment = 0x2C;
inline constexpr uint16_t handle_count = 0x32;
inline constexpr uint16_t handle_pointer = 0x34;
inline constexpr uint16_t fcb1 = 0x5C;
inline constexpr uint16_t fcb2 = 0x6C;
inline constexpr uint16_t tail = 0x80;
}  // namespace psp

}  // namespace realmode
