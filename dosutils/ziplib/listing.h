// The -v listing of a zipfile: a heading, one line per entry holding its compression
// ratio with a percent sign, and a totals line. No other line holds a percent sign,
// so FIND "%" keeps exactly the entries and the totals.
#pragma once

#include <string>
#include <vector>

#include "ziplib/zip_command.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace ziplib {

// Lines end with CR LF.
std::string listing_text(const std::string& zip_path, const std::vector<EntryInfo>& entries,
                         const ViewOptions& view);

// The ratio shown for an entry: how much smaller the stored data is, in percent;
// below 0 for data that grew (-20 for 100 bytes stored in 120).
int compression_ratio(uint64_t size, uint64_t compressed_size);

// The Method column: "Stored", the deflate flavour of flag bits 1 and 2 ("DeflatN"
// normal, "DeflatX" maximum, "DeflatF" fast, "DeflatS" super fast), the older methods
// of PKZIP ("Shrunk", "Reduce1".."Reduce4", "Implode", "DeflatE" for Deflate64), the
// newer ones of other tools ("BZip2", "LZMA", ...), else "Unk:" and the number.
std::string method_name(uint16_t method, uint16_t flags);

// The warning lines for bytes of the file outside the zipfile (no percent sign in
// them): before the first entry, after the end record. `*_then` says what becomes of
// them; empty, that the zipfile is read all the same.
std::vector<std::string> outside_bytes_notes(const ZipReader& reader, const std::string& zip_path,
                                             const std::string& leading_then = "",
                                             const std::string& trailing_then = "");

}  // namespace ziplib
