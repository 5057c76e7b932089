// INT 21h: the dispatch, and the console and keyboard functions (01h-0Ch). They read
// standard input and write standard output, wherever the parent redirected them;
// Ctrl-C at a read goes to the program's INT 23h handler (or ends it).
#include <optional>
#include <string>

#include "dos.h"
#include "machine.h"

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

bool dos_console_call(Machine& m, Registers& r) {
  switch (r.ah()) {
    case 0x01: {  // read with echo
      auto c = read_char(m, r, true);
      if (!c) return true;
      r.set_al(*c);
      if (*c) output(m, std::string(1, static_cast<char>(*c)));
      return true;
    }
    case 0x02:
      if (ctrl_c_typed(m, r)) return true;
      output(m, std::string(1, static_cast<char>(r.dl())));
      r.set_al(r.dl());
      return true;
    case 0x03:  // AUX input: nothing there
      r.set_al(0x1A);
      return true;
    case 0x04:
    case 0x05:  // AUX and printer output: no such devices
      return true;
    case 0x06:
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
    case 0x07:
      if (auto c = read_char(m, r, false)) r.set_al(*c);
      return true;
    case 0x08: {
      auto c = read_char(m, r, true);
      if (c) r.set_al(*c);
      return true;
    }
    case 0x09: {  // a string up to "$"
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
    case 0x0A: {  // buffered input into DS:DX: size, count, the characters and CR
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
    case 0x0B: {  // input status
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
    case 0x0C: {  // empty the type-ahead, then one of the input functions
      pending_scan.reset();
      while (m.peek_key()) m.take_key();
      uint8_t f = r.al();
      if (f != 0x01 && f != 0x06 && f != 0x07 && f != 0x08 && f != 0x0A) return true;
      r.set_ah(f);
      dos_console_call(m, r);
      r.set_ah(0x0C);
      return true;
    }
    default:
      return false;
  }
}

void int21(Machine& m, Registers& r) {
  if (m.break_pending) {
    m.ctrl_c(r);
    return;
  }
  dos::set_critical_error_mode(m.handles_critical_errors() ? dos::CriticalErrorMode::fail
                                                           : dos::CriticalErrorMode::ask);
  if (dos_console_call(m, r) || dos_file_call(m, r) || dos_fcb_call(m, r) || dos_process_call(m, r))
    return;
  m.unanswered(0x21, r);
}

}  // namespace realmode
