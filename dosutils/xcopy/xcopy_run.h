// XCOPY's copying, on the DOS services.
#pragma once

#include <cstdint>

#include "xcopy/xcopy_arguments.h"

namespace xcopy {

// Exit codes as DOS's XCOPY gives them.
enum ExitCode : uint8_t {
  copied = 0,
  no_files = 1,
  ctrl_c = 2,
  init_error = 4,  // insufficient disk space, an invalid drive or path, bad syntax
  write_error = 5,
};

ExitCode run_xcopy(const XcopyArguments& args);

}  // namespace xcopy
