// Small helpers over DOS paths for the archivers.
#pragma once

#include <optional>
#include <string>

#include "platform/dos.h"

namespace ziplib {

// Why a directory deeper than DOS's path limit is not taken: "its path is longer than
// the 64 characters DOS allows".
std::string too_deep_reason();
// A file of our own under a free temporary name ("PKZ00001.$$$") in `dir`, created
// empty so that no one else takes the name. It is held with the deny-write sharing
// mode until released, so that another run tells it from a stale one that a killed
// run left, and it is removed should a signal end the program before it is released.
struct Temporary {
  std::string path;
  dos::Handle handle = -1;  // open for writing: the caller closes it (or a DosOutput does)
  dos::Handle hold = -1;    // a second handle of the same open file, holding the lock
  int interrupt_token = -1;
};
// `attributes`: hidden, system and archive of the file it will become.
std::optional<Temporary> create_temporary(const std::string& dir, const std::string& prefix,
                                          uint8_t attributes = dos::attr::archive);
// Once the file is in place under its own name, or removed: gives up the lock and
// the removal on a signal.
void release_temporary(Temporary& t);
// "PKZ00001.$$$" and "PKU00001.$$$": our temporary names; never stored.
bool is_temporary_name(const std::string& name);
// Removes a temporary file that no live run holds; false when one does.
bool remove_if_stale(const std::string& path);
// The same for every temporary file of `dir`.
void remove_stale_temporaries(const std::string& dir);

}  // namespace ziplib
