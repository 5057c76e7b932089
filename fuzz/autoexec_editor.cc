// INSTALL's AUTOEXEC.BAT editor on any file: the text it writes holds every line of
// the old one, in order, each as it was but for the PATH lines, which gain the
// suffix; read in pieces of any size the file gives the same lines as read at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "installer/autoexec_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  size_t piece = in.ConsumeIntegralInRange<size_t>(1, 64);
  std::string text = in.ConsumeRemainingBytesAsString();
  const std::string suffix = install::path_suffix("C:");

  std::vector<std::string> lines = install::split_lines(text);
  std::vector<std::string> fed;
  install::LineSplitter splitter;
  for (size_t at = 0; at < text.size(); at += piece)
    splitter.feed(std::string_view(text).substr(at, piece), fed);
  splitter.finish(fed);
  FUZZ_CHECK(fed == lines, text);

  std::string edited = install::edit_autoexec(text, suffix);
  std::vector<std::string> after = install::split_lines(edited);
  FUZZ_CHECK(after.size() == lines.size(), text);
  size_t at = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string want = install::is_path_line(lines[i]) ? lines[i] + suffix : lines[i];
    FUZZ_CHECK(after[i] == want, lines[i]);
    // Every line ends with CR LF in the file written.
    FUZZ_CHECK(edited.compare(at, want.size() + 2, want + "\r\n") == 0, lines[i]);
    at += want.size() + 2;
  }
  FUZZ_CHECK(at == edited.size(), text);
  return 0;
}
