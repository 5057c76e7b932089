// The machine around a DOS program: its megabyte and CPU, the interrupt vectors and
// the ROM stubs they point to, the BIOS data area, the memory arena, the program's
// handles, keys and screen memory. INT n lands in interrupt(): a vector the program
// has taken over runs the program's own handler; our own vectors are answered by the
// services (dos_*_calls.cc, bios_calls.cc) through the platform's DOS and BIOS.
#pragma once

#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/guest_memory.h"
#include "platform/dos.h"
#include "realmode/handle_table.h"
#include "realmode/memory_arena.h"
#include "realmode/video_memory.h"

namespace realmode {

// Where our own code lives: the ROM segment, one stub of four bytes per vector
// ("INT n; IRET"), then the stubs that a handler of the program returns into.
inline constexpr uint16_t rom_segment = 0xF000;
inline constexpr uint16_t stub_offset(uint8_t vector) {
  return static_cast<uint16_t>(vector * 4);
}
enum class Return : uint8_t { break_handler = 0, critical_handler = 1, call5 = 2 };
inline constexpr uint16_t return_offset(Return r) {
  return static_cast<uint16_t>(0x400 + static_cast<int>(r) * 4);
}
// The first memory control block: below it the vectors, the BIOS data and our DOS data.
inline constexpr uint16_t first_mcb = 0x0700;
// Our DOS's own data: the list of lists, the country table, the DBCS table.
inline constexpr uint16_t dos_data_segment = 0x0060;

class Machine {
 public:
  Machine();

  // Empty when the machine is ready, else why not.
  const std::string& error() const { return error_; }

  // Loads the program (its DOS path, the tail as passed) and runs it to its end, which
  // ends this process with its exit code. Returns only when it cannot be loaded, with
  // the DOS error code.
  uint16_t run(const std::string& program, const std::string& tail);

  // ------------------------------------------------------------ for the services
  GuestMemory memory;
  // The core HVDOS_CPU or the machine's setting chose (a wrong name: error()).
  std::string cpu_problem;
  std::unique_ptr<Cpu> core{make_cpu(chosen_cpu(&cpu_problem), memory)};
  Cpu& cpu{*core};
  MemoryArena arena{memory, first_mcb};
  HandleTable handles;
  VideoMemory video{memory};

  uint16_t psp = 0;
  uint16_t dta_segment = 0, dta_offset = 0x80;
  uint16_t last_error = 0;
  bool break_checking = false;  // INT 21h/33h: BREAK ON
  std::string program_path;     // "C:\GAME\PLAY.COM"
  std::string program_name;     // "PLAY.COM", for messages
  // The searches of INT 21h/4Eh and 4Fh, by the number kept in the DTA.
  std::map<uint16_t, dos::FindState> searches;
  uint16_t next_search = 1;
  // Programs loaded by INT 21h/4Bh 01h that have not ended, innermost last: the PSP,
  // its parent's, and the stack the loading call was made on.
  struct LoadedChild {
    uint16_t psp = 0, parent = 0, ss = 0, sp = 0;
  };
  std::vector<LoadedChild> loaded_children;
  // The end of the program whose PSP is current, when INT 21h/4Bh 01h loaded it: its
  // memory is given back, its parent's PSP is current again, and the registers go to
  // the address in its PSP on its parent's stack. False for the program hvdos started.
  bool end_loaded_child(Registers& r, uint8_t code);
  // The files opened by FCB (INT 21h/0Fh, 16h), by the number kept in the FCB.
  std::map<uint16_t, dos::Handle> fcb_files;
  uint16_t next_fcb_file = 1;
  // A Ctrl-Break waiting for DOS to see it at its next call.
  bool break_pending = false;
  // Bytes typed for a read of the console that the reader has not taken yet.
  std::string console_rest;

  // Keys: INT 16h/01h looks at a key without taking it; what it saw waits here.
  std::optional<uint16_t> peek_key();
  uint16_t take_key();                                         // waits
  void push_key(uint16_t key) { keys_ahead_.push_back(key); }  // INT 16h/05h
  // A look at the keyboard found nothing. A program that polls in a loop lets the host
  // breathe; once a key script has run out, one that goes on polling ends as a program
  // waiting for a key does then, so that no script hangs.
  void idle_poll();

  // The vector as the program's IVT holds it, and whether it is still ours.
  uint32_t vector(uint8_t n) const;
  bool ours(uint8_t n) const;

  // Ends the program: the screen shows what it wrote, the exit code goes to the parent.
  [[noreturn]] void terminate(uint8_t code, dos::Termination how = dos::Termination::normal);
  // Ends the program because it asked for something this PC does not have: the screen
  // says "This PC <lacks>: PROGRAM <asked>", the exit code word says it was aborted.
  [[noreturn]] void refuse(const std::string& lacks, const std::string& asked);
  // The same for what DOSBox has (graphics, sound, EMS, XMS, raw disk): the program
  // goes on the machine's list of DOSBox programs. One that has changed no file yet
  // starts again from the start in DOSBox; one that has ends here, to run in DOSBox
  // from its next start. Refused as above when the machine's setting is dosbox=off,
  // and with a word that DOSBox is missing when it is not installed.
  [[noreturn]] void hand_over(const std::string& lacks, const std::string& asked);
  // The program created, wrote, renamed or deleted a file or directory, changed a
  // file's attributes or time, or started a program that may have (the services note
  // it): starting it again from the start would do that twice.
  void changed_files() { changed_files_ = true; }
  [[noreturn]] void unanswered(uint8_t vector, const Registers& r);

