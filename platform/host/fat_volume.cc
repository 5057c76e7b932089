#include "host/fat_volume.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "dosrules/names.h"

namespace dos {

namespace {

constexpr uint32_t entry_bytes = 32;
constexpr uint16_t end_of_chain = 0xFFF;
constexpr uint16_t bad_cluster = 0xFF7;
constexpr uint8_t deleted_mark = 0xE5;
constexpr uint8_t long_name = 0x0F;  // the attributes of a long-name piece
constexpr uint8_t settable = attr::read_only | attr::hidden | attr::system | attr::archive;

// The parameters DOS's FORMAT writes for each standard floppy disk.
struct Layout {
  uint16_t total_sectors;
  uint8_t sectors_per_cluster;
  uint16_t sectors_per_fat;
  uint16_t root_entries;
  uint8_t media;
  uint16_t sectors_per_track;
};

Layout layout_of(FloppyFormat f) {
  switch (f) {
    case FloppyFormat::k360:
      return {720, 2, 2, 112, 0xFD, 9};
    case FloppyFormat::k720:
      return {1440, 2, 3, 112, 0xF9, 9};
    case FloppyFormat::m1_2:
      return {2400, 1, 7, 224, 0xF9, 15};
    case FloppyFormat::m1_44:
      break;
  }
  return {2880, 1, 9, 224, 0xF0, 18};
}

uint16_t get16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16);
}
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// The 11-byte directory form of one 8.3 name; nullopt for no valid file name.
std::optional<std::array<uint8_t, 11>> raw_name(std::string_view component) {
  auto name = dos_name(component);
  if (!name || *name == "." || *name == "..") return std::nullopt;
  std::array<uint8_t, 11> raw;
  raw.fill(' ');
  size_t dot = name->find('.');
  std::string base = name->substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name->substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  std::copy(base.begin(), base.end(), raw.begin());
  std::copy(ext.begin(), ext.end(), raw.begin() + 8);
  if (raw[0] == deleted_mark) raw[0] = 0x05;  // the directory's stand-in for a leading E5
  return raw;
}

std::string shown_name(const uint8_t* raw) {
  std::string base(reinterpret_cast<const char*>(raw), 8);
  std::string ext(reinterpret_cast<const char*>(raw) + 8, 3);
  if (!base.empty() && uint8_t(base[0]) == 0x05) base[0] = char(deleted_mark);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? base : base + "." + ext;
}

FatEntry entry_of(const uint8_t* e) {
  FatEntry out;
  out.name = shown_name(e);
  out.attributes = e[11];
  out.time = DateTime::from_dos(get16(e + 24), get16(e + 22));
  out.first_cluster = get16(e + 26);
  out.size = get32(e + 28);
  return out;
}

std::vector<uint8_t> raw_entry(const std::array<uint8_t, 11>& name, uint8_t attributes,
                               DateTime time, uint16_t first, uint32_t size) {
  std::vector<uint8_t> e(entry_bytes, 0);
  std::copy(name.begin(), name.end(), e.begin());
  e[11] = attributes;
  put16(&e[22], time.dos_time());
  put16(&e[24], time.dos_date());
  put16(&e[18], time.dos_date());  // last access
  put16(&e[26], first);
  put32(&e[28], size);
  return e;
}

// A free slot, a live entry, or the end of the directory.
enum class SlotKind { free, end, live, skip };
SlotKind kind_of(const uint8_t* e) {
  if (e[0] == 0) return SlotKind::end;
  if (e[0] == deleted_mark) return SlotKind::free;
  if ((e[11] & long_name) == long_name || (e[11] & attr::volume_label) || e[0] == '.')
    return SlotKind::skip;
  return SlotKind::live;
}

