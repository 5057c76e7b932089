// FAT12 images, checked against the tools other systems use: mkfs.fat and fsck.fat
// (dosfstools) and mtools.
#include "host/fat_volume.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "tests/toolkit/toolkit.h"

namespace dos {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun run(const std::string& command) {
  ToolRun r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string tool(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    std::string p = std::string(dir) + name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

#define NEED_TOOLS()                                                                \
  if (tool("fsck.fat").empty() || tool("mkfs.fat").empty() || tool("mdir").empty()) \
  GTEST_SKIP() << "dosfstools and mtools are not installed (scripts/deps.sh)"

std::string quoted(const std::filesystem::path& p) {
  return "'" + p.string() + "'";
}
std::string mtools(const char* command, const std::filesystem::path& image,
                   const std::string& rest) {
  return "MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 " + tool(command) + " -i " + quoted(image) + " " +
         rest;
}

// What fsck.fat -n finds wrong beyond lost clusters (and FAT copies that differ only
// by them): "" for a disk that is whole but for those.
std::string damage(const std::filesystem::path& image) {
  ToolRun r = run(tool("fsck.fat") + " -n " + quoted(image));
  if (r.status != 0 && r.status != 1) return "fsck.fat failed: " + r.output;
  std::istringstream in(r.output);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("Reclaimed ", 0) == 0 ||
        line == "FATs differ but appear to be intact." || line == "  Using first FAT." ||
        line == "Leaving filesystem unchanged." || line.find(" files, ") != std::string::npos)
      continue;
    out += line + "\n";
  }
  return out;
}

bool fsck_clean(const std::filesystem::path& image, std::string* out = nullptr) {
  ToolRun r = run(tool("fsck.fat") + " -n " + quoted(image));
  if (out) *out = r.output;
  return r.status == 0;
}

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}
std::string text_of(const std::vector<uint8_t>& b) {
  return {b.begin(), b.end()};
}

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = uint8_t(gen());
  return out;
}

void save(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::vector<uint8_t> load(const std::filesystem::path& p) {
  return bytes_of(hvtest::slurp(p));
}

const DateTime stamp{1994, 6, 15, 10, 30, 20};

std::unique_ptr<FatVolume> open_volume(DiskImage& image) {
  auto v = FatVolume::open(image);
  EXPECT_TRUE(v.ok()) << v.error();
  return v ? std::move(*v) : nullptr;
}

MemoryImage formatted(FloppyFormat f, const char* label = "") {
  MemoryImage image(std::vector<uint8_t>(FatVolume::image_bytes(f), 0));
  auto r = FatVolume::format(image, f, label, 0x1234ABCD, stamp);
  EXPECT_TRUE(r.ok()) << r.error();
  return image;
}

struct FormatCase {
  FloppyFormat format;
  const char* kilobytes;  // as mkfs.fat takes it
  uint16_t total_sectors, root_entries, sectors_per_fat, sectors_per_track;
  uint8_t media, sectors_per_cluster;
};
const FormatCase format_cases[] = {
    {FloppyFormat::k360, "360", 720, 112, 2, 9, 0xFD, 2},
    {FloppyFormat::k720, "720", 1440, 112, 3, 9, 0xF9, 2},
    {FloppyFormat::m1_2, "1200", 2400, 224, 7, 15, 0xF9, 1},
    {FloppyFormat::m1_44, "1440", 2880, 224, 9, 18, 0xF0, 1},
};

class FatFormatTest : public ::testing::TestWithParam<FormatCase> {
 protected:
  hvtest::TempFolder tmp;
};

// Our empty disk is the one DOS's FORMAT writes: its boot sector's figures, a clean
// check, the label and the free space that mtools reads.
TEST_P(FatFormatTest, OurFormatIsTheStandardDisk) {
  NEED_TOOLS();
  const FormatCase& c = GetParam();
  MemoryImage image = formatted(c.format, "GAMES 1");
  const uint8_t* b = image.bytes().data();
  EXPECT_EQ(image.size(), uint64_t{c.total_sectors} * 512);
  EXPECT_EQ(b[0], 0xEB);
  EXPECT_EQ(b[11] | b[12] << 8, 512);
  EXPECT_EQ(b[13], c.sectors_per_cluster);
  EXPECT_EQ(b[16], 2);
  EXPECT_EQ(b[17] | b[18] << 8, c.root_entries);
  EXPECT_EQ(b[19] | b[20] << 8, c.total_sectors);
  EXPECT_EQ(b[21], c.media);
  EXPECT_EQ(b[22] | b[23] << 8, c.sectors_per_fat);
  EXPECT_EQ(b[24] | b[25] << 8, c.sectors_per_track);
  EXPECT_EQ(b[26] | b[27] << 8, 2);
  EXPECT_EQ(b[510], 0x55);
  EXPECT_EQ(b[511], 0xAA);

  auto path = tmp.path() / "disk.img";
  save(path, image.bytes());
  std::string out;
  EXPECT_TRUE(fsck_clean(path, &out)) << out;
  ToolRun dir = run(mtools("mdir", path, "::"));
  EXPECT_EQ(dir.status, 0) << dir.output;
  EXPECT_NE(dir.output.find("Volume in drive : is GAMES 1"), std::string::npos) << dir.output;
  FloppyGeometry g = geometry(c.format);
  uint64_t free = uint64_t{g.total_clusters} * g.cluster_bytes();
  auto v = open_volume(image);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->disk_free().free_bytes(), free);
  EXPECT_EQ(v->disk_free().total_clusters, g.total_clusters);
  EXPECT_EQ(v->label(), "GAMES 1");
  ToolRun minfo = run(mtools("mdir", path, "-a ::"));
  // mdir prints the free bytes with blanks between thousands.
  std::string spaced;
  std::string plain = std::to_string(free);
  for (size_t i = 0; i < plain.size(); i++) {
    if (i && (plain.size() - i) % 3 == 0) spaced += ' ';
    spaced += plain[i];
  }
  EXPECT_NE(minfo.output.find(spaced + " bytes free"), std::string::npos) << minfo.output;
}

