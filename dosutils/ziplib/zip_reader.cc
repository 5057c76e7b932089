#include "ziplib/zip_reader.h"

#include <zip.h>
#include <zlib.h>

#include "platform/dos.h"
#include "ziplib/explode.h"
#include "ziplib/inflate64.h"
#include "ziplib/unreduce.h"
#include "ziplib/unshrink.h"

#include <algorithm>
#include <vector>

namespace ziplib {

namespace {

// libzip sees the zipfile through a window of the stream: bytes put in front of a
// zipfile whose offsets count from its own start (a self-extractor's program copied
// before it) and bytes after its end record (padding, junk) lie outside it.
struct SourceState {
  InputStream* in;
  zip_error_t error;
  uint64_t base = 0;  // the window's first byte in the stream
  uint64_t position = 0;
  uint64_t size = 0;
  bool sized = false;  // size is the window's, asked once: libzip asks again per entry
};

zip_int64_t source_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<SourceState*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: {
      if (!s->sized) {
        auto size = s->in->size();
        if (!size) {
          zip_error_set(&s->error, ZIP_ER_READ, 0);
          return -1;
        }
        s->size = *size;
        s->sized = true;
      }
      if (!s->in->seek(s->base)) {
        zip_error_set(&s->error, ZIP_ER_READ, 0);
        return -1;
      }
      s->position = 0;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      len = std::min<zip_uint64_t>(len, s->size - std::min(s->size, s->position));
      // The reader reads the stream too (an entry copied as it stands): libzip's
      // reads start where libzip stands, not where the stream does.
      if (len > 0 && !s->in->seek(s->base + s->position)) {
        zip_error_set(&s->error, ZIP_ER_SEEK, 0);
        return -1;
      }
      int64_t n = len == 0 ? 0 : s->in->read(data, len);
      if (n < 0) {
        zip_error_set(&s->error, ZIP_ER_READ, 0);
        return -1;
      }
      s->position += static_cast<uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      if (!s->sized) {
        auto size = s->in->size();
        if (!size) {
          zip_error_set(&s->error, ZIP_ER_READ, 0);
          return -1;
        }
        s->size = *size;
        s->sized = true;
      }
      st->size = s->size;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&s->error);
      delete s;
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_int64_t target =
          zip_source_seek_compute_offset(s->position, s->size, data, len, &s->error);
      if (target < 0) return -1;
      if (!s->in->seek(s->base + static_cast<uint64_t>(target))) {
        zip_error_set(&s->error, ZIP_ER_SEEK, 0);
        return -1;
      }
      s->position = static_cast<uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(s->position);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

std::string error_message(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
      return "not a zipfile";
    case ZIP_ER_INCONS:
      return "the zipfile is damaged";
    case ZIP_ER_READ:
      return "the zipfile cannot be read";
    case ZIP_ER_CRC:
      return "CRC error: the data is damaged";
    case ZIP_ER_COMPNOTSUPP:
      return "compression method not supported";
    case ZIP_ER_ENCRNOTSUPP:
      return "encryption not supported";
    case ZIP_ER_NOPASSWD:
      return "the entry is encrypted";
    case ZIP_ER_MEMORY:
      return "out of memory";
    default: {
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      std::string s = zip_error_strerror(&e);
      zip_error_fini(&e);
      return s;
    }
  }
}

// Whether the bytes read as UTF-8: every byte above 127 in a whole sequence of one.
bool reads_as_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t len = b < 0x80             ? 1
                       : (b & 0xE0) == 0xC0 ? 2
                       : (b & 0xF0) == 0xE0 ? 3
                       : (b & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (len == 0 || i + len > s.size() || (len == 2 && b < 0xC2)) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// The stored name as DOS reads it, in code page 437. A name flagged as UTF-8 is
// UTF-8; so is one made on Unix or macOS that reads as UTF-8: the zip tools there
// (Info-ZIP's among them) store a name in the system's characters, UTF-8 today, and
// say nothing of it. Any other is code page 437, as DOS and Windows tools store it.
std::string dos_form_of_name(const std::string& raw, bool flagged_utf8, zip_uint8_t opsys) {
  const bool high = std::any_of(raw.begin(), raw.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (!high) return raw;
  const bool unix_made = opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X;
  if (flagged_utf8 || (unix_made && reads_as_utf8(raw))) return dos::code_page_of_utf8(raw);
  return raw;
}

// DOS attributes from the external attributes, whatever system made the entry.
uint8_t dos_attributes(zip_uint8_t opsys, zip_uint32_t external, const std::string& name) {
  uint8_t a = static_cast<uint8_t>(external & 0x37);
  if (opsys == ZIP_OPSYS_UNIX && a == 0) {
    uint32_t mode = external >> 16;
    if ((mode & 0170000) == 0040000) a |= 0x10;
    if ((mode & 0200) == 0 && mode != 0) a |= 0x01;
  }
  if (!name.empty() && name.back() == '/') a |= 0x10;
  return a;
}

uint64_t little_endian(const zip_uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

// DOS dates run from 1980-01-01 to 2107-12-31: an exact time outside them (an NTFS
// time of 0, year 1601, or of 2^64-1; an extended timestamp of 1901) is the nearest
// end, as the DOS time of the same moment is.
int64_t within_dos_range(int64_t utc_ns) {
  static const int64_t first = dos::DateTime{1980, 1, 1, 0, 0, 0}.to_utc_ns();
  static const int64_t last = dos::DateTime{2107, 12, 31, 23, 59, 58}.to_utc_ns();
  return std::clamp(utc_ns, first, last);
}

// The exact time of an entry from its NTFS time field (100 ns), else from its extended
// timestamp field (seconds), the central header's first, then the local one's.
void read_exact_time(zip_t* za, zip_uint64_t i, EntryInfo& e) {
  for (zip_flags_t where : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
    zip_uint16_t len = 0;
    const zip_uint8_t* p = zip_file_extra_field_get_by_id(za, i, 0x000a, 0, &len, where);
    // Reserved 4 bytes, then tagged attributes; tag 1 holds the three times.
    for (size_t at = 4; p && at + 4 <= len;) {
      uint16_t tag = static_cast<uint16_t>(little_endian(p + at, 2));
      uint16_t size = static_cast<uint16_t>(little_endian(p + at + 2, 2));
      if (tag == 1 && size >= 24 && at + 4 + 8 <= len) {
        e.utc_ns = within_dos_range(utc_ns_of_filetime(little_endian(p + at + 4, 8)));
        e.precision = TimePrecision::exact;
        return;
      }
      at += 4 + size;
    }
  }
  for (zip_flags_t where : {ZIP_FL_CENTRAL, ZIP_FL_LOCAL}) {
    zip_uint16_t len = 0;
    const zip_uint8_t* p = zip_file_extra_field_get_by_id(za, i, 0x5455, 0, &len, where);
    if (p && len >= 5 && (p[0] & 1)) {
      int32_t seconds = static_cast<int32_t>(static_cast<uint32_t>(little_endian(p + 1, 4)));
      e.utc_ns = within_dos_range(int64_t{seconds} * 1000000000);
      e.precision = TimePrecision::seconds;
      return;
    }
  }
}

uint64_t le(const std::string& s, size_t at, int bytes) {
  return little_endian(reinterpret_cast<const zip_uint8_t*>(s.data()) + at, bytes);
}

// Reads `count` bytes at `position`, fewer only at the end of the stream.
bool read_at(InputStream& in, uint64_t position, size_t count, std::string& out) {
  out.resize(count);
  if (!in.seek(position)) return false;
  size_t got = 0;
  while (got < count) {
    int64_t n = in.read(out.data() + got, count - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return true;
}

constexpr uint32_t sig_local = 0x04034b50;
constexpr uint32_t sig_central = 0x02014b50;
constexpr uint32_t sig_end = 0x06054b50;
constexpr uint32_t sig_end64 = 0x06064b50;
constexpr uint32_t sig_locator64 = 0x07064b50;
constexpr uint32_t sig_descriptor = 0x08074b50;

bool signature_at(InputStream& in, uint64_t position, uint32_t sig) {
  std::string b;
  return read_at(in, position, 4, b) && b.size() == 4 && le(b, 0, 4) == sig;
}

// Where the zipfile lies in the file. Info-ZIP's unzip reads a zipfile whatever stands
// before its first entry or after its end record; so do we, finding the end record
// ourselves and handing libzip only the zipfile.
struct Layout {
  uint64_t file_size = 0;
  uint64_t base = 0;  // the zipfile's offset 0 in the file
  uint64_t end = 0;   // in the file, just past the end record and its comment
  uint64_t cd_start = 0, cd_size = 0, count = 0;  // cd_start from base
  std::string comment;
  bool found = false;
};

// The end record nearest the end of the file whose central directory is where it says
// (or, counting from a later base, where the bytes in front have moved it).
Layout locate(InputStream& in) {
  Layout l;
  auto size = in.size();
  if (!size) return l;
  l.file_size = l.end = *size;
  // The largest comment and a good deal of padding or junk after it.
  const uint64_t search = std::min<uint64_t>(*size, 22 + 65535 + 192 * 1024);
  const uint64_t tail_start = *size - search;
  std::string tail;
  if (!read_at(in, tail_start, search, tail) || tail.size() < 22) return l;
  for (size_t k = tail.size() - 22 + 1; k-- > 0;) {
    if (le(tail, k, 4) != sig_end) continue;
    const uint64_t at = tail_start + k;
    const uint64_t comment_size = le(tail, k + 20, 2);
    if (at + 22 + comment_size > *size) continue;
    uint64_t count = le(tail, k + 10, 2), cd_size = le(tail, k + 12, 4),
             cd_offset = le(tail, k + 16, 4);
    uint64_t cd_end = at;  // where the central directory ends in the file
    std::string z;
    if (at >= 20 && read_at(in, at - 20, 20, z) && z.size() == 20 && le(z, 0, 4) == sig_locator64) {
      const uint64_t stated = le(z, 8, 8);
      std::string rec;
      uint64_t record = UINT64_MAX;
      if (stated < at && read_at(in, stated, 56, rec) && rec.size() == 56 &&
          le(rec, 0, 4) == sig_end64 && stated + 12 + le(rec, 4, 8) == at - 20)
        record = stated;
      else if (at >= 76 && read_at(in, at - 76, 56, rec) && rec.size() == 56 &&
               le(rec, 0, 4) == sig_end64 && le(rec, 4, 8) == 44)
        record = at - 76;
      if (record != UINT64_MAX) {
        count = le(rec, 32, 8);
        cd_size = le(rec, 40, 8);
        cd_offset = le(rec, 48, 8);
        cd_end = record;
      }
    }
    if (cd_size > cd_end || (count == 0) != (cd_size == 0)) continue;
    const uint64_t cd_start = cd_end - cd_size;
    uint64_t base;
    if (cd_start >= cd_offset && (count == 0 || signature_at(in, cd_start, sig_central))) {
      base = cd_start - cd_offset;
    } else if (count > 0 && cd_offset < at && signature_at(in, cd_offset, sig_central)) {
      base = 0;  // something between the central directory and the end record
    } else {
      continue;
    }
    l.found = true;
    l.base = base;
    l.end = at + 22 + comment_size;
    l.cd_start = cd_offset;
    l.cd_size = cd_size;
    l.count = count;
    l.comment = tail.substr(k + 22, comment_size);
    return l;
  }
  return l;
}

// The central directory's records; nullopt when it is not what the end record says.
std::optional<std::vector<EntryPlace>> read_central_directory(InputStream& in, const Layout& l) {
  std::string cd;
  if (!read_at(in, l.base + l.cd_start, l.cd_size, cd) || cd.size() != l.cd_size)
    return std::nullopt;
  std::vector<EntryPlace> out;
  size_t at = 0;
  for (uint64_t i = 0; i < l.count; ++i) {
    if (at + 46 > cd.size() || le(cd, at, 4) != sig_central) return std::nullopt;
    const size_t name = le(cd, at + 28, 2), extra = le(cd, at + 30, 2),
                 comment = le(cd, at + 32, 2);
    const size_t length = 46 + name + extra + comment;
    if (at + length > cd.size()) return std::nullopt;
    EntryPlace r;
    r.central = l.cd_start + at;
    r.length = static_cast<uint32_t>(length);
    r.flags = static_cast<uint16_t>(le(cd, at + 8, 2));
    r.local = le(cd, at + 42, 4);
    if (r.local == 0xFFFFFFFFu) {
      // The ZIP64 field holds, in this order, each of the sizes and the offset whose
      // own field is full.
      for (size_t x = at + 46 + name; x + 4 <= at + 46 + name + extra;) {
        const uint16_t tag = static_cast<uint16_t>(le(cd, x, 2));
        const size_t size = le(cd, x + 2, 2);
        if (tag == 0x0001) {
          size_t field = x + 4;
          if (le(cd, at + 24, 4) == 0xFFFFFFFFu) field += 8;
          if (le(cd, at + 20, 4) == 0xFFFFFFFFu) field += 8;
          if (field + 8 <= x + 4 + size) r.local = le(cd, field, 8);
          break;
        }
        x += 4 + size;
      }
    }
    out.push_back(r);
    at += length;
  }
  return out;
}

}  // namespace

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(other.archive_),
      in_(other.in_),
      entries_(std::move(other.entries_)),
      encrypted_(std::move(other.encrypted_)),
      records_(std::move(other.records_)),
      cd_position_(other.cd_position_),
      cd_size_(other.cd_size_),
      central_directory_(std::move(other.central_directory_)),
      leading_(other.leading_),
      trailing_(other.trailing_),
      comment_(std::move(other.comment_)) {
  other.archive_ = nullptr;
}

dos::Result<ZipReader, std::string> ZipReader::open(InputStream& in, bool check) {
  auto size = in.size();
  if (!size) return std::string("the zipfile cannot be read");
  if (*size == 0) return std::string("not a zipfile (it is empty)");
  const Layout layout = locate(in);
  auto* state = new SourceState{&in, {}};
  zip_error_init(&state->error);
  state->base = layout.base;
  state->size = layout.end - layout.base;
  state->sized = true;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_function_create(source_callback, state, &err);
  if (!src) {
    zip_error_fini(&state->error);
    delete state;
    return std::string("out of memory");
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | (check ? ZIP_CHECKCONS : 0), &err);
  if (!za && check && zip_error_code_zip(&err) == ZIP_ER_EXISTS) {
    // Two entries of one name: the consistency check refuses the whole zipfile, but
    // each entry can still be read (the data's CRC is checked all the same), and the
    // programs name the second copy. A failed open leaves the source ours to use again.
    zip_error_fini(&err);
    zip_error_init(&err);
    za = zip_open_from_source(src, ZIP_RDONLY, &err);
  }
  if (!za) {
    std::string error = error_message(zip_error_code_zip(&err));
    zip_error_fini(&err);
    zip_source_free(src);
    return error;
  }
  zip_error_fini(&err);
  ZipReader r;
  r.archive_ = za;
  r.in_ = &in;
  zip_int64_t n = zip_get_num_entries(za, 0);
  // Where each entry's headers stand, to copy it into a new zipfile unchanged.
  auto records = layout.found ? read_central_directory(in, layout) : std::nullopt;
  if (!records || records->size() != static_cast<uint64_t>(n))
    return std::string("the zipfile is damaged");
  r.comment_ = layout.comment;
  r.trailing_ = layout.file_size - layout.end;
  uint64_t first = layout.cd_start;
  for (const EntryPlace& c : *records) first = std::min(first, c.local);
  r.leading_ = layout.base + first;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      return error_message(zip_error_code_zip(zip_get_error(za)));
    }
    EntryInfo e;
    zip_uint8_t opsys = 0;
    zip_uint32_t external = 0;
    zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &external);
    // A name flagged as UTF-8 comes back from libzip as it is stored, one in code page
    // 437 converted to UTF-8: the raw bytes of a flagged name with bytes above 127
    // therefore equal the strict form.
    const char* strict = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    const std::string raw = st.name;
    e.name = dos_form_of_name(raw, strict != nullptr && raw == strict, opsys);
    e.size = st.size;
    e.compressed_size = st.comp_size;
    e.crc = st.crc;
    e.method = st.comp_method;
    e.flags = (*records)[static_cast<size_t>(i)].flags;
    dos::DateTime local = dos::DateTime::from_utc_ns(int64_t{st.mtime} * 1000000000);
    e.dos_date = local.dos_date();
    e.dos_time = local.dos_time();
    read_exact_time(za, static_cast<zip_uint64_t>(i), e);
    e.attributes = dos_attributes(opsys, external, e.name);
    e.offset = static_cast<uint64_t>(i);
    r.entries_.push_back(e);
    r.encrypted_.push_back(st.encryption_method != ZIP_EM_NONE);
  }
  for (EntryPlace& c : *records) {
    c.local += layout.base;
    c.central += layout.base;
  }
  r.records_ = std::move(*records);
  r.cd_position_ = layout.base + layout.cd_start;
  r.cd_size_ = layout.cd_size;
  return r;
}

namespace {

// The methods that libzip does not read and our own decoders do, by the name a message
// gives them.
const char* decoded_here(uint16_t method) {
  switch (method) {
    case 1:
      return "Shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce";
    case 6:
      return "Implode";
    case 9:
      return "Deflate64";
    default:
      return nullptr;
  }
}

}  // namespace

bool ZipReader::method_supported(size_t i) const {
  const uint16_t m = entries_[i].method;
  return m == method_stored || m == method_deflated || decoded_here(m) ||
         zip_compression_method_supported(static_cast<zip_int32_t>(m), 0);
}

// Reads the file itself under libzip, which reads on from where it last stood.
dos::Result<void, std::string> ZipReader::copy_bytes(uint64_t from, uint64_t count,
                                                     const DataSink& sink) {
  std::vector<char>& buffer = buffer_;
  if (buffer.empty()) buffer.resize(256 * 1024);
  if (!in_->seek(from)) return std::string("the zipfile cannot be read");
  while (count > 0) {
    int64_t n =
        in_->read(buffer.data(), static_cast<size_t>(std::min<uint64_t>(count, buffer.size())));
    if (n < 0) return std::string("the zipfile cannot be read");
    if (n == 0) return std::string("the entry is truncated");
    if (!sink(buffer.data(), static_cast<size_t>(n))) return std::string("the output took no more");
    count -= static_cast<uint64_t>(n);
  }
  return {};
}

dos::Result<void, std::string> ZipReader::copy_leading(const DataSink& sink) {
  return copy_bytes(0, leading_, sink);
}

std::optional<std::string> ZipReader::central_record(size_t i) {
  // The whole central directory at the first call: read a record at a time, between
  // the entries' data, each would cost the input's buffer.
  if (central_directory_.size() != cd_size_ &&
      (!read_at(*in_, cd_position_, cd_size_, central_directory_) ||
       central_directory_.size() != cd_size_)) {
    central_directory_.clear();
    return std::nullopt;
  }
  return central_directory_.substr(records_[i].central - cd_position_, records_[i].length);
}

dos::Result<void, std::string> ZipReader::copy_entry(size_t i, const DataSink& sink) {
  const EntryInfo& e = entries_[i];
  const uint64_t local = records_[i].local;
  std::string header;
  if (!read_at(*in_, local, 30, header)) return std::string("the zipfile cannot be read");
  if (header.size() < 30 || le(header, 0, 4) != sig_local)
    return std::string("its local header is missing");
  const uint64_t name = le(header, 26, 2), extra = le(header, 28, 2);
  const uint64_t data = local + 30 + name + extra;
  uint64_t length = data + e.compressed_size - local;
  if (e.flags & flag_data_descriptor) {
    // A data descriptor follows the data: CRC and sizes, with or without its
    // signature, the sizes of 4 bytes or (ZIP64) of 8.
    std::string d;
    if (!read_at(*in_, data + e.compressed_size, 24, d))
      return std::string("the zipfile cannot be read");
    uint64_t found = 0;
    for (size_t sig : {size_t{4}, size_t{0}})
      for (int wide : {4, 8}) {
        if (found || (sig && (d.size() < 4 || le(d, 0, 4) != sig_descriptor))) continue;
        if (d.size() < sig + 4 + 2 * wide) continue;
        if (le(d, sig, 4) == e.crc && le(d, sig + 4, wide) == e.compressed_size &&
            le(d, sig + 4 + wide, wide) == e.size)
          found = sig + 4 + 2 * wide;
      }
    if (!found) return std::string("its data descriptor does not match its central header");
    length += found;
  }
  return copy_bytes(local, length, sink);
}

dos::Result<void, std::string> ZipReader::read_raw(size_t i, const DataSink& sink) {
  return read(i, ZIP_FL_COMPRESSED, sink);
}

dos::Result<void, std::string> ZipReader::read_data(size_t i, const DataSink& sink) {
  return read(i, 0, sink);
}

// What zlib itself says of an entry's deflate data ("invalid block type"), inflated
// here once more because libzip keeps only the error number.
std::string ZipReader::inflate_error(size_t i) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "cannot start";
  std::string message = "data error";
  std::vector<unsigned char> out(64 * 1024);
  bool ended = false;
  read(i, ZIP_FL_COMPRESSED, [&](const void* d, size_t n) {
    z.next_in = static_cast<Bytef*>(const_cast<void*>(d));
    z.avail_in = static_cast<uInt>(n);
    while (z.avail_in > 0) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      int r = inflate(&z, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        ended = true;
        return false;
      }
      if (r != Z_OK && r != Z_BUF_ERROR) {
        if (z.msg) message = z.msg;
        ended = true;
        return false;
      }
      if (r == Z_BUF_ERROR && z.avail_out != 0) break;
    }
    return true;
  });
  if (!ended) message = "the data ends too early";
  inflateEnd(&z);
  return message;
}

