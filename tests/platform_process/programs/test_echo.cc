// test-echo: shows on standard output what it was started with.
#include <unistd.h>

#include <string>

#include "platform/dos.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  std::string out = "tail=[" + dos::command_tail() + "]\r\n";
  out += "program=" + dos::program_path() + "\r\n";
  out += "argv=";
  for (int i = 1; i < argc; ++i) out += std::string(i > 1 ? "|" : "") + argv[i];
  out += "\r\n";
  for (const auto& e : dos::environment()) out += "env:" + e + "\r\n";
  int d = dos::current_drive();
  out += "cwd=" + std::string(1, dos::drive_letter(d)) + ":" + dos::current_directory(d) + "\r\n";
  char host[4096];
  out += "hostcwd=" + std::string(getcwd(host, sizeof host) ? host : "?") + "\r\n";
  dos::write_stdout(out);
  dos::exit(0);
}
