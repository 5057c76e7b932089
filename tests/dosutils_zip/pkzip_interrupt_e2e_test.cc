// PKZIP and PKUNZIP cut short and run side by side: an interrupted run leaves whole
// files and none of its temporaries, and two writers of one zipfile lose nothing.
// The programs are started from the host here, so that the test can signal them while
// they write; each signal is sent at a state seen on the disk, never after a set time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "tests/harness/harness.h"
#include "ziplib/byte_stream.h"
#include "ziplib/deflater.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using hvtest::slurp;

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(g());
  return s;
}

// name -> data of a zipfile on the host; empty when it does not read.
std::map<std::string, std::string> zip_contents(const fs::path& p) {
  std::map<std::string, std::string> out;
  if (!fs::exists(p)) return out;
  ziplib::MemoryInput in(slurp(p));
  auto r = ziplib::ZipReader::open(in);
  if (!r) return out;
  for (size_t i = 0; i < r->entries().size(); ++i) {
    std::string d;
    if (r->read_data(i, [&](const void* b, size_t n) {
          return d.append(static_cast<const char*>(b), n), true;
        }))
      out[r->entries()[i].name] = d;
  }
  return out;
}

// A program of our PC started from the host in `cwd` (a folder of the machine), its
// output into `log`.
pid_t start(const hvtest::Machine& m, const std::string& program,
            const std::vector<std::string>& args, const fs::path& cwd, const fs::path& log) {
  std::vector<std::string> argv = {(hvtest::libexec_folder() / program).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = m.environment({"HVDOS_SCREEN=" + log.string() + ".screen"});
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    FILE* f = std::fopen(log.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    setsid();  // no terminal: the signals come from the test alone
    execve(a[0], a.data(), e.data());
    _exit(127);
  }
  return pid;
}

// `line` run in the DOS directory `dir` through COMMAND.COM; gives hvdos's result.
hvtest::RunResult dos_line(hvtest::Machine& m, const std::string& dir, const std::string& line) {
  m.write_file("C:\\ZT.BAT", "@echo off\r\ncd " + dir + "\r\n" + line + "\r\n");
  return m.run("ZT", "", false);
}

// The exit status of a program started by start(): its exit code, or 128 + the signal.
int finish(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a temporary of ours is being written in `dir` (some data in it already).
bool writing_in(const fs::path& dir);

std::vector<fs::path> temporaries(const fs::path& dir) {
  std::vector<fs::path> found;
  if (!fs::exists(dir)) return found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".$$$") found.push_back(e.path());
  return found;
}

bool writing_in(const fs::path& dir) {
  for (const fs::path& t : temporaries(dir)) {
    std::error_code ec;
    if (fs::file_size(t, ec) > 0 && !ec) return true;
  }
  return false;
}

int whole_files_in(const fs::path& dir) {
  int done = 0;
  if (!fs::exists(dir)) return done;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".DAT") ++done;
  return done;
}

// Waits until `ready` holds or the program has ended; false when it ended first.
bool wait_for(pid_t pid, const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Ended: leave it for finish() to see again.
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

constexpr size_t big = 6 << 20;
constexpr int big_files = 8;

// C:\HV\BIG.ZIP holding BIG/F1.DAT ... F8.DAT of random bytes (slow to write out).
class Interrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= big_files; ++i)
      m.write_file("C:\\BIG\\F" + std::to_string(i) + ".DAT",
                   random_bytes(big, static_cast<unsigned>(i)));
    hvtest::RunResult r = dos_line(m, "\\HV", "pkzip -uexrP -e0 BIG \\BIG\\*.*");
    zip_path = m.host("C:\\HV\\BIG.ZIP");
    ASSERT_EQ(zip_contents(zip_path).size(), size_t{big_files}) << r.stdout_bytes;
  }

  // Every file in `dir` is whole: it is an entry's data, byte for byte.
  void expect_whole_files(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name[0] == '.' || e.path().extension() == ".$$$") continue;
      int i = std::stoi(name.substr(1));
      EXPECT_EQ(slurp(e.path()), random_bytes(big, static_cast<unsigned>(i))) << name;
    }
  }

  hvtest::Machine m;
  fs::path zip_path;
};