// A disk mkfs.fat made: we read its figures, write files and directories on it, and
// fsck.fat and mtools find them whole, byte for byte, with their attributes.
TEST_P(FatFormatTest, FilesWeWriteOnMkfsDisksReadBackWithMtools) {
  NEED_TOOLS();
  const FormatCase& c = GetParam();
  auto path = tmp.path() / "disk.img";
  ToolRun mk = run(tool("mkfs.fat") + " -C -n WORK " + quoted(path) + " " + c.kilobytes);
  ASSERT_EQ(mk.status, 0) << mk.output;
  ::chmod(path.c_str(), 0644);
  std::string why;
  auto image = open_image_file(path.string(), &why);
  ASSERT_TRUE(image) << why;
  auto v = open_volume(*image);
  ASSERT_TRUE(v);
  FloppyGeometry g = geometry(c.format);
  EXPECT_EQ(v->disk_free().free_clusters, g.total_clusters);
  EXPECT_EQ(v->label(), "WORK");

  auto big = random_bytes(70000, 1);
  auto exact = random_bytes(g.cluster_bytes() * 3, 2);
  ASSERT_EQ(v->write({"BIG.BIN"}, big, attr::archive, stamp), Error::none);
  ASSERT_EQ(v->make_directory({"GAME"}, stamp), Error::none);
  ASSERT_EQ(v->write({"GAME", "EXACT.DAT"}, exact, attr::archive | attr::hidden, stamp),
            Error::none);
  ASSERT_EQ(v->write({"EMPTY"}, {}, attr::read_only, stamp), Error::none);
  // More entries than one cluster of the directory holds: it grows.
  for (int i = 0; i < 40; i++)
    ASSERT_EQ(v->write({"GAME", "F" + std::to_string(i) + ".TXT"},
                       bytes_of("n" + std::to_string(i)), attr::archive, stamp),
              Error::none);
  image.reset();

  std::string out;
  EXPECT_TRUE(fsck_clean(path, &out)) << out;
  auto copy = [&](const std::string& from, const char* to) {
    ToolRun r = run(mtools("mcopy", path, "-n " + from + " " + quoted(tmp.path() / to)));
    EXPECT_EQ(r.status, 0) << r.output;
    return load(tmp.path() / to);
  };
  EXPECT_EQ(copy("::BIG.BIN", "big"), big);
  EXPECT_EQ(copy("::GAME/EXACT.DAT", "exact"), exact);
  EXPECT_EQ(text_of(copy("::GAME/F39.TXT", "f39")), "n39");
  EXPECT_EQ(copy("::EMPTY", "empty").size(), 0u);
  ToolRun attrib = run(mtools("mattrib", path, "::EMPTY ::GAME/EXACT.DAT"));
  EXPECT_NE(attrib.output.find("       R     ::/EMPTY"), std::string::npos) << attrib.output;
  EXPECT_NE(attrib.output.find("  A   H      ::/GAME/EXACT.DAT"), std::string::npos)
      << attrib.output;
  ToolRun dir = run(mtools("mdir", path, "::GAME"));
  EXPECT_NE(dir.output.find("42 files"), std::string::npos) << dir.output;  // . and .. too
  EXPECT_NE(dir.output.find("1994-06-15  10:30"), std::string::npos) << dir.output;
}

