#include "tests/dosprograms/dos_runs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/harness/harness.h"

namespace dosruns {

namespace fs = std::filesystem;
using hvtest::slurp;

namespace {

void spit(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The files under `folder` by DOS-style relative path, bookkeeping of our PC and the
// program files the run brought left out.
std::map<std::string, std::string> tree(const fs::path& folder,
                                        const std::vector<fs::path>& brought) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().rfind(".hvdos-", 0) == 0) continue;
    bool program = false;
    for (const fs::path& b : brought)
      if (it->path() == folder / b.filename()) program = true;
    if (program) continue;
    std::string name = fs::relative(it->path(), folder).string();
    for (char& c : name)
      if (c == '/') c = '\\';
    files[name] = it->is_directory() ? std::string("<dir>") : slurp(it->path());
  }
  return files;
}

// What the batch left: the exit code ("rc N") and the standard output.
void read_results(const fs::path& drive_c, const std::vector<fs::path>& brought, DosRun& run) {
  std::string rc = slurp(drive_c / "EXIT.TXT");
  size_t at = rc.find("rc ");
  if (at == std::string::npos) {
    run.failure = "the batch left no exit code";
    return;
  }
  run.exit_code = std::atoi(rc.c_str() + at + 3);
  run.output = slurp(drive_c / "STDOUT.TXT");
  run.files = tree(drive_c / "WORK", brought);
}

void copy_files(const std::vector<fs::path>& files, const fs::path& work) {
  fs::create_directories(work);
  for (const fs::path& f : files) fs::copy_file(f, work / f.filename());
}

}  // namespace

std::string run_batch(const std::string& command_line) {
  std::string b = "@echo off\r\ncd \\WORK\r\n" + command_line + " > C:\\STDOUT.TXT\r\n";
  // IF ERRORLEVEL n holds for every code from n up: test from the top down.
  for (int n = 255; n >= 1; --n)
    b += "if errorlevel " + std::to_string(n) + " goto e" + std::to_string(n) + "\r\n";
  b += "echo rc 0 > C:\\EXIT.TXT\r\ngoto end\r\n";
  for (int n = 255; n >= 1; --n)
    b += ":e" + std::to_string(n) + "\r\necho rc " + std::to_string(n) +
         " > C:\\EXIT.TXT\r\ngoto end\r\n";
  b += ":end\r\n";
  return b;
}

bool have_dosbox() {
  return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

DosRun run_in_dosbox(const std::vector<fs::path>& files, const std::string& command_line,
                     const std::string& cycles) {
  DosRun run;
  const hvtest::TempFolder folder("dosbox-run");
  const fs::path& top = folder.path();
  const fs::path drive_c = top / "C";
  copy_files(files, drive_c / "WORK");
  spit(drive_c / "RUN.BAT", run_batch(command_line));
  spit(top / "dosbox.conf",
       "[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\n[cpu]\ncore=auto\ncycles=" + cycles +
           "\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\nmount c \"" +
           drive_c.string() + "\"\nc:\ncall RUN.BAT\nexit\n");
  // DOSBox keeps its own settings under HOME: a home of its own for each run. The
  // timeout only ends a program that never finishes.
  const std::string command = "cd '" + top.string() + "' && HOME='" + top.string() +
                              "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox "
                              "-conf dosbox.conf -noconsole >dosbox.log 2>&1";
  int status = std::system(command.c_str());
  if (status != 0) {
    run.failure =
        "dosbox ended with status " + std::to_string(status) + ": " + slurp(top / "dosbox.log");
  } else {
    read_results(drive_c, files, run);
  }
  return run;
}

DosRun run_on_our_pc(const std::vector<fs::path>& files, const std::string& command_line,
                     const std::string& keys) {
  DosRun run;
  hvtest::Machine m;
  const fs::path drive_c = m.drive('C');
  copy_files(files, drive_c / "WORK");
  m.write_file("C:\\RUN.BAT", run_batch(command_line));
  hvtest::RunResult r = m.run("C:\\RUN.BAT", keys);
  for (const std::string& line : hvtest::appeared_lines(r.screen)) run.screen_text += line + "\n";
  read_results(drive_c, files, run);
  if (!run.failure.empty()) run.failure += "; the screen showed:\n" + run.screen_text;
  return run;
}

std::string listing(const std::map<std::string, std::string>& files) {
  std::string text;
  for (const auto& [name, bytes] : files) {
    text += name;
    if (bytes == "<dir>") {
      text += " <dir>\n";
      continue;
    }
    text += " " + std::to_string(bytes.size()) + " bytes";
    bool printable = bytes.size() <= 400;
    for (char c : bytes)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') printable = false;
    if (printable && !bytes.empty()) text += ": " + bytes;
    text += "\n";
  }
  return text;
}

}  // namespace dosruns