TEST_F(Interrupted, UnzipLeavesOnlyWholeFiles) {
  struct Case {
    const char* what;
    int signal;
    int whole_files_first;  // how many files are complete when the signal comes
  } cases[] = {
      {"SIGTERM in the first file", SIGTERM, 0},
      {"SIGHUP after two files", SIGHUP, 2},
      {"Ctrl-Break (SIGINT) after four files", SIGINT, 4},
      {"SIGQUIT in the first file", SIGQUIT, 0},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path out = m.host("C:\\HV").parent_path() / ("OUT" + std::to_string(++run));
    fs::path log = m.folder().parent_path() / ("unzip" + std::to_string(run) + ".log");
    pid_t pid =
        start(m, "pkunzip", {"BIG", "..\\OUT" + std::to_string(run) + "\\"}, m.host("C:\\HV"), log);
    bool caught = wait_for(
        pid, [&] { return whole_files_in(out) >= c.whole_files_first && writing_in(out); });
    if (caught) kill(pid, c.signal);
    int status = finish(pid);
    if (caught) {
      EXPECT_EQ(status, 128 + c.signal) << slurp(log);
    }
    for (const fs::path& t : temporaries(out))
      ADD_FAILURE() << t << " " << fs::file_size(t) << "\n" << slurp(log);
    expect_whole_files(out);
  }
}

TEST_F(Interrupted, KilledUnzipLeavesWholeFilesAndPkzipClearsItsTemporary) {
  fs::path out = m.host("C:\\HV").parent_path() / "OUT";
  fs::path log = m.folder().parent_path() / "unzip.log";
  pid_t pid = start(m, "pkunzip", {"-d", "BIG", "..\\OUT\\"}, m.host("C:\\HV"), log);
  bool caught =
      wait_for(pid, [&] { return whole_files_in(out / "BIG") >= 1 && writing_in(out / "BIG"); });
  if (caught) kill(pid, SIGKILL);
  finish(pid);
  expect_whole_files(out / "BIG");
  // A killed run's temporary is held by no one: the next PKZIP of the directory
  // removes it and stores only the whole files.
  hvtest::RunResult r = dos_line(m, "\\OUT", "pkzip -uexmrP \\HV\\AGAIN \\OUT\\BIG\\*.*");
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  EXPECT_TRUE(temporaries(out).empty());
  for (const auto& [name, data] : zip_contents(m.host("C:\\HV\\AGAIN.ZIP"))) {
    EXPECT_EQ(name.find("$$$"), std::string::npos) << name;
    EXPECT_EQ(data, random_bytes(
                        big, static_cast<unsigned>(std::stoi(name.substr(name.rfind('F') + 1)))));
  }
}

TEST_F(Interrupted, ZipLeavesTheOldZipfileAndNoTemporary) {
  std::string before = slurp(zip_path);
  m.write_file("C:\\BIG\\NEW.DAT", random_bytes(big, 99));
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    fs::path log = m.folder().parent_path() / ("zip" + std::to_string(sig) + ".log");
    // -a recompresses every file: the run takes a while.
    pid_t pid = start(m, "pkzip", {"-a", "-ex", "-rP", "BIG", "\\BIG\\*.*"}, m.host("C:\\HV"), log);
    bool caught = wait_for(pid, [&] { return writing_in(m.host("C:\\HV")); });
    if (caught) kill(pid, sig);
    finish(pid);
    if (sig != SIGKILL) {
      EXPECT_TRUE(temporaries(m.host("C:\\HV")).empty()) << slurp(log);
    }
    if (caught) {
      EXPECT_EQ(slurp(zip_path), before);
    }
    EXPECT_TRUE(m.exists("C:\\BIG\\NEW.DAT"));
  }
  // The next PKZIP removes what the kill left, and completes.
  hvtest::RunResult r = dos_line(m, "\\HV", "pkzip -uexrP BIG \\BIG\\*.*");
  EXPECT_EQ(r.exit_code, 0) << r.stdout_bytes;
  EXPECT_TRUE(temporaries(m.host("C:\\HV")).empty());
  EXPECT_EQ(zip_contents(zip_path)["BIG/NEW.DAT"], random_bytes(big, 99));
}