INSTANTIATE_TEST_SUITE_P(Formats, FatFormatTest, ::testing::ValuesIn(format_cases),
                         [](const auto& info) { return std::string("kb") + info.param.kilobytes; });

class FatVolumeTest : public ::testing::Test {
 protected:
  hvtest::TempFolder tmp;
  std::filesystem::path saved(const MemoryImage& image, const char* name = "disk.img") {
    auto p = tmp.path() / name;
    save(p, image.bytes());
    return p;
  }
};

// What mtools writes on our disk, we read: names, sizes, bytes, attributes, times,
// directories.
TEST_F(FatVolumeTest, ReadsWhatMtoolsWrites) {
  NEED_TOOLS();
  MemoryImage blank = formatted(FloppyFormat::m1_44);
  auto path = saved(blank);
  auto data = random_bytes(12345, 3);
  save(tmp.path() / "data.bin", data);
  for (std::string command :
       {mtools("mmd", path, "::SUB"),
        mtools("mcopy", path, quoted(tmp.path() / "data.bin") + " ::SUB/DATA.BIN"),
        mtools("mcopy", path, quoted(tmp.path() / "data.bin") + " ::TOP.BIN"),
        mtools("mattrib", path, "+r +s ::TOP.BIN")}) {
    ToolRun r = run(command);
    ASSERT_EQ(r.status, 0) << command << "\n" << r.output;
  }
  MemoryImage image(load(path));
  auto v = open_volume(image);
  ASSERT_TRUE(v);
  auto root = v->list({});
  ASSERT_TRUE(root.ok());
  ASSERT_EQ(root->size(), 2u);
  EXPECT_EQ((*root)[0].name, "SUB");
  EXPECT_EQ((*root)[0].attributes & attr::directory, attr::directory);
  EXPECT_EQ((*root)[1].name, "TOP.BIN");
  EXPECT_EQ((*root)[1].attributes & (attr::read_only | attr::system),
            attr::read_only | attr::system);
  EXPECT_EQ((*root)[1].size, data.size());
  auto sub = v->read({"SUB", "DATA.BIN"});
  ASSERT_TRUE(sub.ok());
  EXPECT_EQ(*sub, data);
  EXPECT_EQ(v->read({"SUB", "NONE"}).error(), Error::file_not_found);
  EXPECT_EQ(v->read({"NONE", "DATA.BIN"}).error(), Error::path_not_found);
  EXPECT_EQ(v->read({"SUB"}).error(), Error::access_denied);
  // The names match in any case, as DOS's do.
  EXPECT_TRUE(v->stat({"sub", "data.bin"}).ok());
  EXPECT_EQ(v->write({"TOP.BIN"}, {}, 0, stamp), Error::access_denied);
  EXPECT_EQ(v->remove({"TOP.BIN"}), Error::access_denied);
}