// The entry's stored data, read in pieces as the decoder asks for them and decoded
// here, then given to the sink in pieces; the CRC is checked at the end, as libzip
// checks it for the methods it reads.
dos::Result<void, std::string> ZipReader::read_decoded(size_t i, const DataSink& sink) {
  const EntryInfo& e = entries_[i];
  zip_file_t* f = zip_fopen_index(archive_, e.offset, ZIP_FL_COMPRESSED);
  if (!f) return error_message(zip_error_code_zip(zip_get_error(archive_)));
  std::vector<uint8_t> piece(256 * 1024);
  uint64_t stored = 0;
  std::string read_error;
  BitReader bits([&]() -> std::span<const uint8_t> {
    if (!read_error.empty()) return {};
    zip_int64_t n = zip_fread(f, piece.data(), piece.size());
    if (n < 0) {
      read_error = error_message(zip_error_code_zip(zip_file_get_error(f)));
      return {};
    }
    stored += static_cast<uint64_t>(n);
    return {piece.data(), static_cast<size_t>(n)};
  });
  uLong crc = crc32(0, nullptr, 0);
  auto out = [&](const void* d, size_t n) {
    crc = crc32(crc, static_cast<const Bytef*>(d), static_cast<uInt>(n));
    return sink(d, n);
  };
  DecodeError error = DecodeError::none;
  switch (e.method) {
    case 1:
      error = unshrink(bits, e.size, out);
      break;
    case 6:
      error = explode(bits, e.flags, e.size, out);
      break;
    case 9:
      error = inflate64(bits, e.size, out);
      break;
    default:
      error = unreduce(bits, e.method - 1, e.size, out);
      break;
  }
  zip_fclose(f);
  if (!read_error.empty()) return read_error;
  if (error == DecodeError::sink_refused) return std::string("the output took no more");
  if (error == DecodeError::truncated && stored < e.compressed_size)
    return std::string("the entry is truncated");
  if (error != DecodeError::none)
    return std::string("bad compressed data (") + decoded_here(e.method) + ": " +
           decode_message(error) + ")";
  if (crc != e.crc) return error_message(ZIP_ER_CRC);
  return {};
}