// Small files are made and named by a pipeline of threads, in the entries' turns: a
// run killed (SIGKILL, no handler runs) in the middle leaves the first entries, whole,
// and nothing else, however far the threads had written the entries after them.
TEST(InterruptedPipeline, KilledUnzipOfSmallFilesLeavesTheFirstEntriesWhole) {
  hvtest::Machine m;
  ziplib::MemoryOutput out;
  ziplib::ZipWriter w(out);
  std::vector<ziplib::EntryInfo> order;
  std::vector<std::string> names;
  std::mt19937 rng(7);
  for (int i = 0; i < 4000; ++i) names.push_back("F" + std::to_string(10000 + i) + ".DAT");
  std::shuffle(names.begin(), names.end(), rng);  // entry order is not name order
  std::map<std::string, std::string> data;
  for (size_t i = 0; i < names.size(); ++i) {
    data[names[i]] = random_bytes(200 + i % 1500, static_cast<unsigned>(i));
    ziplib::EntryInfo e;
    e.name = names[i];
    e.size = data[names[i]].size();
    e.crc = ziplib::crc32_of(0, data[names[i]].data(), data[names[i]].size());
    ASSERT_TRUE(w.add(e, data[names[i]].data(), data[names[i]].size()));
    order.push_back(e);
  }
  ASSERT_TRUE(w.finish(order));
  m.write_file("C:\\HV\\SMALL.ZIP", out.bytes());
  fs::path dir = m.host("C:\\HV").parent_path() / "OUT";
  fs::path log = m.folder().parent_path() / "small.log";
  auto present = [&] {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().filename().string()[0] != '.') found.push_back(e.path().filename().string());
    return found;
  };
  pid_t pid = start(m, "pkunzip", {"SMALL", "..\\OUT\\"}, m.host("C:\\HV"), log);
  bool caught = wait_for(pid, [&] { return present().size() >= 500; });
  if (caught) kill(pid, SIGKILL);
  finish(pid);
  std::vector<std::string> found = present();
  std::sort(found.begin(), found.end());
  std::vector<std::string> first(names.begin(), names.begin() + static_cast<long>(found.size()));
  std::sort(first.begin(), first.end());
  EXPECT_EQ(found, first) << slurp(log);
  for (const std::string& name : found) ASSERT_EQ(slurp(dir / name), data[name]) << name;
}

// Two PKZIP -m into one zipfile at once: every file ends up in the zipfile or still
// on the disk, whichever writer wins; one that cannot have the zipfile says so.
TEST(TwoWriters, MoveIntoOneZipfileAtOnceLosesNothing) {
  for (bool zipfile_exists : {true, false}) {
    SCOPED_TRACE(zipfile_exists ? "into an existing zipfile" : "into a new zipfile");
    hvtest::Machine m;
    std::map<std::string, std::string> files;  // DOS path below C:\ -> data
    for (int d = 1; d <= 2; ++d)
      for (int i = 1; i <= 4; ++i) {
        std::string rel = "D" + std::to_string(d) + "\\F" + std::to_string(i) + ".DAT";
        files[rel] = random_bytes(3 << 20, static_cast<unsigned>(d * 10 + i));
        m.write_file("C:\\" + rel, files[rel]);
      }
    if (zipfile_exists) {
      m.write_file("C:\\OLD\\OLD.TXT", "an old entry\r\n");
      ASSERT_EQ(dos_line(m, "\\HV", "pkzip -uexmrP APP \\OLD\\*.*").exit_code, 0);
    }
    fs::path log1 = m.folder().parent_path() / "w1.log", log2 = m.folder().parent_path() / "w2.log";
    pid_t a = start(m, "pkzip", {"-uexmrP", "APP", "\\D1\\*.*"}, m.host("C:\\HV"), log1);
    pid_t b = start(m, "pkzip", {"-uexmrP", "APP", "\\D2\\*.*"}, m.host("C:\\HV"), log2);
    int status_a = finish(a), status_b = finish(b);
    std::string out = slurp(log1) + slurp(log2);
    auto zip = zip_contents(m.host("C:\\HV\\APP.ZIP"));
    for (const auto& [rel, data] : files) {
      std::string stored = rel;
      for (char& c : stored)
        if (c == '\\') c = '/';
      bool in_zip = zip.count(stored) && zip[stored] == data;
      bool on_disk = m.exists("C:\\" + rel) && m.read_file("C:\\" + rel) == data;
      EXPECT_TRUE(in_zip || on_disk) << rel << "\n" << out;
    }
    if (zipfile_exists) {
      EXPECT_EQ(zip["OLD/OLD.TXT"], "an old entry\r\n");
    }
    EXPECT_TRUE(status_a == 0 || status_b == 0) << out;
    if (status_a != 0 || status_b != 0) {
      EXPECT_TRUE(out.find("being written by another program") != std::string::npos ||
                  out.find("made by another program meanwhile") != std::string::npos)
          << out;
    }
    EXPECT_TRUE(temporaries(m.host("C:\\HV")).empty());
  }
}

}  // namespace
