// test-write: writes files for tests of what a written file shows. Runs the script in
// the host file named by its first argument, one command a line, and reports on
// standard error (handle 2). Byte p of every file it writes is p % 251.
//   create NAME         makes NAME anew; the handle written below
//   write N             N bytes in 40960-byte writes: "wrote=K" (K the bytes stored;
//                       the first short write ends it)
//   read NAME           reads NAME through a handle of its own: "read=SIZE good|bad"
//   found NAME          the size and time a search finds: "found=SIZE YYYY-MM-DD HH:MM:SS"
//   size                the handle's file size: "size=SIZE"
//   tell                the handle's position: "tell=POS"
//   stamp               sets the handle's time to 1999-12-31 23:59:58
//   rename FROM TO
//   run TAIL            runs C:\T\WRITE.COM with TAIL: "word=XXXX"
//   close               "close=none" or the error
//   fill HOSTFILE       fills the host file system with HOSTFILE until it is full
//   end                 ends the program at once (dos::exit), the handle still open
//   wait                "waiting", then waits until a signal ends the program
//   compute             "computing", then computes without a DOS call until it is ended
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace {

void report(const std::string& s) {
  dos::write(dos::stderr_handle, s + "\r\n");
}

char pattern(uint64_t at) {
  return static_cast<char>(at % 251);
}

}  // namespace

int main(int argc, char** argv) {
  dos::start(argc, argv);
  if (argc < 2) dos::exit(2);
  std::ifstream script(argv[1]);
  std::string line;
  dos::Handle h = -1;
  uint64_t at = 0;
  while (std::getline(script, line)) {
    auto sp = line.find(' ');
    std::string op = line.substr(0, sp), arg = sp == std::string::npos ? "" : line.substr(sp + 1);
    if (op == "create") {
      auto c = dos::create(arg);
      h = c ? *c : -1;
      at = 0;
      if (!c) report("create failed");
    } else if (op == "write") {
      uint64_t left = std::stoull(arg), stored = 0;
      std::vector<char> block(40960);
      while (left > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, block.size()));
        for (uint32_t i = 0; i < n; ++i) block[i] = pattern(at + i);
        auto w = dos::write(h, block.data(), n);
        uint32_t got = w ? *w : 0;
        stored += got;
        at += got;
        left -= n;
        if (got < n) break;
      }
      report("wrote=" + std::to_string(stored));
    } else if (op == "read") {
      auto r = dos::open(arg, dos::Access::read);
      uint64_t size = 0;
      bool good = r.ok();
      char buf[8192];
      for (auto n = r ? dos::read(*r, buf, sizeof buf) : dos::Result<uint32_t>(0u); n && *n > 0;
           n = dos::read(*r, buf, sizeof buf)) {
        for (uint32_t i = 0; i < *n; ++i) good = good && buf[i] == pattern(size + i);
        size += *n;
      }
      if (r) dos::close(*r);
      report("read=" + std::to_string(size) + (good ? " good" : " bad"));
    } else if (op == "found") {
      dos::FindState s;
      auto e = dos::find_first(arg, 0, s);
      char text[64] = "found=none";
      if (e)
        std::snprintf(text, sizeof text, "found=%u %04d-%02d-%02d %02d:%02d:%02d", e->size,
                      e->time.year, e->time.month, e->time.day, e->time.hour, e->time.minute,
                      e->time.second);
      report(text);
    } else if (op == "size") {
      report("size=" + std::to_string(dos::file_size(h).value_or(0)));
    } else if (op == "tell") {
      report("tell=" + std::to_string(dos::seek(h, 0, dos::Origin::current).value_or(0)));
    } else if (op == "stamp") {
      dos::set_file_time(h, dos::DateTime{1999, 12, 31, 23, 59, 58});
    } else if (op == "rename") {
      auto blank = arg.find(' ');
      dos::rename(arg.substr(0, blank), arg.substr(blank + 1));
    } else if (op == "run") {
      auto word = dos::exec("C:\\T\\WRITE.COM", arg);
      char text[32];
      std::snprintf(text, sizeof text, "word=%04X", word ? *word : 0xFFFF);
      report(text);
    } else if (op == "close") {
      dos::Error e = dos::close(h);
      report(std::string("close=") + (e == dos::Error::none ? "none" : dos::error_text(e)));
    } else if (op == "fill") {
      std::ofstream fill(arg, std::ios::binary);
      std::vector<char> zeros(4096);
      while (fill.write(zeros.data(), zeros.size()) && fill.flush()) {
      }
    } else if (op == "end") {
      dos::exit(0);
    } else if (op == "wait") {
      report("waiting");
      for (;;) ::pause();
    } else if (op == "compute") {
      report("computing");
      std::atomic<uint64_t> n{0};
      for (;;) n.fetch_add(1, std::memory_order_relaxed);
    }
  }
  return 0;  // whatever is still open is closed by the host
}
