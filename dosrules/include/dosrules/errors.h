// The messages of DOS error codes. Pure, no state.
#pragma once

namespace dos {

// The message DOS gives for an error code as INT 21h numbers it ("File not found" for
// 2, "Access denied" for 5), "No error" for 0, and "" for a code without a message.
const char* error_message(int code);

}  // namespace dos
