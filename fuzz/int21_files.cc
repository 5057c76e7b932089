// The INT 21h file and path calls of the x86 core's DOS, answered in this process on a
// register state and two paths from the input, several calls in a row on a machine in
// a temporary folder: every call returns (no crash, no end of the process that serves
// it), and nothing outside the machine's drives is made, changed or removed, whatever
// the paths say and wherever a host link in a drive points. (The standard handles,
// 0-2, are the process's own and are left out: what a program does with them is
// the e2e tests' business.)
#include <fuzzer/FuzzedDataProvider.h>
#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "host/machine.h"  // the platform's machine folder (prepare_machine, use_machine)
#include "platform/dos.h"
#include "realmode/machine.h"  // the core's Machine

namespace fs = std::filesystem;

namespace {

// The calls that take paths, handles and the DTA: everything but the console's.
constexpr uint8_t calls[] = {0x0D, 0x0E, 0x19, 0x1A, 0x1B, 0x1C, 0x2F, 0x36, 0x39, 0x3A, 0x3B,
                             0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x45, 0x46, 0x47,
                             0x4E, 0x4F, 0x56, 0x57, 0x5A, 0x5B, 0x60, 0x68, 0x6C};
constexpr uint16_t data_segment = 0x2000;

struct World {
  fs::path root, machine, outside;
  realmode::Machine* m = nullptr;
};

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

World& world() {
  static World w = [] {
    World w;
    w.root = fuzz::run_folder();
    w.machine = w.root / "machine";
    w.outside = w.root / "outside";
    fs::create_directories(w.outside);
    write_file(w.outside / "SECRET.TXT", "x");
    auto made = dos::prepare_machine(w.machine, dos::MachineImage{});
    FUZZ_CHECK(made.ok(), made.error());
    dos::use_machine(w.machine);
    dos::set_critical_error_mode(dos::CriticalErrorMode::fail);
    w.m = new realmode::Machine;  // lives as long as the process, as in the core
    FUZZ_CHECK(w.m->error().empty(), w.m->error());
    return w;
  }();
  return w;
}

// Drive C: as every run starts: a directory, a file, links out of the drive.
void fresh_drive(const World& w) {
  const fs::path c = w.machine / "C";
  std::error_code ec;
  for (auto& e : fs::directory_iterator(c, ec)) fs::remove_all(e.path(), ec);
  fs::create_directories(c / "GAME");
  write_file(c / "GAME" / "README.TXT", "hello");
  fs::create_directory_symlink(w.outside, c / "OUT", ec);
  fs::create_directory_symlink("../..", c / "GAME" / "UP", ec);
  fs::create_symlink(w.outside / "SECRET.TXT", c / "SECRET.TXT", ec);
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

void put_path(realmode::Machine& m, uint16_t off, const std::string& path) {
  m.memory.set_asciiz(data_segment, off, path.substr(0, 127));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  realmode::Machine& m = *w.m;
  static const std::set<std::string> machine_names = names_in(w.machine);
  fresh_drive(w);
  dos::set_current_drive(dos::drive_c);
  for (const char* d : {"A:\\", "B:\\", "C:\\"}) dos::change_directory(d);
  m.dta_segment = 0x3000;
  m.dta_offset = 0x80;
  // Handles 0-2 are this process's own standard handles, as in the core; the calls
  // below leave them alone, so that what the fuzzer says stays on its stderr.
  m.handles.open_standard();

  FuzzedDataProvider in(data, size);
  put_path(m, 0x000, in.ConsumeRandomLengthString(96));
  put_path(m, 0x100, in.ConsumeRandomLengthString(96));
  for (int n = 0; n < 8 && in.remaining_bytes() > 0; ++n) {
    realmode::Registers r;
    uint8_t ah = calls[in.ConsumeIntegralInRange<size_t>(0, sizeof calls - 1)];
    r.ax = static_cast<uint16_t>(ah << 8 | in.ConsumeIntegral<uint8_t>());
    r.bx = in.ConsumeIntegral<uint16_t>();
    r.cx = in.ConsumeIntegral<uint16_t>();
    r.ds = r.es = data_segment;
    // The path registers point at one of the two paths.
    r.dx = in.ConsumeBool() ? 0x100 : 0;
    r.si = in.ConsumeBool() ? 0x100 : 0;
    r.di = in.ConsumeBool() ? 0x100 : 0;
    if (ah == 0x3F || ah == 0x40) r.dx = 0x8000;  // the buffer, away from the paths
    if (ah == 0x60) r.di = 0x200;
    if (ah == 0x1A) r.ds = 0x3000;
    bool handle_call = ah == 0x3E || ah == 0x3F || ah == 0x40 || ah == 0x42 || ah == 0x45 ||
                       ah == 0x46 || ah == 0x57 || ah == 0x68;
    if ((handle_call && r.bx <= 2) || (ah == 0x46 && r.cx <= 2)) continue;
    const auto& file_calls = realmode::dos_file_calls();
    auto call = std::find_if(file_calls.begin(), file_calls.end(),
                             [&](const auto& f) { return f.ah == ah; });
    FUZZ_CHECK(call != file_calls.end() && call->call(m, r),
               "an INT 21h file call is not answered");
    // A device opened by name (CON, AUX, NUL) is closed at once: this process has no
    // console to wait on.
    bool opens = ah == 0x3C || ah == 0x3D || ah == 0x5A || ah == 0x5B || ah == 0x6C;
    if (opens && !r.has(realmode::flag::carry)) {
      auto h = m.handles.get(r.ax);
      if (h && h->kind != realmode::HandleKind::file) m.handles.close(r.ax);
    }
  }
  for (uint16_t h = 0; h < m.handles.size(); ++h) m.handles.close(h);
  m.handles.set_size(20);
  m.searches.clear();

  // Outside the drives nothing moved.
  FUZZ_CHECK(names_in(w.root) == (std::set<std::string>{"machine", "outside"}), "");
  FUZZ_CHECK(names_in(w.outside) == std::set<std::string>{"SECRET.TXT"}, "");
  FUZZ_CHECK(fs::file_size(w.outside / "SECRET.TXT") == 1, "");
  for (const std::string& n : names_in(w.machine))
    FUZZ_CHECK(machine_names.count(n) || n == "sessions", n);
  return 0;
}