dos::Result<void, std::string> ZipReader::read(size_t i, uint32_t flags, const DataSink& sink) {
  if (encrypted_[i]) return std::string("the entry is encrypted");
  if (!(flags & ZIP_FL_COMPRESSED) && decoded_here(entries_[i].method))
    return read_decoded(i, sink);
  std::string error;
  zip_file_t* f = zip_fopen_index(archive_, entries_[i].offset, flags);
  if (!f) {
    int code = zip_error_code_zip(zip_get_error(archive_));
    return code == ZIP_ER_COMPNOTSUPP
               ? "compression method " + std::to_string(entries_[i].method) + " is not supported"
               : error_message(code);
  }
  // inflate_error() reads the entry again into this buffer, but only once this loop
  // has left it for good.
  std::vector<char>& buffer = buffer_;
  if (buffer.empty()) buffer.resize(256 * 1024);
  bool ok = true;
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
    if (n < 0) {
      int code = zip_error_code_zip(zip_file_get_error(f));
      error = code == ZIP_ER_ZLIB ? "bad compressed data (zlib: " + inflate_error(i) + ")"
                                  : error_message(code);
      ok = false;
      break;
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (!sink(buffer.data(), static_cast<size_t>(n))) {
      error = "the output took no more";
      ok = false;
      break;
    }
  }
  uint64_t expected = flags & ZIP_FL_COMPRESSED ? entries_[i].compressed_size : entries_[i].size;
  if (ok && total != expected) {
    error = "the entry is truncated";
    ok = false;
  }
  zip_fclose(f);
  if (!ok) return error;
  return {};
}

}  // namespace ziplib