// Changes of every kind leave a disk fsck.fat calls clean, and removing everything
// gives back every cluster.
TEST_F(FatVolumeTest, ChangesKeepTheDiskClean) {
  NEED_TOOLS();
  MemoryImage image = formatted(FloppyFormat::k720, "SET");
  auto v = open_volume(image);
  ASSERT_TRUE(v);
  uint32_t all = v->free_clusters();
  struct Step {
    const char* what;
    std::function<Error()> run;
  };
  auto old = random_bytes(5000, 4);
  auto fresh = random_bytes(9000, 5);
  std::vector<Step> steps = {
      {"mkdir A", [&] { return v->make_directory({"A"}, stamp); }},
      {"mkdir A\\B",
       [&] {
         return v->make_directory({"A", "B"}, stamp);
       }},
      {"write OLD",
       [&] {
         return v->write({"A", "OLD.ZIP"}, old, attr::archive, stamp);
       }},
      {"write NEW",
       [&] {
         return v->write({"A", "B", "NEW.$$$"}, fresh, 0, stamp);
       }},
      {"replace",
       [&] {
         return v->replace({"A", "B", "NEW.$$$"}, {"A", "OLD.ZIP"});
       }},
      {"write over",
       [&] {
         return v->write({"A", "OLD.ZIP"}, old, attr::archive, stamp);
       }},
      {"rename across",
       [&] {
         return v->rename({"A", "OLD.ZIP"}, {"MOVED.ZIP"});
       }},
      {"rename dir",
       [&] {
         return v->rename({"A", "B"}, {"A", "C"});
       }},
      {"attributes", [&] { return v->set_attributes({"MOVED.ZIP"}, attr::hidden); }},
      {"time",
       [&] {
         return v->set_time({"MOVED.ZIP"}, DateTime{2001, 2, 3, 4, 5, 6});
       }},
  };
  for (auto& s : steps) {
    ASSERT_EQ(s.run(), Error::none) << s.what;
    std::string out;
    EXPECT_TRUE(fsck_clean(saved(image), &out)) << s.what << "\n" << out;
  }
  EXPECT_EQ(text_of(*v->read({"MOVED.ZIP"})), text_of(old));
  EXPECT_EQ(v->stat({"MOVED.ZIP"})->attributes, attr::hidden);
  EXPECT_EQ(v->stat({"MOVED.ZIP"})->time.year, 2001);
  EXPECT_FALSE(v->stat({"A", "OLD.ZIP"}).ok());
  EXPECT_EQ(v->remove_directory({"A"}), Error::access_denied);    // C is in it
  EXPECT_EQ(v->rename({"A", "C"}, {"C"}), Error::access_denied);  // no directory moves out
  ASSERT_EQ(v->remove_directory({"A", "C"}), Error::none);
  ASSERT_EQ(v->remove_directory({"A"}), Error::none);
  ASSERT_EQ(v->remove({"MOVED.ZIP"}), Error::none);
  EXPECT_EQ(v->free_clusters(), all);
  EXPECT_TRUE(v->list({})->empty());
  // The volume read again from the bytes sees the same.
  auto again = open_volume(image);
  EXPECT_EQ(again->free_clusters(), all);
  EXPECT_EQ(again->label(), "SET");
}

// A full disk is full exactly at the cluster; what does not fit changes nothing.
TEST_F(FatVolumeTest, FullDiskAtTheCluster) {
  NEED_TOOLS();
  MemoryImage image = formatted(FloppyFormat::k360);
  auto v = open_volume(image);
  ASSERT_TRUE(v);
  uint64_t free = v->disk_free().free_bytes();
  EXPECT_EQ(free, 354u * 1024);
  auto fill = random_bytes(free - 1000, 6);  // the last cluster, partly used
  ASSERT_EQ(v->write({"FILL.BIN"}, fill, attr::archive, stamp), Error::none);
  EXPECT_EQ(v->free_clusters(), 0u);
  std::vector<uint8_t> before = image.bytes();
  EXPECT_EQ(v->write({"ONE.BYT"}, bytes_of("x"), attr::archive, stamp), Error::access_denied);
  EXPECT_EQ(v->write({"FILL.BIN"}, random_bytes(free + 1, 7), attr::archive, stamp),
            Error::access_denied);
  EXPECT_EQ(image.bytes(), before);  // nothing was written
  // An empty file needs no cluster, only its entry.
  EXPECT_EQ(v->write({"ZERO"}, {}, attr::archive, stamp), Error::none);
  EXPECT_EQ(v->room_for({"FILL.BIN"}), free);
  // Written again on a full disk: in its own clusters, to the last byte.
  auto refill = random_bytes(free, 8);
  ASSERT_EQ(v->write({"FILL.BIN"}, refill, attr::archive, stamp), Error::none);
  EXPECT_EQ(*v->read({"FILL.BIN"}), refill);
  auto shorter = random_bytes(3000, 9);
  ASSERT_EQ(v->write({"FILL.BIN"}, shorter, attr::archive, stamp), Error::none);
  EXPECT_EQ(v->disk_free().free_bytes(), free - 3072);
  std::string out;
  EXPECT_TRUE(fsck_clean(saved(image), &out)) << out;
  EXPECT_EQ(*open_volume(image)->read({"FILL.BIN"}), shorter);
}