// The boot program of a disk that holds no system: it says so and starts the machine
// again after a key, as the boot sector DOS's FORMAT writes does.
constexpr uint8_t boot_code[] = {
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0x8E, 0xD0,        // mov ss, ax
    0xBC, 0x00, 0x7C,  // mov sp, 7C00h
    0xFB,              // sti
    0xBE, 0x60, 0x7C,  // mov si, message (7C60h)
    0xAC,              // next: lodsb
    0x84, 0xC0,        // test al, al
    0x74, 0x09,        // jz wait
    0xB4, 0x0E,        // mov ah, 0Eh
    0xBB, 0x07, 0x00,  // mov bx, 7
    0xCD, 0x10,        // int 10h
    0xEB, 0xF2,        // jmp next
    0x31, 0xC0,        // wait: xor ax, ax
    0xCD, 0x16,        // int 16h
    0xCD, 0x19,        // int 19h
};
constexpr char boot_message[] =
    "\r\nNon-System disk or disk error\r\nReplace and press any key when ready\r\n";

}  // namespace

struct FatVolume::Dir {
  uint16_t first_cluster = 0;      // 0: the root directory
  std::vector<uint16_t> clusters;  // a subdirectory's chain
  std::vector<uint64_t> pieces;    // the byte offset of each piece in the image
  uint32_t piece_bytes = 0;
  std::vector<uint8_t> bytes;
  size_t slots() const { return bytes.size() / entry_bytes; }
  uint64_t offset(size_t slot) const {
    size_t b = slot * entry_bytes;
    return pieces[b / piece_bytes] + b % piece_bytes;
  }
  const uint8_t* at(size_t slot) const { return &bytes[slot * entry_bytes]; }
  // The live entry named `raw`, or -1.
  long index_of(const std::array<uint8_t, 11>& raw) const {
    for (size_t i = 0; i < slots(); i++) {
      SlotKind k = kind_of(at(i));
      if (k == SlotKind::end) break;
      if (k != SlotKind::live) continue;
      bool same = true;
      for (size_t j = 0; j < 11 && same; j++) same = dos_upper(at(i)[j]) == raw[j];
      if (same) return long(i);
    }
    return -1;
  }
};

struct FatVolume::Found {
  Dir dir;  // the directory that holds it (or would)
  std::array<uint8_t, 11> raw{};
  long slot = -1;  // -1: missing
  FatEntry entry;
  bool missing() const { return slot < 0; }
};

uint64_t FatVolume::image_bytes(FloppyFormat f) {
  return uint64_t{layout_of(f).total_sectors} * 512;
}

Result<void, std::string> FatVolume::format(DiskImage& image, FloppyFormat f,
                                            std::string_view label, uint32_t serial,
                                            DateTime time) {
  if (label.size() > 11) return "a volume label has at most 11 characters";
  std::string shown = dos_upper(label);
  for (char c : shown)
    if (c != ' ' && !valid_name_byte(uint8_t(c)))
      return "a volume label holds no \"" + std::string(1, c) + "\"";
  if (image.read_only()) return "the image is write-protected";
  Layout l = layout_of(f);
  if (image.size() != image_bytes(f))
    return "the image holds " + std::to_string(image.size()) + " bytes, a " +
           floppy_format_name(f) + " disk " + std::to_string(image_bytes(f));
  std::vector<uint8_t> disk(image_bytes(f), 0);
  uint8_t* b = disk.data();
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "MSDOS5.0", 8);
  put16(b + 11, 512);
  b[13] = l.sectors_per_cluster;
  put16(b + 14, 1);  // reserved sectors: the boot sector
  b[16] = 2;
  put16(b + 17, l.root_entries);
  put16(b + 19, l.total_sectors);
  b[21] = l.media;
  put16(b + 22, l.sectors_per_fat);
  put16(b + 24, l.sectors_per_track);
  put16(b + 26, 2);  // heads
  b[36] = 0x00;      // BIOS drive number of a floppy
  b[38] = 0x29;      // the extended fields follow
  put32(b + 39, serial);
  std::string padded = shown.empty() ? "NO NAME" : shown;
  padded.resize(11, ' ');
  std::memcpy(b + 43, padded.data(), 11);
  std::memcpy(b + 54, "FAT12   ", 8);
  std::memcpy(b + 62, boot_code, sizeof boot_code);
  std::memcpy(b + 0x60, boot_message, sizeof boot_message);
  b[510] = 0x55;
  b[511] = 0xAA;
  for (int copy = 0; copy < 2; copy++) {
    uint8_t* fat = b + 512 * (1 + copy * l.sectors_per_fat);
    fat[0] = l.media;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  if (!shown.empty()) {
    uint8_t* e = b + 512 * (1 + 2 * l.sectors_per_fat);
    std::memset(e, ' ', 11);
    std::memcpy(e, shown.data(), shown.size());
    e[11] = attr::volume_label;
    put16(e + 22, time.dos_time());
    put16(e + 24, time.dos_date());
  }
  if (!image.write(0, disk.data(), disk.size()) || !image.sync())
    return "the image could not be written";
  return {};
}

