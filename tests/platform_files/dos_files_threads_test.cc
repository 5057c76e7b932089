// The DOS file services called from several threads at once, as PKUNZIP's
// extracting threads call them: every file made is there once, with its data, and
// the directory's bookkeeping stays whole.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/host_drive.h"
#include "host/machine.h"
#include "platform/dos.h"
#include "tests/platform_files/fresh_machine_test.h"
#include "tests/toolkit/toolkit.h"

namespace dos {
namespace {

constexpr int thread_count = 8;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}

std::string host_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void run_threads(const std::function<void(int)>& work) {
  std::vector<std::thread> pool;
  for (int t = 0; t < thread_count; ++t) pool.emplace_back(work, t);
  for (auto& t : pool) t.join();
}

using DosFilesThreadsTest = FreshMachineTest;

// Each thread makes its files, writes them, stamps them, deletes some and renames
// others, all in one directory: more files than the order file holds before it is
// first tidied, so its clean-ups meet other threads' appends.
TEST_F(DosFilesThreadsTest, ManyThreadsMakeFilesInOneDirectory) {
  ASSERT_EQ(make_directory("C:\\OUT"), Error::none);
  constexpr int per_thread = 60;
  const DateTime stamp{1994, 6, 1, 12, 30, 0};
  std::atomic<int> failures{0};
  run_threads([&](int t) {
    for (int i = 0; i < per_thread; ++i) {
      std::string name = "T" + std::to_string(t) + "F" + std::to_string(i) + ".DAT";
      std::string path = "C:\\OUT\\" + name;
      auto h = create(path);
      if (!h) {
        ++failures;
        continue;
      }
      std::string data = name + std::string(static_cast<size_t>(100 + i), 'x');
      if (write(*h, data).value_or(0) != data.size()) ++failures;
      if (set_file_time(*h, stamp) != Error::none) ++failures;
      if (close(*h) != Error::none) ++failures;
      if (i % 4 == 3) {
        if (remove(path) != Error::none) ++failures;
      } else if (i % 5 == 4 && rename(path, "C:\\OUT\\R" + name.substr(1)) != Error::none) {
        ++failures;
      }
    }
  });
  EXPECT_EQ(failures.load(), 0);

  // What should be there, and with what data.
  std::map<std::string, std::string> expected;
  for (int t = 0; t < thread_count; ++t)
    for (int i = 0; i < per_thread; ++i) {
      if (i % 4 == 3) continue;
      std::string name = "T" + std::to_string(t) + "F" + std::to_string(i) + ".DAT";
      std::string data = name + std::string(static_cast<size_t>(100 + i), 'x');
      expected[i % 5 == 4 ? "R" + name.substr(1) : name] = data;
    }
  auto listed = find_all("C:\\OUT\\*.*");
  std::set<std::string> unique(listed.begin(), listed.end());
  EXPECT_EQ(unique.size(), listed.size()) << "a file listed twice";
  EXPECT_EQ(listed.size(), expected.size());
  for (const auto& [name, data] : expected) {
    EXPECT_TRUE(unique.count(name)) << name;
    EXPECT_EQ(host_text(m / "C" / "OUT" / name), data) << name;
    FindState s;
    auto e = find_first("C:\\OUT\\" + name, 0, s);
    ASSERT_TRUE(e) << name;
    EXPECT_EQ(e->time.dos_date(), stamp.dos_date()) << name;
    EXPECT_EQ(e->time.dos_time(), stamp.dos_time()) << name;
  }

  // The order file, a log of names made ("NAME"), removed ("/NAME") and renamed
  // ("/OLD/NEW"), names every file once, and nothing that is gone.
  std::set<std::string> in_order;
  for (const auto& line : lines_of(m / "C" / "OUT" / HostDrive::order_file)) {
    if (line[0] != '/') {
      EXPECT_TRUE(in_order.insert(line).second) << line << " made twice";
      continue;
    }
    size_t slash = line.find('/', 1);
    std::string gone = line.substr(1, slash == std::string::npos ? slash : slash - 1);
    EXPECT_EQ(in_order.erase(gone), 1u) << line << ": not there";
    if (slash != std::string::npos) {
      EXPECT_TRUE(in_order.insert(line.substr(slash + 1)).second) << line;
    }
  }
  for (const auto& [name, data] : expected) EXPECT_TRUE(in_order.count(name)) << name;
  for (const auto& name : in_order) EXPECT_TRUE(expected.count(name)) << name << " is gone";

  // Each thread's files list in the order that thread made them.
  std::map<int, int> last_made;
  for (const auto& name : listed) {
    int t = std::stoi(name.substr(1));
    int i = std::stoi(name.substr(name.find('F') + 1));
    if (last_made.count(t)) {
      EXPECT_LT(last_made[t], i) << name;
    }
    last_made[t] = i;
  }
}

// Where the file system has no extended attributes, the bits of a directory's files
// share one hidden file: no thread's bits are lost to another's.
TEST(HostDriveThreads, AttributesKeptBesideTheFilesSurviveThreads) {
  hvtest::TempFolder tmp;
  HostDrive drive(tmp.path().string(), std::nullopt, AttributeStore::file);
  constexpr int per_thread = 20;
  run_threads([&](int t) {
    for (int i = 0; i < per_thread; ++i) {
      DrivePath p{"T" + std::to_string(t) + "F" + std::to_string(i)};
      auto fd = drive.create(p, attr::hidden, false);
      if (!fd) continue;
      ::close(*fd);
      if (i % 2) drive.set_attributes(p, attr::system | attr::archive);
    }
  });
  auto list = drive.list({});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), size_t{thread_count * per_thread});
  for (const auto& e : *list) {
    int i = std::stoi(e.name.substr(e.name.find('F') + 1));
    EXPECT_EQ(e.attributes, i % 2 ? attr::system | attr::archive : attr::hidden | attr::archive)
        << e.name;
  }
}

