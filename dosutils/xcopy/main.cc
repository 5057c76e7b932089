// C:\DOS\XCOPY.EXE of our PC.
#include "platform/dos.h"
#include "xcopy/xcopy_arguments.h"
#include "xcopy/xcopy_run.h"

int main(int argc, char** argv) {
  dos::start(argc, argv);
  auto args = xcopy::parse_xcopy_arguments(dos::command_tail());
  if (args.error) {
    dos::write_stdout(*args.error + "\r\n");
    dos::exit(xcopy::init_error);
  }
  dos::exit(xcopy::run_xcopy(args));
}
