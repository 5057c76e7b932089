// The hand-over to DOSBox beside DOSBox started by hand (headless, cycles=max, one
// mount), for a program that sets mode 13h and ends: hvdos /C for it the first time
// (the core starts it, it asks, DOSBox runs it from the start), listed (straight to
// DOSBox), and listed on a drive C: of many files (the bookkeeping that waits outside
// the drives while DOSBox runs). Best and median of each over the rounds.
//   dosbox_bench [rounds, default 5] [files on C: for the last case, default 20000]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  double seconds = 0;
};

// Runs argv in `dir` with extra environment, its output to /dev/null.
Outcome run(const std::vector<std::string>& args, const fs::path& dir,
            const std::vector<std::string>& env) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return o;
}

struct Times {
  std::vector<double> seconds;
  bool failed = false;
  double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double median() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    return s[s.size() / 2];
  }
};

void report(const char* label, const Times& t, const Times& by_hand) {
  std::printf("%-44s %7.3f s %7.3f s %6.2f %6.2f%s\n", label, t.best(), t.median(),
              t.best() / by_hand.best(), t.median() / by_hand.median(),
              t.failed ? "  (a run did not end with code 3)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const long files = argc > 2 ? std::atol(argv[2]) : 20000;
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "dosbox_bench: dosbox is not installed\n");
    return 1;
  }
  const fs::path hvdos = fs::canonical("/proc/self/exe").parent_path() / "hvdos";
  const fs::path tmp = fs::temp_directory_path() / ("dosbox_bench." + std::to_string(getpid()));
  fs::create_directories(tmp);
  const fs::path machine = tmp / "m";
  const std::vector<std::string> env = {"HVDOS_MACHINE=" + machine.string(),
                                        "HVDOS_SCREEN=" + (tmp / "screen").string()};
  if (run({hvdos.string(), "/C", "ver"}, tmp, env).status != 0) {
    std::fprintf(stderr, "dosbox_bench: cannot prepare a machine with %s\n", hvdos.c_str());
    return 1;
  }
  std::ofstream(machine / "machine.cfg", std::ios::app) << "dosbox=headless\n";
  const fs::path c = machine / "C";
  fs::copy_file(fs::path(DOSBOX_BENCH_PROGRAMS) / "mode13.com", c / "MODE13.COM");

  auto ours = [&](Times& t) {
    Outcome o = run({hvdos.string(), "/C", "MODE13"}, tmp, env);
    t.seconds.push_back(o.seconds);
    if (o.status != 3) t.failed = true;
  };
  Times by_hand, first, listed, many;
  const fs::path conf = tmp / "dosbox.conf";
  std::ofstream(conf) << "[cpu]\ncore=auto\ncycles=max\n[mixer]\nnosound=true\n"
                      << "[autoexec]\nmount c \"" << c.string() << "\"\nc:\nMODE13\nexit\n";
  for (int i = 0; i < rounds; ++i) {
    Outcome o = run({"dosbox", "-conf", conf.string(), "-noconsole"}, tmp,
                    {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "HOME=" + tmp.string()});
    by_hand.seconds.push_back(o.seconds);
    if (o.status != 0) by_hand.failed = true;
    fs::remove(machine / "dosbox-programs.cfg");
    ours(first);
    ours(listed);
  }
  // A drive of many files in directories of 100, made through DOS (each directory
  // with its order file).
  const long per_dir = 100;
  for (long d = 0; d * per_dir < files; ++d) {
    const fs::path dir = c / ("D" + std::to_string(d));
    fs::create_directories(dir);
    std::string order;
    for (long f = 0; f < per_dir && d * per_dir + f < files; ++f) {
      const std::string name = "F" + std::to_string(f) + ".TXT";
      std::ofstream(dir / name) << "x";
      order += name + "\n";
    }
    std::ofstream(dir / ".hvdos-order") << order;
  }
  for (int i = 0; i < rounds; ++i) ours(many);

  std::printf("the hand-over to DOSBox beside dosbox started by hand (%d rounds)\n", rounds);
  std::printf("%-44s %9s %9s %6s %6s\n", "case", "best", "median", "best", "median");
  std::printf("%-44s %7.3f s %7.3f s\n", "dosbox by hand, one mount", by_hand.best(),
              by_hand.median());
  report("hvdos /C MODE13: asked, started again", first, by_hand);
  report("hvdos /C MODE13: listed", listed, by_hand);
  const std::string many_label =
      "hvdos /C MODE13: listed, " + std::to_string(files) + " files on C:";
  report(many_label.c_str(), many, by_hand);
  std::printf("ratios: over dosbox by hand\n");
  std::error_code ec;
  fs::remove_all(tmp, ec);
  return first.failed || listed.failed || many.failed ? 1 : 0;
}