// The root directory has its fixed entries; a subdirectory grows until the disk is full.
TEST_F(FatVolumeTest, FullDirectories) {
  MemoryImage image = formatted(FloppyFormat::k360, "LABEL");  // the label takes one entry
  auto v = open_volume(image);
  ASSERT_TRUE(v);
  for (int i = 0; i < 111; i++)
    ASSERT_EQ(v->write({"R" + std::to_string(i)}, {}, 0, stamp), Error::none) << i;
  EXPECT_EQ(v->write({"ONEMORE"}, {}, 0, stamp), Error::access_denied);
  EXPECT_EQ(v->make_directory({"ONEMORE"}, stamp), Error::access_denied);
  ASSERT_EQ(v->remove({"R5"}), Error::none);
  ASSERT_EQ(v->make_directory({"SUB"}, stamp), Error::none);  // in the freed entry
  EXPECT_EQ(v->list({})->at(5).name, "SUB");
  uint32_t free = v->free_clusters();
  for (int i = 0; i < 33; i++)  // 32 entries to a 1024-byte cluster, . and .. among them
    ASSERT_EQ(v->write({"SUB", "S" + std::to_string(i)}, {}, 0, stamp), Error::none);
  EXPECT_EQ(v->free_clusters(), free - 1);
  EXPECT_EQ(v->list({"SUB"})->size(), 33u);
}

// Names: 8.3 as DOS makes them, the E5 stand-in, and names no directory can hold.
TEST_F(FatVolumeTest, Names) {
  MemoryImage image = formatted(FloppyFormat::m1_44);
  auto v = open_volume(image);
  ASSERT_TRUE(v);
  struct Case {
    std::string given, shown;
  };
  for (const Case& c : std::vector<Case>{{"game.zip", "GAME.ZIP"},
                                         {"verylongname.text", "VERYLONG.TEX"},
                                         {"NOEXT", "NOEXT"},
                                         {"\xE5X.1", "\xE5X.1"},
                                         {"BIG.10", "BIG.10"}}) {
    ASSERT_EQ(v->write({c.given}, bytes_of(c.given), 0, stamp), Error::none) << c.given;
    auto e = v->stat({c.shown});
    ASSERT_TRUE(e.ok()) << c.given;
    EXPECT_EQ(e->name, c.shown);
  }
  EXPECT_EQ(v->list({})->size(), 5u);
  for (std::string bad : {"", ".", "..", "A*.B", "A?", "A B", "A|B"})
    EXPECT_NE(v->write({bad}, {}, 0, stamp), Error::none) << bad;
  EXPECT_EQ(v->list({})->size(), 5u);
}

// A write-protected image answers every change with write_protect and is not touched.
TEST_F(FatVolumeTest, WriteProtectedImage) {
  MemoryImage writable = formatted(FloppyFormat::m1_44);
  ASSERT_EQ(open_volume(writable)->write({"KEEP.TXT"}, bytes_of("kept"), 0, stamp), Error::none);
  MemoryImage image(writable.bytes(), true);
  auto v = open_volume(image);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->read_only());
  std::vector<std::pair<const char*, std::function<Error()>>> changes = {
      {"write", [&] { return v->write({"NEW"}, {}, 0, stamp); }},
      {"remove", [&] { return v->remove({"KEEP.TXT"}); }},
      {"rename", [&] { return v->rename({"KEEP.TXT"}, {"K"}); }},
      {"replace", [&] { return v->replace({"KEEP.TXT"}, {"K"}); }},
      {"mkdir", [&] { return v->make_directory({"D"}, stamp); }},
      {"rmdir", [&] { return v->remove_directory({"D"}); }},
      {"attrib", [&] { return v->set_attributes({"KEEP.TXT"}, 0); }},
      {"time", [&] { return v->set_time({"KEEP.TXT"}, stamp); }},
  };
  for (auto& [what, change] : changes) EXPECT_EQ(change(), Error::write_protect) << what;
  EXPECT_EQ(image.bytes(), writable.bytes());
  EXPECT_EQ(text_of(*v->read({"KEEP.TXT"})), "kept");
  std::string why;
  auto path = tmp.path() / "ro.img";
  save(path, writable.bytes());
  ::chmod(path.c_str(), 0444);
  auto file = open_image_file(path.string(), &why);
  ASSERT_TRUE(file) << why;
  EXPECT_TRUE(file->read_only());
  EXPECT_EQ(open_volume(*file)->remove({"KEEP.TXT"}), Error::write_protect);
}

