// Real DOS programs on both of our PC's x86 cores (our own and Unicorn's) beside
// DOSBox (cycles=max, headless) with its interpreter (core=normal) and its dynamic
// core, on the same machine in one run: a sieve and a checksum over a large buffer
// (CPU-bound), a loop of byte stores (store-heavy) and one storing beside its own code
// (which a core that keeps decoded code must tell from a change of it), a C program
// compiled with bcc (compute-heavy, output to a file) and a copy of a large file through
// INT 21h (file-heavy). Each program's start-up cost (an empty program) is measured on each
// and taken off; the outputs must agree.
//   realmode_bench [MB for the copy, default 100]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/toolkit/toolkit.h"

namespace fs = std::filesystem;

namespace {

// Times a set of DOS programs under two emulators and prints a row for each. A run is a forked
// child whose wall time and exit status come back as an outcome, while its output goes to a text
// file from which the first line is read. Both emulators work on the same host directory as drive
// C:, so they load the same program files. An empty program runs first on each side, and its time
// is subtracted from the later runs.
struct Outcome {
  int status = -1;
  double seconds = 0;
};

// Runs argv in `dir` with extra environment, standard output to `out` (or /dev/null).
Outcome run(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env, const fs::path& out) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    // putenv keeps the pointer it is given, which holds here because the child has its own copy of
    // env until the exec.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(o, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  // A child ended by a signal has no exit code and reports 128; 126 and 127 above stand for a
  // failed chdir and a failed exec.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

// The first line of a program's output, without its line end.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find_first_of("\r\n"));
}

bool have(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long mb = argc > 1 ? std::atol(argv[1]) : 100;
  fs::path hvdos = fs::canonical("/proc/self/exe").parent_path() / "hvdos";
  fs::path tmp = fs::temp_directory_path() / ("realmode_bench." + std::to_string(getpid()));
  fs::create_directories(tmp);
  fs::path machine = tmp / "m";
  std::vector<std::string> our_env = {"HVDOS_MACHINE=" + machine.string(),
                                      "HVDOS_SCREEN=" + (tmp / "screen").string()};
  if (run({hvdos.string(), "/C", "ver"}, tmp, our_env, {}).status != 0) {
    std::fprintf(stderr, "realmode_bench: cannot prepare a machine with %s\n", hvdos.c_str());
    return 1;
  }
  fs::path c = machine / "C";
  const std::vector<std::string> programs = {"NOTHING",  "SIEVE",  "CHECKSUM", "STORES",
                                             "NEARCODE", "QUEENS", "BIGCOPY"};
  for (const auto& p : programs) {
    std::string lower;
    for (char ch : p) lower += static_cast<char>(ch - 'A' + 'a');
    fs::copy_file(fs::path(REALMODE_BENCH_PROGRAMS) / (lower + ".com"), c / (p + ".COM"),
                  fs::copy_options::overwrite_existing);
  }
  {
    std::ofstream source(c / "SOURCE.BIN", std::ios::binary);
    std::string block(1 << 20, '\0');
    uint32_t x = 12345;
    for (auto& b : block) b = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    for (long i = 0; i < mb; ++i)
      source.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  const bool dosbox = have("dosbox");
  auto ours = [&](const std::string& p, const std::string& core) {
    fs::remove(c / "TARGET.BIN");
    fs::remove(c / "OUT.TXT");
    std::vector<std::string> env = our_env;
    env.push_back("HVDOS_CPU=" + core);
    Outcome o = run({hvdos.string(), "/C", p + " > OUT.TXT"}, tmp, env, {});
    return std::make_pair(o, first_line(hvtest::slurp(c / "OUT.TXT")));
  };
  auto theirs = [&](const std::string& p, const std::string& core) {
    fs::remove(c / "TARGET.BIN");
    fs::remove(c / "OUT.TXT");
    fs::path conf = tmp / "dosbox.conf";
    std::ofstream(conf) << "[sdl]\nfullscreen=false\n[cpu]\ncore=" << core << "\ncycles=max\n"
                        << "[mixer]\nnosound=true\n[autoexec]\nmount c \"" << c.string()
                        << "\"\nc:\n"
                        << p << " > OUT.TXT\nexit\n";
    Outcome o = run({"dosbox", "-conf", conf.string(), "-noconsole", "-exit"}, tmp,
                    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, {});
    return std::make_pair(o, first_line(hvtest::slurp(c / "OUT.TXT")));
  };
  struct Pc {
    const char* name;
    bool dosbox;
    const char* core;
    double start = 0;
  };
  std::vector<Pc> pcs = {{"ours", false, "ours"},
                         {"Unicorn", false, "unicorn"},
                         {"DOSBox normal", true, "normal"},
                         {"DOSBox dynamic", true, "dynamic"}};
  if (!dosbox) pcs.resize(2);
  auto once = [&](Pc& pc, const std::string& p) {
    return pc.dosbox ? theirs(p, pc.core) : ours(p, pc.core);
  };

  std::printf(
      "Our PC's two x86 cores beside DOSBox's two (cycles=max), seconds with the\n"
      "start-up cost taken off each\n");
  std::printf("%-14s", "program");
  for (const Pc& pc : pcs) std::printf(" %15s", pc.name);
  std::printf("  output\n");
  for (Pc& pc : pcs) pc.start = once(pc, "NOTHING").first.seconds;
  int status = 0;
  std::vector<std::vector<double>> times;
  for (size_t i = 1; i < programs.size(); ++i) {
    const std::string& p = programs[i];
    std::string label = p == "BIGCOPY" ? p + " " + std::to_string(mb) + " MB" : p;
    std::printf("%-14s", label.c_str());
    std::string first;
    std::string differs;
    std::vector<double> row;
    for (Pc& pc : pcs) {
      auto [o, out] = once(pc, p);
      double s = std::max(0.0, o.seconds - pc.start);
      if (o.status != 0 && !pc.dosbox) status = 1;
      if (&pc == &pcs[0]) first = out;
      if (out != first) {
        status = 1;
        differs += std::string(" (") + pc.name + ": " + out + ")";
      }
      row.push_back(s);
      std::printf(" %15.3f", s);
      std::fflush(stdout);
    }
    times.push_back(row);
    std::printf("  %s%s\n", first.c_str(), differs.c_str());
  }
  std::printf("\nratios: the other's time over our own core's (above 1: ours is faster)\n");
  std::printf("%-14s", "program");
  for (size_t k = 1; k < pcs.size(); ++k) std::printf(" %15s", pcs[k].name);
  std::printf("\n");
  for (size_t i = 0; i < times.size(); ++i) {
    std::string label = programs[i + 1];
    std::printf("%-14s", label.c_str());
    for (size_t k = 1; k < pcs.size(); ++k)
      std::printf(" %14.2fx", times[i][0] > 0 ? times[i][k] / times[i][0] : 0.0);
    std::printf("\n");
  }
  std::error_code ec;
  fs::remove_all(tmp, ec);
  return status;
}
