// PKUNZIP of our PC (C:\DOS\PKUNZIP.EXE).
#include <string>

#include "platform/dos.h"
#include "ziplib/dos_file.h"
#include "ziplib/pkunzip_run.h"
#include "ziplib/zip_command.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  std::vector<std::string> words = dos::tail_words();
  if (words.empty()) {
    ziplib::print(ziplib::pkunzip_usage());
    dos::exit(0);
  }
  auto is_directory = [](const std::string& path) {
    auto a = dos::get_attributes(path);
    return a && (*a & dos::attr::directory);
  };
  auto cmd = ziplib::parse_unzip_command(words, is_directory);
  if (!cmd) {
    ziplib::print("PKUNZIP: " + cmd.error() + "\r\n\r\n" + ziplib::pkunzip_usage());
    dos::exit(1);
  }
  dos::exit(static_cast<uint8_t>(ziplib::run_pkunzip(*cmd)));
}
