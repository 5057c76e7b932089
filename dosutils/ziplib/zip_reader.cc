#include "zip_reader.h"

#include <zip.h>
#include <zlib.h>

#include "dos.h"

#include <algorithm>
#include <vector>

namespace ziplib {
namespace {

struct SourceState {
  InputStream* in;
  zip_error_t error;
  uint64_t position = 0;
  uint64_t size = 0;
  bool sized = false;  // size is the stream's, asked once: libzip asks again per entry
};

zip_int64_t source_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<SourceState*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN: {
      auto size = s->in->size();
      if (!size || !s->in->seek(0)) {
        zip_error_set(&s->error, ZIP_ER_READ, 0);
        return -1;
      }
      s->size = *size;
      s->sized = true;
      s->position = 0;
      return 0;
    }
    case ZIP_SOURCE_READ: {
      int64_t n = s->in->read(data, len);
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
      if (!s->in->seek(static_cast<uint64_t>(target))) {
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
        e.utc_ns = utc_ns_of_filetime(little_endian(p + at + 4, 8));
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
      e.utc_ns = int64_t{seconds} * 1000000000;
      e.precision = TimePrecision::seconds;
      return;
    }
  }
}

}  // namespace

ZipReader::~ZipReader() {
  if (archive_) zip_discard(archive_);
}

ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(other.archive_),
      entries_(std::move(other.entries_)),
      encrypted_(std::move(other.encrypted_)) {
  other.archive_ = nullptr;
}

dos::Result<ZipReader, std::string> ZipReader::open(InputStream& in, bool check) {
  auto* state = new SourceState{&in, {}};
  zip_error_init(&state->error);
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_function_create(source_callback, state, &err);
  if (!src) {
    zip_error_fini(&state->error);
    delete state;
    return std::string("out of memory");
  }
  if (auto size = in.size(); size && *size == 0) {
    zip_source_free(src);
    return std::string("not a zipfile (it is empty)");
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
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
      return error_message(zip_error_code_zip(zip_get_error(za)));
    }
    EntryInfo e;
    e.name = st.name;
    // A name flagged as UTF-8 comes back from libzip as it is stored, one in code page
    // 437 converted to UTF-8: the raw bytes of a flagged name with bytes above 127
    // therefore equal the strict form.
    const char* strict = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    bool high = std::any_of(e.name.begin(), e.name.end(),
                            [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (high && strict && e.name == strict) e.name = dos::code_page_of_utf8(e.name);
    e.size = st.size;
    e.compressed_size = st.comp_size;
    e.crc = st.crc;
    e.method = st.comp_method;
    e.flags = e.method == method_deflated ? flag_maximum : 0;
    dos::DateTime local = dos::DateTime::from_utc_ns(int64_t{st.mtime} * 1000000000);
    e.dos_date = local.dos_date();
    e.dos_time = local.dos_time();
    read_exact_time(za, static_cast<zip_uint64_t>(i), e);
    zip_uint8_t opsys = 0;
    zip_uint32_t external = 0;
    zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &external);
    e.attributes = dos_attributes(opsys, external, e.name);
    e.offset = static_cast<uint64_t>(i);
    r.entries_.push_back(e);
    r.encrypted_.push_back(st.encryption_method != ZIP_EM_NONE);
  }
  return r;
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

dos::Result<void, std::string> ZipReader::read(size_t i, uint32_t flags, const DataSink& sink) {
  if (encrypted_[i]) return std::string("the entry is encrypted");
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