  // Ctrl-C seen by DOS (at a key read, or a Ctrl-Break waiting): "^C", then the
  // program's INT 23h handler, or the end of the program. `entry` are the registers
  // of the INT 21h call, which runs again when the handler returns.
  void ctrl_c(Registers& r);
  // Ctrl-Break ended a wait for a key (the BIOS's break word came): DOS's break flag is
  // set, and a program's own INT 1Bh handler runs next, returning to the call again
  // (`call_again`) or after it. True when the handler was set to run.
  bool break_during_wait(Registers& r, bool call_again);
  // A drive not ready: the program's INT 24h handler decides (retry, fail, abort).
  void critical_error(Registers& r, uint8_t drive, bool writing);
  // Whether the program handles critical errors itself.
  bool handles_critical_errors() const { return !ours(0x24); }

  // The registers of the INT 21h call being answered, and whether it came through the
  // program's own handler chaining to ours.
  Registers entry;
  bool entry_from_stub = false;

  // Sets a result flag (CF, ZF) of the call for the caller to see.
  void set_result_flags(Registers& r, uint16_t mask, uint16_t values);
  void succeed(Registers& r) { set_result_flags(r, flag::carry, 0); }
  void fail(Registers& r, dos::Error e) { fail(r, static_cast<uint16_t>(e)); }
  void fail(Registers& r, uint16_t code);
  // A path a program passes (at DS:DX and the like): NUL-ended within DOS's 128 bytes.
  // nullopt for a longer one, which DOS refuses (path not found) rather than cut to a
  // name the program never gave.
  std::optional<std::string> path_argument(uint16_t seg, uint16_t off) const {
    return memory.asciiz_within(seg, off, 128);
  }
  // Fails the call for a path argument that path_argument refused; true (handled).
  bool refuse_path(Registers& r) {
    fail(r, dos::Error::path_not_found);
    return true;
  }

  // The BIOS data area after a service moved the cursor or changed the mode.
  void update_bios_data();
  // The BIOS tick count (18.2 a second since midnight), from the host's clock.
  uint32_t ticks_since_midnight() const;

 private:
  void set_up_low_memory();
  void interrupt(uint8_t vector, Registers& r);
  void service(uint8_t vector, Registers& r);
  // Whether INT `vector` came from the CPU (a fault of the instruction at CS:IP) rather
  // than from an INT instruction; such a program ends with a line that names the fault.
  bool cpu_exception(uint8_t vector, const Registers& r) const;
  [[noreturn]] void stopped_by_exception(uint8_t vector, const Registers& r);
  void returned(Return which, Registers& r);
  // Runs the program's handler at `vector` as the CPU would for INT n.
  void dispatch(uint32_t target, Registers& r, uint16_t return_cs, uint16_t return_ip);
  void push(Registers& r, uint16_t value);
  uint16_t pop(Registers& r);
  void between_slices();
  uint32_t port_in(uint16_t port, int size);
  void port_out(uint16_t port, int size, uint32_t value);

  void say_refusal(const std::string& lacks, const std::string& asked);

  std::string error_;
  std::string tail_;
  bool changed_files_ = false;
  std::deque<uint16_t> keys_ahead_;
  int idle_polls_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  uint64_t ticks_delivered_ = 0;
  std::chrono::steady_clock::time_point last_frame_;
  // INT 23h and 24h continuations.
  struct Pending {
    Registers entry;
    bool from_stub = false;
    uint16_t sp = 0;  // SP before the handler's frame was pushed
  };
  std::vector<Pending> break_calls_, critical_calls_;
  uint8_t crtc_index_ = 0;
  uint16_t crtc_cursor_ = 0;
  uint8_t pit_latched_ = 0;
  uint16_t pit_latch_ = 0;
};

// The service groups.
void int21(Machine& m, Registers& r);
// The INT 21h functions, in four groups (dos_*_calls.cc): by AH, what each does, and
// its handler, which gives false for a subfunction (AL) it does not answer. The
// manual's list of INT 21h functions is held against these tables by a test.
using Int21Call = bool (*)(Machine& m, Registers& r);
struct Int21Function {
  uint8_t ah;
  const char* what;
  Int21Call call;
};
const std::vector<Int21Function>& dos_console_calls();
const std::vector<Int21Function>& dos_file_calls();
const std::vector<Int21Function>& dos_fcb_calls();
const std::vector<Int21Function>& dos_process_calls();
// Every group's functions by AH; nullptr where none answers.
const std::array<Int21Call, 256>& int21_functions();
// A read of the console through a handle: the line typed, with its CR LF. False when
// Ctrl-C went to the program's INT 23h handler instead.
bool console_read(Machine& m, Registers& r, uint32_t count, std::string& out);
void int10(Machine& m, Registers& r);
void int16(Machine& m, Registers& r);
void int1a(Machine& m, Registers& r);
void int15(Machine& m, Registers& r);
void int2f(Machine& m, Registers& r);

// Counted by the break handler (the host's interrupt signal): Ctrl-Break was pressed.
extern volatile sig_atomic_t break_signalled;

}  // namespace realmode