// Threads filling a floppy at once store no more than the disk holds between them.
TEST_F(DosFilesThreadsTest, ThreadsFillingAFloppyStoreOnlyWhatFits) {
  std::atomic<uint64_t> stored{0};
  run_threads([&](int t) {
    auto h = create("A:\\FILL" + std::to_string(t) + ".DAT");
    if (!h) return;
    std::string block(8192, static_cast<char>('a' + t));
    for (;;) {
      auto n = write(*h, block);
      if (!n) break;
      stored += *n;
      if (*n < block.size()) break;
    }
    close(*h);
  });
  EXPECT_EQ(disk_free(drive_a)->free_bytes(), 0u);
  uint64_t clusters = 0, bytes = 0;
  for (auto& e : std::filesystem::directory_iterator(disk(drive_a))) {
    if (e.path().filename().string().rfind(".hvdos-", 0) == 0) continue;
    bytes += e.file_size();
    clusters += (e.file_size() + 511) / 512;
  }
  EXPECT_EQ(bytes, stored.load());
  EXPECT_LE(clusters * 512, 1457664u);
  EXPECT_GT(bytes, 1457664u - thread_count * 512u);
}

// Threads write large files in pieces of odd sizes while another searches them,
// makes, renames and removes files beside them, as PKUNZIP's threads do: each search
// sees a size some write had reached, and every file ends with every byte.
TEST_F(DosFilesThreadsTest, GatheredWritesMeetSearchesAndRenamesOfOtherThreads) {
  ASSERT_EQ(make_directory("C:\\BIG"), Error::none);
  constexpr size_t size = 3 * 1024 * 1024 + 77;
  auto byte_at = [](int t, size_t p) { return static_cast<char>((p * 7 + t) % 253); };
  std::atomic<int> writing{thread_count};
  std::atomic<int> failures{0};
  std::thread other([&] {
    for (int i = 0; writing.load() > 0; ++i) {
      FindState fs;
      for (auto e = find_first("C:\\BIG\\*.DAT", 0, fs); e; e = find_next(fs))
        if (e->size > size) ++failures;
      std::string name = "C:\\BIG\\O" + std::to_string(i % 50) + ".TMP";
      if (auto h = create(name)) {
        write(*h, name);
        close(*h);
      }
      rename(name, "C:\\BIG\\R" + std::to_string(i % 50) + ".TMP");
      remove("C:\\BIG\\R" + std::to_string(i % 50) + ".TMP");
    }
  });
  run_threads([&](int t) {
    auto h = create("C:\\BIG\\T" + std::to_string(t) + ".DAT");
    if (!h) {
      ++failures;
      --writing;
      return;
    }
    std::vector<char> piece(70001);
    for (size_t at = 0; at < size;) {
      size_t n = std::min(piece.size() - (at / 3 % 5000), size - at);
      for (size_t i = 0; i < n; ++i) piece[i] = byte_at(t, at + i);
      if (write(*h, piece.data(), static_cast<uint32_t>(n)).value_or(0) != n) ++failures;
      at += n;
    }
    if (close(*h) != Error::none) ++failures;
    --writing;
  });
  other.join();
  EXPECT_EQ(failures.load(), 0);
  for (int t = 0; t < thread_count; ++t) {
    std::string bytes = host_text(m / "C" / "BIG" / ("T" + std::to_string(t) + ".DAT"));
    ASSERT_EQ(bytes.size(), size);
    size_t wrong = 0;
    for (size_t p = 0; p < size; ++p) wrong += bytes[p] != byte_at(t, p);
    EXPECT_EQ(wrong, 0u) << t;
  }
}

// The archivers' temporaries: a run tells a killed run's leftover (a temporary that no
// one holds, which it removes) from a live one by the deny-write lock. One thread
// makes temporaries one after another and keeps each; another sweeps the directory as
// a run does at its start. No temporary may be taken while its maker holds it, not
// even in the moment between its making and its lock.
TEST_F(DosFilesThreadsTest, ATemporaryIsHeldFromTheMomentItHasAName) {
  ASSERT_EQ(make_directory("C:\\WORK"), Error::none);
  std::atomic<bool> done{false};
  std::atomic<int> taken{0}, made{0}, failures{0};
  std::thread sweeper([&] {
    while (!done) {
      auto found = dos::find_all("C:\\WORK\\*.$$$", 0);
      if (!found) continue;
      for (const FindEntry& e : *found) {
        std::string path = "C:\\WORK\\" + e.name;
        auto h = open(path, Access::read, Share::deny_write);
        if (!h) continue;  // held: a live run's
        if (remove(path) == Error::none) ++taken;
        close(*h);
      }
    }
  });
  for (int i = 0; i < 1500; ++i) {
    std::string path = "C:\\WORK\\PKZ" + std::to_string(10000 + i % 50) + ".$$$";
    auto t = create_temporary_file(path);
    if (!t) {
      ++failures;
      continue;
    }
    ++made;
    if (write(t->handle, std::string(64, 'z')).value_or(0) != 64) ++failures;
    // Still there under its name, held by this run alone.
    if (!file_stamp(path)) ++failures;
    if (remove(path) != Error::none) ++failures;
    keep_on_interrupt(t->token);
    close(t->handle);
  }
  done = true;
  sweeper.join();
  EXPECT_EQ(made.load(), 1500);
  EXPECT_EQ(taken.load(), 0);
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace dos