// Images that are no disk, or a damaged one, are refused with a message or an error
// where the damage is met, never read past.
TEST_F(FatVolumeTest, HostileImages) {
  MemoryImage good = formatted(FloppyFormat::m1_44);
  ASSERT_EQ(open_volume(good)->write({"F.BIN"}, random_bytes(2000, 10), 0, stamp), Error::none);
  ASSERT_EQ(open_volume(good)->make_directory({"D"}, stamp), Error::none);
  const uint32_t fat = 512, root = 512 * 19;
  auto set16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  };
  // F.BIN has clusters 2 to 5, D cluster 6. FAT entry n sits at n*3/2.
  auto set_fat = [&](std::vector<uint8_t>& b, uint32_t n, uint16_t v) {
    size_t at = fat + n * 3 / 2;
    uint16_t w = uint16_t(b[at] | b[at + 1] << 8);
    w = n & 1 ? uint16_t((w & 0x000F) | (v << 4)) : uint16_t((w & 0xF000) | v);
    set16(b, at, w);
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool opens;                // else open() says why
    bool chain_whole = false;  // the file can be written again, its clusters freed
  };
  std::vector<Case> cases = {
      {"zeros", [](auto& b) { std::fill(b.begin(), b.end(), 0); }, false},
      {"sector size 0", [&](auto& b) { set16(b, 11, 0); }, false},
      {"sector size 513", [&](auto& b) { set16(b, 11, 513); }, false},
      {"no FATs", [](auto& b) { b[16] = 0; }, false},
      {"longer than the image", [&](auto& b) { set16(b, 19, 5000); }, false},
      {"FAT16 cluster count",
       [&](auto& b) {
         set16(b, 19, 0);
         b[32] = 0;
         b[33] = 0;
         b[34] = 1;
       },
       false},
      {"FAT too small", [&](auto& b) { set16(b, 22, 1); }, false},
      {"no room for data", [&](auto& b) { set16(b, 17, 0xFFF0); }, false},
      {"chain loops", [&](auto& b) { set_fat(b, 5, 2); }, true},
      {"chain meets a free cluster", [&](auto& b) { set_fat(b, 4, 0); }, true},
      {"chain leaves the disk", [&](auto& b) { set_fat(b, 3, 0xF00); }, true},
      {"chain to a bad cluster", [&](auto& b) { set_fat(b, 3, 0xFF7); }, true},
      {"size beyond the chain", [&](auto& b) { set16(b, root + 28, 0xFFFF); }, true, true},
      {"directory loops", [&](auto& b) { set_fat(b, 6, 6); }, true},
      {"directory without a cluster", [&](auto& b) { set16(b, root + 32 + 26, 0); }, true},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> bytes = good.bytes();
    c.damage(bytes);
    MemoryImage image(bytes);
    auto v = FatVolume::open(image);
    ASSERT_EQ(v.ok(), c.opens) << c.what;
    if (!v) {
      EXPECT_FALSE(v.error().empty()) << c.what;
      continue;
    }
    auto read = (*v)->read({"F.BIN"});
    auto list = (*v)->list({"D"});
    EXPECT_TRUE(!read.ok() || !list.ok()) << c.what;
    // Writing the file again neither frees nor reuses a damaged chain's clusters.
    if (!read.ok()) {
      EXPECT_EQ(read.error(), Error::invalid_data) << c.what;
      uint32_t free = (*v)->free_clusters();
      Error again = (*v)->write({"F.BIN"}, bytes_of("new"), 0, stamp);
      if (c.chain_whole) {
        EXPECT_EQ(again, Error::none) << c.what;
        EXPECT_EQ(text_of(*(*v)->read({"F.BIN"})), "new") << c.what;
        EXPECT_EQ((*v)->free_clusters(), free + 3) << c.what;
      } else {
        EXPECT_EQ(again, Error::invalid_data) << c.what;
        EXPECT_EQ((*v)->free_clusters(), free) << c.what;
      }
    }
  }
  MemoryImage tiny(std::vector<uint8_t>(100, 0));
  EXPECT_FALSE(FatVolume::open(tiny).ok());
  MemoryImage wrong(std::vector<uint8_t>(1000, 0));
  EXPECT_FALSE(FatVolume::format(wrong, FloppyFormat::m1_44, "", 1, stamp).ok());
  EXPECT_FALSE(FatVolume::format(good, FloppyFormat::m1_44, "TWELVE CHARS", 1, stamp).ok());
  EXPECT_FALSE(FatVolume::format(good, FloppyFormat::m1_44, "A*", 1, stamp).ok());
}

