// Small helpers over DOS paths for the archivers.
#pragma once

#include <optional>
#include <string>

#include "dos.h"

namespace ziplib {

// "C:\HV\GAME.ZIP" -> "C:\HV\"; "C:\GAME.ZIP" -> "C:\".
std::string directory_of(const std::string& full);
// "C:\HV\GAME.ZIP" -> "GAME.ZIP".
std::string file_name_of(const std::string& full);
// Joins a directory ("C:\", "C:\HV", "c:") and a name with one "\" between.
std::string join_path(const std::string& dir, const std::string& name);
// The message for a DOS error ("Access denied"), lower-cased for a sentence.
std::string message_of(dos::Error e);
// A free name "PKZ00001.$$$" in `dir`, created (empty) so no one else takes it.
// The caller holds dos_lock() when other threads may call DOS.
std::optional<std::string> create_temporary(const std::string& dir, const std::string& prefix);
// The DOS time of a find entry as the two words of a zip entry.
uint16_t zip_date(const dos::DateTime& t);
uint16_t zip_time(const dos::DateTime& t);

}  // namespace ziplib