Result<std::unique_ptr<FatVolume>, std::string> FatVolume::open(DiskImage& image) {
  std::unique_ptr<FatVolume> v(new FatVolume(image));
  auto loaded = v->load();
  if (!loaded) return loaded.error();
  return v;
}

Result<void, std::string> FatVolume::load() {
  uint8_t b[512];
  if (image_.size() < sizeof b || !image_.read(0, b, sizeof b))
    return "the image is too short for a disk";
  bytes_per_sector_ = get16(b + 11);
  sectors_per_cluster_ = b[13];
  reserved_sectors_ = get16(b + 14);
  fat_count_ = b[16];
  root_entries_ = get16(b + 17);
  uint32_t total = get16(b + 19) ? get16(b + 19) : get32(b + 32);
  sectors_per_fat_ = get16(b + 22);
  auto power_of_two = [](uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
  if (!power_of_two(bytes_per_sector_) || bytes_per_sector_ < 512 || bytes_per_sector_ > 4096 ||
      !power_of_two(sectors_per_cluster_) || reserved_sectors_ == 0 || fat_count_ == 0 ||
      fat_count_ > 4 || root_entries_ == 0 || sectors_per_fat_ == 0 || total == 0)
    return "the image holds no FAT file system (an unformatted disk?)";
  if (uint64_t{total} * bytes_per_sector_ > image_.size())
    return "the image is shorter than the disk its boot sector describes";
  uint32_t root_sectors = (root_entries_ * entry_bytes + bytes_per_sector_ - 1) / bytes_per_sector_;
  uint32_t first_data = reserved_sectors_ + fat_count_ * sectors_per_fat_ + root_sectors;
  if (first_data >= total) return "the image's boot sector describes no room for files";
  clusters_ = (total - first_data) / sectors_per_cluster_;
  if (clusters_ == 0) return "the image's boot sector describes no room for files";
  if (clusters_ >= 4085) return "the image is no floppy disk (its FAT is not FAT12)";
  uint32_t fat_bytes = sectors_per_fat_ * bytes_per_sector_;
  if ((clusters_ + 2) * 3 / 2 + 1 > fat_bytes)
    return "the image's FAT is too small for its clusters";
  root_offset_ = (reserved_sectors_ + fat_count_ * sectors_per_fat_) * bytes_per_sector_;
  data_offset_ = first_data * bytes_per_sector_;
  cluster_bytes_ = sectors_per_cluster_ * bytes_per_sector_;
  fat_.assign(fat_bytes, 0);
  if (!image_.read(uint64_t{reserved_sectors_} * bytes_per_sector_, fat_.data(), fat_.size()))
    return "the image's FAT cannot be read";
  fat_dirty_.assign(sectors_per_fat_, false);
  std::vector<uint8_t> root(root_entries_ * entry_bytes);
  if (!image_.read(root_offset_, root.data(), root.size()))
    return "the image's root directory cannot be read";
  for (size_t i = 0; i < root_entries_; i++) {
    const uint8_t* e = &root[i * entry_bytes];
    if (e[0] == 0) break;
    if (e[0] != deleted_mark && (e[11] & long_name) != long_name && (e[11] & attr::volume_label)) {
      label_ = std::string(reinterpret_cast<const char*>(e), 11);
      while (!label_.empty() && label_.back() == ' ') label_.pop_back();
      break;
    }
  }
  return {};
}

uint16_t FatVolume::fat_get(uint32_t n) const {
  size_t at = n * 3 / 2;
  uint16_t v = uint16_t(fat_[at] | (fat_[at + 1] << 8));
  return n & 1 ? v >> 4 : v & 0xFFF;
}

void FatVolume::fat_set(uint32_t n, uint16_t value) {
  size_t at = n * 3 / 2;
  if (n & 1) {
    fat_[at] = uint8_t((fat_[at] & 0x0F) | ((value & 0x0F) << 4));
    fat_[at + 1] = uint8_t(value >> 4);
  } else {
    fat_[at] = uint8_t(value);
    fat_[at + 1] = uint8_t((fat_[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
  }
  fat_dirty_[at / bytes_per_sector_] = true;
  fat_dirty_[(at + 1) / bytes_per_sector_] = true;
}

Error FatVolume::flush_fat() {
  for (uint32_t copy = 0; copy < fat_count_; copy++) {
    uint64_t base = uint64_t{reserved_sectors_ + copy * sectors_per_fat_} * bytes_per_sector_;
    for (uint32_t s = 0; s < sectors_per_fat_; s++)
      if (fat_dirty_[s] && !image_.write(base + uint64_t{s} * bytes_per_sector_,
                                         &fat_[s * bytes_per_sector_], bytes_per_sector_))
        return Error::write_fault;
    if (!image_.sync()) return Error::write_fault;
  }
  std::fill(fat_dirty_.begin(), fat_dirty_.end(), false);
  return Error::none;
}

Result<std::vector<uint16_t>> FatVolume::chain(uint16_t first) const {
  std::vector<uint16_t> out;
  if (first == 0) return out;
  uint32_t c = first;
  while (true) {
    if (c < 2 || c > clusters_ + 1 || out.size() >= clusters_) return Error::invalid_data;
    out.push_back(uint16_t(c));
    uint16_t next = fat_get(c);
    if (next >= 0xFF8) return out;
    if (next == 0 || next == bad_cluster) return Error::invalid_data;
    c = next;
  }
}

uint32_t FatVolume::free_clusters() const {
  uint32_t n = 0;
  for (uint32_t c = 2; c < clusters_ + 2; c++) n += fat_get(c) == 0;
  return n;
}

DiskFree FatVolume::disk_free() const {
  DiskFree d;
  d.sectors_per_cluster = uint16_t(sectors_per_cluster_);
  d.bytes_per_sector = uint16_t(bytes_per_sector_);
  d.free_clusters = free_clusters();
  d.total_clusters = clusters_;
  return d;
}

Result<std::vector<uint16_t>> FatVolume::allocate(uint32_t count) {
  std::vector<uint16_t> got;
  for (uint32_t c = 2; c < clusters_ + 2 && got.size() < count; c++)
    if (fat_get(c) == 0) got.push_back(uint16_t(c));
  if (got.size() < count) return Error::access_denied;
  for (size_t i = 0; i < got.size(); i++)
    fat_set(got[i], i + 1 < got.size() ? got[i + 1] : end_of_chain);
  return got;
}

uint64_t FatVolume::cluster_offset(uint16_t c) const {
  return data_offset_ + uint64_t{c - 2u} * cluster_bytes_;
}

Error FatVolume::write_data(const std::vector<uint16_t>& clusters,
                            const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> piece(cluster_bytes_);
  for (size_t i = 0; i < clusters.size(); i++) {
    size_t from = i * cluster_bytes_;
    size_t n = std::min<size_t>(cluster_bytes_, bytes.size() > from ? bytes.size() - from : 0);
    std::fill(piece.begin(), piece.end(), 0);
    if (n) std::memcpy(piece.data(), bytes.data() + from, n);
    if (!image_.write(cluster_offset(clusters[i]), piece.data(), piece.size()))
      return Error::write_fault;
  }
  return image_.sync() ? Error::none : Error::write_fault;
}

Error FatVolume::write_slots(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& slots) {
  // One write per sector, in the order the sectors come first: two entries of one
  // sector change together.
  std::vector<uint64_t> sectors;
  for (auto& [offset, bytes] : slots) {
    uint64_t s = offset / bytes_per_sector_;
    if (std::find(sectors.begin(), sectors.end(), s) == sectors.end()) sectors.push_back(s);
  }
  std::vector<uint8_t> sector(bytes_per_sector_);
  for (uint64_t s : sectors) {
    uint64_t base = s * bytes_per_sector_;
    if (!image_.read(base, sector.data(), sector.size())) return Error::read_fault;
    for (auto& [offset, bytes] : slots)
      if (offset / bytes_per_sector_ == s)
        std::memcpy(&sector[offset - base], bytes.data(), bytes.size());
    if (!image_.write(base, sector.data(), sector.size()) || !image_.sync())
      return Error::write_fault;
  }
  return Error::none;
}

Error FatVolume::free_chain(uint16_t first) {
  auto c = chain(first);
  if (!c) return Error::none;  // a damaged chain is left to a checker, not freed half
  for (uint16_t n : *c) fat_set(n, 0);
  return flush_fat();
}

Error FatVolume::writable() const {
  return image_.read_only() ? Error::write_protect : Error::none;
}

Result<FatVolume::Dir> FatVolume::load_dir_at(uint16_t first_cluster) {
  Dir d;
  d.first_cluster = first_cluster;
  if (first_cluster == 0) {
    d.pieces = {root_offset_};
    d.piece_bytes = root_entries_ * entry_bytes;
    d.bytes.resize(d.piece_bytes);
    if (!image_.read(root_offset_, d.bytes.data(), d.bytes.size())) return Error::read_fault;
    return d;
  }
  auto c = chain(first_cluster);
  if (!c) return c.error();
  d.clusters = *c;
  d.piece_bytes = cluster_bytes_;
  d.bytes.resize(c->size() * cluster_bytes_);
  for (size_t i = 0; i < c->size(); i++) {
    d.pieces.push_back(cluster_offset((*c)[i]));
    if (!image_.read(d.pieces.back(), &d.bytes[i * cluster_bytes_], cluster_bytes_))
      return Error::read_fault;
  }
  return d;
}

Result<FatVolume::Dir> FatVolume::load_dir(const DrivePath& dir) {
  auto d = load_dir_at(0);
  for (auto& component : dir) {
    if (!d) return d.error();
    auto raw = raw_name(component);
    if (!raw) return Error::path_not_found;
    long i = d->index_of(*raw);
    if (i < 0) return Error::path_not_found;
    FatEntry e = entry_of(d->at(size_t(i)));
    if (!(e.attributes & attr::directory)) return Error::path_not_found;
    if (e.first_cluster == 0) return Error::invalid_data;
    d = load_dir_at(e.first_cluster);
  }
  return d;
}

Result<FatVolume::Found> FatVolume::find(const DrivePath& path) {
  if (path.empty()) return Error::access_denied;
  auto raw = raw_name(path.back());
  if (!raw) return Error::file_not_found;
  auto d = load_dir(DrivePath(path.begin(), path.end() - 1));
  if (!d) return d.error();
  Found f;
  f.dir = std::move(*d);
  f.raw = *raw;
  f.slot = f.dir.index_of(*raw);
  if (!f.missing()) f.entry = entry_of(f.dir.at(size_t(f.slot)));
  return f;
}

Result<std::vector<FatEntry>> FatVolume::list(const DrivePath& dir) {
  auto d = load_dir(dir);
  if (!d) return d.error();
  std::vector<FatEntry> out;
  for (size_t i = 0; i < d->slots(); i++) {
    SlotKind k = kind_of(d->at(i));
    if (k == SlotKind::end) break;
    if (k == SlotKind::live) out.push_back(entry_of(d->at(i)));
  }
  return out;
}

Result<FatEntry> FatVolume::stat(const DrivePath& path) {
  if (path.empty()) {
    FatEntry root;
    root.name = "\\";
    root.attributes = attr::directory;
    return root;
  }
  auto f = find(path);
  if (!f) return f.error();
  if (f->missing()) return Error::file_not_found;
  return f->entry;
}

Result<std::vector<uint8_t>> FatVolume::read(const DrivePath& path) {
  auto f = find(path);
  if (!f) return f.error();
  if (f->missing()) return Error::file_not_found;
  if (f->entry.attributes & attr::directory) return Error::access_denied;
  auto c = chain(f->entry.first_cluster);
  if (!c) return c.error();
  if (uint64_t{c->size()} * cluster_bytes_ < f->entry.size) return Error::invalid_data;
  std::vector<uint8_t> out(f->entry.size);
  for (size_t i = 0; i * cluster_bytes_ < out.size(); i++) {
    size_t n = std::min<size_t>(cluster_bytes_, out.size() - i * cluster_bytes_);
    if (!image_.read(cluster_offset((*c)[i]), &out[i * cluster_bytes_], n))
      return Error::read_fault;
  }
  return out;
}

Result<uint64_t> FatVolume::free_slot(Dir& dir) {
  for (size_t i = 0; i < dir.slots(); i++) {
    SlotKind k = kind_of(dir.at(i));
    if (k == SlotKind::free || k == SlotKind::end) return dir.offset(i);
  }
  if (dir.first_cluster == 0) return Error::access_denied;  // the root has a fixed size
  // A subdirectory grows by a cluster of empty entries, linked once it is on the disk.
  auto got = allocate(1);
  if (!got) return got.error();
  if (Error e = write_data(*got, {}); e != Error::none) return e;
  fat_set(dir.clusters.back(), (*got)[0]);
  if (Error e = flush_fat(); e != Error::none) return e;
  uint64_t at = cluster_offset((*got)[0]);
  dir.clusters.push_back((*got)[0]);
  dir.pieces.push_back(at);
  dir.bytes.resize(dir.bytes.size() + cluster_bytes_, 0);
  return at;
}

uint64_t FatVolume::room_for(const DrivePath& path) {
  uint64_t clusters = free_clusters();
  auto f = find(path);
  if (f && !f->missing() && !(f->entry.attributes & attr::directory))
    if (auto c = chain(f->entry.first_cluster)) clusters += c->size();
  return clusters * cluster_bytes_;
}

Error FatVolume::write(const DrivePath& path, const std::vector<uint8_t>& bytes, uint8_t attributes,
                       DateTime time, bool exclusive) {
  if (Error e = writable(); e != Error::none) return e;
  auto f = find(path);
  if (!f) return f.error() == Error::file_not_found ? Error::path_not_found : f.error();
  if (uint64_t{bytes.size()} > 0xFFFFFFFFu) return Error::access_denied;
  uint32_t need = uint32_t((bytes.size() + cluster_bytes_ - 1) / cluster_bytes_);
  attributes &= settable;
  if (f->missing()) {
    if (need > free_clusters()) return Error::access_denied;
    auto slot = free_slot(f->dir);
    if (!slot) return slot.error();
    auto got = allocate(need);
    if (!got) return got.error();
    if (Error e = write_data(*got, bytes); e != Error::none) return e;
    if (Error e = flush_fat(); e != Error::none) return e;
    uint16_t first = got->empty() ? 0 : (*got)[0];
    return write_slots(
        {{*slot, raw_entry(f->raw, attributes, time, first, uint32_t(bytes.size()))}});
  }
  if (exclusive) return Error::file_exists;
  if (f->entry.attributes & (attr::directory | attr::read_only | attr::volume_label))
    return Error::access_denied;
  auto old = chain(f->entry.first_cluster);
  if (!old) return old.error();
  uint64_t at = f->dir.offset(size_t(f->slot));
  // The entry keeps its own name bytes (a lower-case name another system wrote stays).
  std::array<uint8_t, 11> name;
  std::copy(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + 11, name.begin());
  uint32_t free = free_clusters();
  if (need <= free) {
    auto got = allocate(need);
    if (!got) return got.error();
    if (Error e = write_data(*got, bytes); e != Error::none) return e;
    if (Error e = flush_fat(); e != Error::none) return e;
    uint16_t first = got->empty() ? 0 : (*got)[0];
    if (Error e =
            write_slots({{at, raw_entry(name, attributes, time, first, uint32_t(bytes.size()))}});
        e != Error::none)
      return e;
    return free_chain(f->entry.first_cluster);
  }
  if (need > free + old->size()) return Error::access_denied;
  // A full disk: the file's own clusters are written over, and more are linked on.
  std::vector<uint16_t> clusters = *old;
  if (need > clusters.size()) {
    auto more = allocate(need - uint32_t(clusters.size()));
    if (!more) return more.error();
    clusters.insert(clusters.end(), more->begin(), more->end());
  }
  clusters.resize(need);
  if (Error e = write_data(clusters, bytes); e != Error::none) return e;
  if (need > old->size()) {
    if (!old->empty()) fat_set(old->back(), clusters[old->size()]);
    if (Error e = flush_fat(); e != Error::none) return e;
  }
  uint16_t first = clusters.empty() ? 0 : clusters[0];
  if (Error e =
          write_slots({{at, raw_entry(name, attributes, time, first, uint32_t(bytes.size()))}});
      e != Error::none)
    return e;
  if (need < old->size()) {
    if (need > 0) fat_set(clusters.back(), end_of_chain);
    for (size_t i = need; i < old->size(); i++) fat_set((*old)[i], 0);
    return flush_fat();
  }
  return Error::none;
}

Error FatVolume::remove(const DrivePath& path) {
  if (Error e = writable(); e != Error::none) return e;
  auto f = find(path);
  if (!f) return f.error();
  if (f->missing()) return Error::file_not_found;
  if (f->entry.attributes & (attr::directory | attr::read_only)) return Error::access_denied;
  std::vector<uint8_t> gone(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  gone[0] = deleted_mark;
  if (Error e = write_slots({{f->dir.offset(size_t(f->slot)), gone}}); e != Error::none) return e;
  return free_chain(f->entry.first_cluster);
}

Error FatVolume::rename(const DrivePath& from, const DrivePath& to) {
  if (Error e = writable(); e != Error::none) return e;
  auto f = find(from);
  if (!f) return f.error();
  if (f->missing()) return Error::file_not_found;
  if (f->entry.attributes & attr::read_only) return Error::access_denied;
  auto t = find(to);
  if (!t) return t.error() == Error::file_not_found ? Error::access_denied : t.error();
  bool same_dir = t->dir.first_cluster == f->dir.first_cluster;
  if (!t->missing()) return same_dir && t->slot == f->slot ? Error::none : Error::access_denied;
  std::vector<uint8_t> moved(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  std::copy(t->raw.begin(), t->raw.end(), moved.begin());
  uint64_t at = f->dir.offset(size_t(f->slot));
  if (same_dir) return write_slots({{at, moved}});
  if (f->entry.attributes & attr::directory) return Error::access_denied;
  auto slot = free_slot(t->dir);
  if (!slot) return slot.error();
  // The old entry goes first: a kill in between leaves lost clusters, never two
  // entries on one chain.
  std::vector<uint8_t> gone(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  gone[0] = deleted_mark;
  return write_slots({{at, gone}, {*slot, moved}});
}

Error FatVolume::replace(const DrivePath& from, const DrivePath& to) {
  if (Error e = writable(); e != Error::none) return e;
  auto f = find(from);
  if (!f) return f.error();
  if (f->missing()) return Error::file_not_found;
  if (f->entry.attributes & (attr::directory | attr::read_only)) return Error::access_denied;
  auto t = find(to);
  if (!t) return t.error();
  if (t->missing()) return rename(from, to);
  if (t->dir.first_cluster == f->dir.first_cluster && t->slot == f->slot) return Error::none;
  if (t->entry.attributes & (attr::directory | attr::read_only)) return Error::access_denied;
  std::vector<uint8_t> moved(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  std::copy(t->dir.at(size_t(t->slot)), t->dir.at(size_t(t->slot)) + 11, moved.begin());
  std::vector<uint8_t> gone(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  gone[0] = deleted_mark;
  if (Error e = write_slots(
          {{f->dir.offset(size_t(f->slot)), gone}, {t->dir.offset(size_t(t->slot)), moved}});
      e != Error::none)
    return e;
  return free_chain(t->entry.first_cluster);
}

Error FatVolume::make_directory(const DrivePath& path, DateTime time) {
  if (Error e = writable(); e != Error::none) return e;
  auto f = find(path);
  if (!f) return f.error() == Error::file_not_found ? Error::path_not_found : f.error();
  if (!f->missing()) return Error::access_denied;
  if (free_clusters() < 1) return Error::access_denied;
  auto slot = free_slot(f->dir);
  if (!slot) return slot.error();
  auto got = allocate(1);
  if (!got) return got.error();
  std::array<uint8_t, 11> dot;
  dot.fill(' ');
  dot[0] = '.';
  std::vector<uint8_t> first = raw_entry(dot, attr::directory, time, (*got)[0], 0);
  dot[1] = '.';
  std::vector<uint8_t> second = raw_entry(dot, attr::directory, time, f->dir.first_cluster, 0);
  first.insert(first.end(), second.begin(), second.end());
  if (Error e = write_data(*got, first); e != Error::none) return e;
  if (Error e = flush_fat(); e != Error::none) return e;
  return write_slots({{*slot, raw_entry(f->raw, attr::directory, time, (*got)[0], 0)}});
}

Error FatVolume::remove_directory(const DrivePath& path) {
  if (Error e = writable(); e != Error::none) return e;
  if (path.empty()) return Error::access_denied;
  auto f = find(path);
  if (!f) return f.error() == Error::file_not_found ? Error::path_not_found : f.error();
  if (f->missing() || !(f->entry.attributes & attr::directory)) return Error::path_not_found;
  if (f->entry.attributes & attr::read_only) return Error::access_denied;
  auto inside = load_dir_at(f->entry.first_cluster);
  if (!inside) return inside.error();
  for (size_t i = 0; i < inside->slots(); i++) {
    SlotKind k = kind_of(inside->at(i));
    if (k == SlotKind::end) break;
    if (k == SlotKind::live) return Error::access_denied;
  }
  std::vector<uint8_t> gone(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  gone[0] = deleted_mark;
  if (Error e = write_slots({{f->dir.offset(size_t(f->slot)), gone}}); e != Error::none) return e;
  return free_chain(f->entry.first_cluster);
}

Error FatVolume::set_attributes(const DrivePath& path, uint8_t attributes) {
  if (Error e = writable(); e != Error::none) return e;
  auto f = find(path);
  if (!f) return f.error();
  if (f->missing()) return Error::file_not_found;
  std::vector<uint8_t> e(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  e[11] = uint8_t((e[11] & ~settable) | (attributes & settable));
  return write_slots({{f->dir.offset(size_t(f->slot)), e}});
}

Error FatVolume::set_time(const DrivePath& path, DateTime time) {
  if (Error e = writable(); e != Error::none) return e;
  auto f = find(path);
  if (!f) return f.error();
  if (f->missing()) return Error::file_not_found;
  std::vector<uint8_t> e(f->dir.at(size_t(f->slot)), f->dir.at(size_t(f->slot)) + entry_bytes);
  put16(&e[22], time.dos_time());
  put16(&e[24], time.dos_date());
  return write_slots({{f->dir.offset(size_t(f->slot)), e}});
}

}  // namespace dos