// A disk whose writes stop after a number of them: the process killed there.
class KilledImage : public MemoryImage {
 public:
  KilledImage(std::vector<uint8_t> bytes, long writes_left)
      : MemoryImage(std::move(bytes)), left_(writes_left) {}
  bool write(uint64_t offset, const void* data, size_t count) override {
    writes_++;
    if (left_ >= 0 && left_-- == 0) dead_ = true;
    return !dead_ && MemoryImage::write(offset, data, count);
  }
  long writes() const { return writes_; }

 private:
  long left_;
  long writes_ = 0;
  bool dead_ = false;
};

// A kill at every write of every change leaves a disk that fsck.fat finds whole but
// for lost clusters, where each file reads as it was before or as it is after.
TEST_F(FatVolumeTest, KillAtEveryWrite) {
  NEED_TOOLS();
  MemoryImage base_image = formatted(FloppyFormat::m1_44);
  auto old = random_bytes(3000, 11);
  auto fresh = random_bytes(7000, 12);
  {
    auto v = open_volume(base_image);
    ASSERT_EQ(v->make_directory({"SUB"}, stamp), Error::none);
    for (int i = 0; i < 14; i++)  // SUB's cluster is full: the next entry grows it
      ASSERT_EQ(v->write({"SUB", "S" + std::to_string(i)}, {}, 0, stamp), Error::none);
    ASSERT_EQ(v->write({"GAME.ZIP"}, old, attr::archive, stamp), Error::none);
    ASSERT_EQ(v->write({"GAME.$$$"}, fresh, attr::archive, stamp), Error::none);
  }
  struct Change {
    const char* what;
    std::function<Error(FatVolume&)> run;
    const char* file;  // reads as `before` or `after`
    std::vector<uint8_t> before, after;
  };
  std::vector<Change> changes = {
      {"write over",
       [&](FatVolume& v) { return v.write({"GAME.ZIP"}, fresh, attr::archive, stamp); }, "GAME.ZIP",
       old, fresh},
      {"replace", [&](FatVolume& v) { return v.replace({"GAME.$$$"}, {"GAME.ZIP"}); }, "GAME.ZIP",
       old, fresh},
      {"remove", [&](FatVolume& v) { return v.remove({"GAME.ZIP"}); }, "GAME.ZIP", old, {}},
      {"new file in a growing directory",
       [&](FatVolume& v) {
         return v.write({"SUB", "NEW.BIN"}, fresh, 0, stamp);
       },
       nullptr,
       {},
       {}},
      {"rename across",
       [&](FatVolume& v) {
         return v.rename({"GAME.ZIP"}, {"SUB", "GAME.ZIP"});
       },
       nullptr,
       {},
       {}},
      {"mkdir",
       [&](FatVolume& v) {
         return v.make_directory({"SUB", "DEEP"}, stamp);
       },
       nullptr,
       {},
       {}},
  };
  auto path = tmp.path() / "killed.img";
  for (auto& c : changes) {
    KilledImage whole(base_image.bytes(), -1);
    ASSERT_EQ(c.run(*open_volume(whole)), Error::none) << c.what;
    ASSERT_GT(whole.writes(), 1) << c.what;
    for (long k = 0; k < whole.writes(); k++) {
      KilledImage killed(base_image.bytes(), k);
      EXPECT_NE(c.run(*open_volume(killed)), Error::none) << c.what << " killed at " << k;
      save(path, killed.bytes());
      EXPECT_EQ(damage(path), "") << c.what << " killed at write " << k;
      if (!c.file) continue;
      MemoryImage after(killed.bytes());
      auto v = open_volume(after);
      auto got = v->read({c.file});
      std::vector<uint8_t> now = got.ok() ? *got : std::vector<uint8_t>{};
      EXPECT_TRUE(now == c.before || now == c.after) << c.what << " killed at " << k;
    }
  }
}

}  // namespace
}  // namespace dos
