// INT 21h: the dispatch, and the console and keyboard functions (01h-0Ch). They read
// standard input and write standard output, wherever the parent redirected them;
// Ctrl-C at a read goes to the program's INT 23h handler (or ends it).
#include <optional>
#include <string>

#include "platform/dos.h"
#include "realmode/machine.h"

namespace realmode {

namespace {

void output(Machine& m, std::string_view text) {
  auto h = m.handles.get(1);
  dos::write(h ? h->platform : dos::stdout_handle, text.data(), static_cast<uint32_t>(text.size()));
  if (h) m.handles.find(1)->written = true;
}

std::optional<uint8_t> pending_scan;

// DOS looks for a Ctrl-C typed ahead when it writes to the console, so a program that
// only prints can be stopped. True when it found one (the INT 23h handler runs next).
bool ctrl_c_typed(Machine& m, Registers& r) {
  auto k = m.peek_key();
  if (!k || (*k & 0xFF) != 3) return false;
  m.take_key();
  m.ctrl_c(r);
  return true;
}

// One key of the keyboard, which is standard input (the terminal or a script of keys,
// also a file the parent put there), as for our own programs. nullopt: Ctrl-C went to
// the INT 23h handler (the registers are set for it), so the call ends here.
std::optional<uint8_t> read_char(Machine& m, Registers& r, bool check_ctrl_c) {
  if (pending_scan) {
    uint8_t s = *pending_scan;
    pending_scan.reset();
    return s;
  }
  uint16_t k = m.take_key();
  while (k == 0x0000) {
    // Ctrl-Break during the wait: the BIOS's break word. A program's own INT 1Bh
    // handler runs first, then the call again, which sees DOS's break flag; without
    // one, DOS sees the break here, at the read.
    if (m.break_during_wait(r, true)) return std::nullopt;
    if (check_ctrl_c) {
      m.ctrl_c(r);
      return std::nullopt;
    }
    k = m.take_key();  // the flag waits for the next call that looks
  }
  uint8_t c = static_cast<uint8_t>(k);
  if ((c == 0 || c == 0xE0) && (k >> 8) != 0) {
    pending_scan = static_cast<uint8_t>(k >> 8);
    return uint8_t{0};
  }
  if (c == 3 && check_ctrl_c) {
    m.ctrl_c(r);
    return std::nullopt;
  }
  return c;
}

// A line typed at the console with its editing keys, at most `max` characters before
// the CR. False: Ctrl-C went to the INT 23h handler.
bool read_line(Machine& m, Registers& r, size_t max, std::string& line) {
  line.clear();
  for (;;) {
    auto c = read_char(m, r, true);
    if (!c) return false;
    if (*c == 0) {
      read_char(m, r, false);  // an extended key: no editing of ours
      continue;
    }
    if (*c == '\r') return true;
    if (*c == 8 || *c == 0x7F) {
      if (!line.empty()) {
        line.pop_back();
        output(m, "\b \b");
      }
      continue;
    }
    if (*c == 27) {
      while (!line.empty()) {
        line.pop_back();
        output(m, "\b \b");
      }
      continue;
    }
    if (line.size() >= max) {
      output(m, "\a");
      continue;
    }
    line += static_cast<char>(*c);
    output(m, std::string(1, static_cast<char>(*c)));
  }
}

}  // namespace

// A read of the console through a handle (INT 21h/3Fh): the line typed, with CR LF.
// False: Ctrl-C went to the INT 23h handler.
bool console_read(Machine& m, Registers& r, uint32_t count, std::string& out) {
  if (m.console_rest.empty()) {
    std::string line;
    if (!read_line(m, r, 126, line)) return false;
    output(m, "\r\n");
    m.console_rest = line + "\r\n";
  }
  out = m.console_rest.substr(0, count);
  m.console_rest.erase(0, out.size());
  return true;
}

namespace {

bool read_key_with_echo(Machine& m, Registers& r) {
  auto c = read_char(m, r, true);
  if (!c) return true;
  r.set_al(*c);
  if (*c) output(m, std::string(1, static_cast<char>(*c)));
  return true;
}

bool write_character(Machine& m, Registers& r) {
  if (ctrl_c_typed(m, r)) return true;
  output(m, std::string(1, static_cast<char>(r.dl())));
  r.set_al(r.dl());
  return true;
}

// AUX input: nothing there
bool read_aux(Machine&, Registers& r) {
  r.set_al(0x1A);
  return true;
}

// AUX and printer output: no such devices
bool write_aux_or_printer(Machine&, Registers&) {
  return true;
}

bool direct_console(Machine& m, Registers& r) {
  if (r.dl() != 0xFF) {
    output(m, std::string(1, static_cast<char>(r.dl())));
    r.set_al(r.dl());
    return true;
  }
  if (!pending_scan && !m.peek_key()) {
    m.idle_poll();
    r.set_al(0);
    m.set_result_flags(r, flag::zero, flag::zero);
    return true;
  }
  if (auto c = read_char(m, r, false)) {
    r.set_al(*c);
    m.set_result_flags(r, flag::zero, 0);
  }
  return true;
}

bool read_key_raw(Machine& m, Registers& r) {
  if (auto c = read_char(m, r, false)) r.set_al(*c);
  return true;
}

bool read_key_no_echo(Machine& m, Registers& r) {
  auto c = read_char(m, r, true);
  if (c) r.set_al(*c);
  return true;
}

bool write_string(Machine& m, Registers& r) {
  if (ctrl_c_typed(m, r)) return true;
  std::string text;
  for (uint32_t i = 0; i < 0x10000; ++i) {
    uint8_t c = m.memory.byte(r.ds, static_cast<uint16_t>(r.dx + i));
    if (c == '$') break;
    text += static_cast<char>(c);
  }
  output(m, text);
  r.set_al('$');
  return true;
}

bool buffered_input(Machine& m, Registers& r) {
  uint8_t max = m.memory.byte(r.ds, r.dx);
  if (max == 0) return true;
  std::string line;
  if (!read_line(m, r, max - 1u, line)) return true;
  output(m, "\r");
  m.memory.set_byte(r.ds, static_cast<uint16_t>(r.dx + 1), static_cast<uint8_t>(line.size()));
  for (size_t i = 0; i < line.size(); ++i)
    m.memory.set_byte(r.ds, static_cast<uint16_t>(r.dx + 2 + i), static_cast<uint8_t>(line[i]));
  m.memory.set_byte(r.ds, static_cast<uint16_t>(r.dx + 2 + line.size()), '\r');
  return true;
}

bool input_status(Machine& m, Registers& r) {
  auto k = m.peek_key();
  if (k && (*k & 0xFF) == 3) {
    m.take_key();
    m.ctrl_c(r);
    return true;
  }
  if (!pending_scan && !k) m.idle_poll();
  r.set_al(pending_scan || k ? 0xFF : 0x00);
  return true;
}

bool flush_then_read(Machine& m, Registers& r) {
  pending_scan.reset();
  while (m.peek_key()) m.take_key();
  uint8_t f = r.al();
  if (f != 0x01 && f != 0x06 && f != 0x07 && f != 0x08 && f != 0x0A) return true;
  r.set_ah(f);
  int21_functions()[f](m, r);
  r.set_ah(0x0C);
  return true;
}

}  // namespace

const std::vector<Int21Function>& dos_console_calls() {
  static const std::vector<Int21Function> calls = {
      {0x01, "read a key with echo", read_key_with_echo},
      {0x02, "write a character", write_character},
      {0x03, "read AUX", read_aux},
      {0x04, "write AUX or the printer", write_aux_or_printer},
      {0x05, "write AUX or the printer", write_aux_or_printer},
      {0x06, "direct console input and output", direct_console},
      {0x07, "read a key, no echo, no Ctrl-C", read_key_raw},
      {0x08, "read a key without echo", read_key_no_echo},
      {0x09, "write a string up to $", write_string},
      {0x0A, "read a line into a buffer", buffered_input},
      {0x0B, "input status", input_status},
      {0x0C, "flush the keyboard, then read", flush_then_read},
  };
  return calls;
}

void int21(Machine& m, Registers& r) {
  if (m.break_pending) {
    m.ctrl_c(r);
    return;
  }
  dos::set_critical_error_mode(m.handles_critical_errors() ? dos::CriticalErrorMode::fail
                                                           : dos::CriticalErrorMode::ask);
  const auto call = int21_functions()[r.ah()];
  if (!call || !call(m, r)) m.unanswered(0x21, r);
}

const std::array<Int21Call, 256>& int21_functions() {
  static const std::array<Int21Call, 256> table = [] {
    std::array<Int21Call, 256> t{};
    for (const auto* group :
         {&dos_console_calls(), &dos_file_calls(), &dos_fcb_calls(), &dos_process_calls()})
      for (const Int21Function& f : *group) t[f.ah] = f.call;
    return t;
  }();
  return table;
}

}  // namespace realmode
