// hvsplit's options on any command tail: the words hold no blank, the file names are
// cut to their limit, and DOS's verify flag is what it was before whenever an option
// error ends the parse, on when /V was given to a run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "splitter/command_line.h"
#include "tests/splitter/fake_dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  bool verify_before = data[0] & 1;
  std::string tail(reinterpret_cast<const char*>(data + 1), size - 1);
  auto words = hvsplit::split_command_tail(tail);
  for (const std::string& w : words)
    FUZZ_CHECK(!w.empty() && w.find_first_of(" \t\r\n") == std::string::npos, w);

  hvsplit_test::FakeDos dos;
  dos.verify = verify_before;
  auto line = hvsplit::parse_command_line(words, dos);
  const hvsplit::SplitSettings& s = line.settings;
  using Status = hvsplit::CommandLine::Status;
  if (words.empty()) FUZZ_CHECK(line.status == Status::usage, tail);
  FUZZ_CHECK(s.input_filename.size() <= hvsplit::max_filename, tail);
  FUZZ_CHECK(s.output_filename.size() <= hvsplit::max_filename, tail);
  if (line.status == Status::size_limit_error || line.status == Status::invalid_option) {
    FUZZ_CHECK(dos.verify == verify_before, tail);
    FUZZ_CHECK(tail.find(line.error_text) != std::string::npos, tail);
  }
  if (line.status == Status::run)
    FUZZ_CHECK(dos.verify == (verify_before || s.verify_writes), tail);
  return 0;
}
