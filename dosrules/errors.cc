#include "dosrules/errors.h"

namespace dos {

const char* error_message(int code) {
  switch (code) {
    case 0:
      return "No error";
    case 1:
      return "Invalid function number";
    case 2:
      return "File not found";
    case 3:
      return "Path not found";
    case 4:
      return "Too many open files";
    case 5:
      return "Access denied";
    case 6:
      return "Invalid handle";
    case 7:
      return "Memory control blocks destroyed";
    case 8:
      return "Insufficient memory";
    case 9:
      return "Invalid memory block address";
    case 10:
      return "Invalid environment";
    case 11:
      return "Invalid format";
    case 12:
      return "Invalid access code";
    case 13:
      return "Invalid data";
    case 15:
      return "Invalid drive specified";
    case 16:
      return "Attempted to remove the current directory";
    case 17:
      return "Not same device";
    case 18:
      return "No more files";
    case 19:
      return "Write protect error";
    case 21:
      return "Drive not ready";
    case 29:
      return "Write fault";
    case 30:
      return "Read fault";
    case 31:
      return "General failure";
    case 32:
      return "Sharing violation";
    case 80:
      return "File exists";
    case 82:
      return "Cannot make directory entry";
    case 83:
      return "Fail on INT 24";
    default:
      return "";
  }
}

}  // namespace dos
