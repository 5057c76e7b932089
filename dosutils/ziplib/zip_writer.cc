#include "ziplib/zip_writer.h"

#include <cstdint>

namespace ziplib {
namespace {

constexpr uint16_t version_needed_plain = 20;
constexpr uint16_t version_needed_zip64 = 45;
constexpr uint16_t version_made_by_dos = 20;  // high byte 0: MS-DOS attributes

void put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, uint32_t v) {
  put16(s, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, static_cast<uint16_t>(v >> 16));
}
void put64(std::string& s, uint64_t v) {
  put32(s, static_cast<uint32_t>(v & 0xFFFFFFFFu));
  put32(s, static_cast<uint32_t>(v >> 32));
}

constexpr uint16_t tag_zip64 = 0x0001;
constexpr uint16_t tag_ntfs = 0x000a;
constexpr uint16_t tag_extended_time = 0x5455;
constexpr int64_t filetime_of_1970 = 116444736000000000;  // 100 ns steps since 1601

// The time fields of an entry with an exact time: the extended timestamp (seconds,
// when they fit its 32 bits) and the NTFS times (modification, access and creation,
// all three the modification time). The same in the local and the central header.
std::string time_fields(const EntryInfo& e) {
  std::string x;
  if (e.precision != TimePrecision::exact) return x;
  int64_t seconds = e.utc_ns / 1000000000 - (e.utc_ns % 1000000000 < 0 ? 1 : 0);
  if (seconds >= INT32_MIN && seconds <= INT32_MAX) {
    put16(x, tag_extended_time);
    put16(x, 5);
    x.push_back(1);  // the modification time only
    put32(x, static_cast<uint32_t>(static_cast<int32_t>(seconds)));
  }
  int64_t steps = e.utc_ns / 100 - (e.utc_ns % 100 < 0 ? 1 : 0);
  uint64_t filetime = static_cast<uint64_t>(steps + filetime_of_1970);
  put16(x, tag_ntfs);
  put16(x, 32);
  put32(x, 0);  // reserved
  put16(x, 0x0001);
  put16(x, 24);
  put64(x, filetime);
  put64(x, filetime);
  put64(x, filetime);
  return x;
}

uint64_t get(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k)
    v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(k)]);
  return v;
}

void set16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

