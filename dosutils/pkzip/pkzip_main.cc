// PKZIP of our PC (C:\DOS\PKZIP.EXE).
#include <string>

#include "platform/dos.h"
#include "ziplib/dos_file.h"
#include "ziplib/pkzip_run.h"
#include "ziplib/zip_command.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  std::vector<std::string> words = dos::tail_words();
  if (words.empty()) {
    ziplib::print(ziplib::pkzip_usage());
    dos::exit(0);
  }
  auto cmd = ziplib::parse_zip_command(words);
  if (!cmd) {
    ziplib::print("PKZIP: " + cmd.error() + "\r\n\r\n" + ziplib::pkzip_usage());
    dos::exit(1);
  }
  dos::exit(static_cast<uint8_t>(ziplib::run_pkzip(*cmd)));
}