void set32(std::string& s, size_t at, uint32_t v) {
  set16(s, at, static_cast<uint16_t>(v & 0xFFFF));
  set16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

// A central header read from another zipfile with its local header now at `offset`.
// Only the offset changes, and the ZIP64 field where the offset moves into it or out
// of it: the other bytes (name, flags, versions, attributes, the other extra fields,
// the comment) stay as they were.
std::string central_record_at(std::string r, uint64_t offset, uint64_t limit) {
  const bool was_big = get(r, 42, 4) == 0xFFFFFFFFu, big = offset >= limit;
  if (!was_big && !big) {
    set32(r, 42, static_cast<uint32_t>(offset));
    return r;
  }
  const size_t name = get(r, 28, 2), extra = get(r, 30, 2);
  const bool big_size = get(r, 24, 4) == 0xFFFFFFFFu, big_comp = get(r, 20, 4) == 0xFFFFFFFFu,
             big_disk = get(r, 34, 2) == 0xFFFF;
  // The values the old ZIP64 field holds, in its order: size, compressed size,
  // offset, disk; the others' extra fields as they were.
  std::string zip64_old, others;
  for (size_t x = 46 + name; x + 4 <= 46 + name + extra;) {
    const size_t size = get(r, x + 2, 2);
    if (x + 4 + size > 46 + name + extra) {
      others += r.substr(x, 46 + name + extra - x);
      break;
    }
    if (get(r, x, 2) == tag_zip64)
      zip64_old = r.substr(x + 4, size);
    else
      others += r.substr(x, 4 + size);
    x += 4 + size;
  }
  std::string values;
  size_t at = 0;
  auto take = [&](bool present, size_t bytes) {
    std::string v = present && at + bytes <= zip64_old.size() ? zip64_old.substr(at, bytes) : "";
    if (present) at += bytes;
    return v;
  };
  values += take(big_size, 8);
  values += take(big_comp, 8);
  take(was_big, 8);
  if (big) put64(values, offset);
  values += take(big_disk, 4);
  std::string fields;
  if (!values.empty()) {
    put16(fields, tag_zip64);
    put16(fields, static_cast<uint16_t>(values.size()));
    fields += values;
  }
  fields += others;
  set32(r, 42, big ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
  set16(r, 30, static_cast<uint16_t>(fields.size()));
  if (big && get(r, 6, 2) < version_needed_zip64) set16(r, 6, version_needed_zip64);
  return r.substr(0, 46 + name) + fields + r.substr(46 + name + extra);
}

}  // namespace

uint16_t deflate_flags(int level) {
  if (level <= 0) return 0;
  if (level >= 8) return flag_maximum;
  if (level >= 5) return 0;
  return level >= 2 ? flag_fast : flag_super_fast;
}

int64_t utc_ns_of_filetime(uint64_t filetime) {
  // Every NTFS time fits in nanoseconds since 1970 but for the first and last 292
  // years of its 58,000: those are the nearest end.
  constexpr int64_t reach = INT64_MAX / 100;
  const __int128 steps = static_cast<__int128>(filetime) - filetime_of_1970;
  return steps > reach    ? reach * 100
         : steps < -reach ? -reach * 100
                          : static_cast<int64_t>(steps) * 100;
}

namespace {
constexpr size_t small_entry_bytes = 64 * 1024;
}  // namespace

ZipWriter::ZipWriter(OutputStream& out, uint64_t zip64_limit) : out_(out), limit_(zip64_limit) {}

bool ZipWriter::put(const std::string& bytes) {
  if (!out_.write(bytes.data(), bytes.size())) return false;
  position_ += bytes.size();
  return true;
}

std::string ZipWriter::local_header(const EntryInfo& e, bool zip64) const {
  std::string h;
  put32(h, 0x04034b50);
  put16(h, zip64 ? version_needed_zip64 : version_needed_plain);
  put16(h, e.flags);
  put16(h, e.method);
  put16(h, e.dos_time);
  put16(h, e.dos_date);
  put32(h, e.crc);
  put32(h, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.compressed_size));
  put32(h, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size));
  std::string times = time_fields(e);
  put16(h, static_cast<uint16_t>(e.name.size()));
  put16(h, static_cast<uint16_t>((zip64 ? 20 : 0) + times.size()));
  h += e.name;
  if (zip64) {
    put16(h, tag_zip64);
    put16(h, 16);
    put64(h, e.size);
    put64(h, e.compressed_size);
  }
  return h + times;
}

bool ZipWriter::add(EntryInfo& e, const void* data, size_t count) {
  e.central_record.clear();  // the headers are this writer's
  e.offset = position_;
  e.compressed_size = count;
  bool zip64 = e.size >= limit_ || e.compressed_size >= limit_;
  // The header and the data of a small entry go out in one write.
  std::string bytes = local_header(e, zip64);
  if (count > small_entry_bytes) return put(bytes) && write_data(data, count);
  bytes.append(static_cast<const char*>(data), count);
  return put(bytes);
}

bool ZipWriter::begin_copy(EntryInfo& e) {
  e.offset = position_;
  return true;
}

bool ZipWriter::begin_entry(EntryInfo& e) {
  e.central_record.clear();  // the headers are this writer's
  e.offset = position_;
  entry_start_ = position_;
  // The compressed size is not known yet: deflate may grow incompressible data a
  // little, so room for ZIP64 sizes is made well before the limit.
  entry_zip64_ = e.size + e.size / 64 + 1024 >= limit_;
  return put(local_header(e, entry_zip64_));
}

bool ZipWriter::write_data(const void* data, size_t count) {
  if (count == 0) return true;
  if (!out_.write(data, count)) return false;
  position_ += count;
  return true;
}

bool ZipWriter::finish_entry(const EntryInfo& e) {
  if (!entry_zip64_ && (e.compressed_size >= limit_ || e.size >= limit_)) return false;
  uint64_t end = position_;
  if (!out_.seek(entry_start_)) return false;
  std::string header = local_header(e, entry_zip64_);
  bool ok = out_.write(header.data(), header.size());
  return out_.seek(end) && ok;
}

void ZipWriter::abandon_entry() {
  position_ = entry_start_;
  out_.seek(position_);
}

bool ZipWriter::finish(const std::vector<EntryInfo>& order) {
  uint64_t cd_start = position_;
  std::string cd;
  for (const EntryInfo& e : order) {
    if (!e.central_record.empty()) {
      cd += central_record_at(e.central_record, e.offset, limit_);
      if (cd.size() >= (1u << 20)) {
        if (!put(cd)) return false;
        cd.clear();
      }
      continue;
    }
    bool big_size = e.size >= limit_, big_comp = e.compressed_size >= limit_,
         big_offset = e.offset >= limit_;
    std::string extra;
    if (big_size) put64(extra, e.size);
    if (big_comp) put64(extra, e.compressed_size);
    if (big_offset) put64(extra, e.offset);
    bool zip64 = !extra.empty();
    if (zip64) {
      std::string head;
      put16(head, tag_zip64);
      put16(head, static_cast<uint16_t>(extra.size()));
      extra = head + extra;
    }
    extra += time_fields(e);
    put32(cd, 0x02014b50);
    put16(cd, version_made_by_dos);
    put16(cd, zip64 ? version_needed_zip64 : version_needed_plain);
    put16(cd, e.flags);
    put16(cd, e.method);
    put16(cd, e.dos_time);
    put16(cd, e.dos_date);
    put32(cd, e.crc);
    put32(cd, big_comp ? 0xFFFFFFFFu : static_cast<uint32_t>(e.compressed_size));
    put32(cd, big_size ? 0xFFFFFFFFu : static_cast<uint32_t>(e.size));
    put16(cd, static_cast<uint16_t>(e.name.size()));
    put16(cd, static_cast<uint16_t>(extra.size()));
    put16(cd, 0);  // comment
    put16(cd, 0);  // disk
    put16(cd, 0);  // internal attributes
    put32(cd, e.attributes);
    put32(cd, big_offset ? 0xFFFFFFFFu : static_cast<uint32_t>(e.offset));
    cd += e.name;
    cd += extra;
    if (cd.size() >= (1u << 20)) {
      if (!put(cd)) return false;
      cd.clear();
    }
  }
  if (!put(cd)) return false;
  uint64_t cd_size = position_ - cd_start;
  uint64_t count = order.size();
  bool zip64 = count >= 0xFFFF || cd_size >= limit_ || cd_start >= limit_;
  std::string end;
  if (zip64) {
    uint64_t eocd64 = position_;
    put32(end, 0x06064b50);
    put64(end, 44);
    put16(end, version_made_by_dos);
    put16(end, version_needed_zip64);
    put32(end, 0);
    put32(end, 0);
    put64(end, count);
    put64(end, count);
    put64(end, cd_size);
    put64(end, cd_start);
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, eocd64);
    put32(end, 1);
  }
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, count >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count));
  put16(end, count >= 0xFFFF ? 0xFFFF : static_cast<uint16_t>(count));
  put32(end, cd_size >= limit_ ? 0xFFFFFFFFu : static_cast<uint32_t>(cd_size));
  put32(end, cd_start >= limit_ ? 0xFFFFFFFFu : static_cast<uint32_t>(cd_start));
  put16(end, static_cast<uint16_t>(comment_.size()));
  end += comment_;
  // An entry abandoned near the end may have left bytes beyond the end records;
  // readers look for those records at the very end of the file.
  return put(end) && out_.truncate();
}

}  // namespace ziplib
