/*
 * Adopts host zipfiles into C:\HV and reports on each, as a full account for a single zipfile or
 * as progress and a closing table for several. Each host file goes through adopt_one, which copies
 * it to a fixed scratch name on C:, has ziplib adopt that copy and removes it again. The outcome
 * comes back as a Row, which the printing code and the exit code are both worked out from. Files
 * are taken one after another, since they share the one scratch name. DOS text is turned into
 * UTF-8 as it enters a Row, so the printing code needs no conversion.
 */
#include "hvdos/adopt_command.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_transfer.h"
#include "hvdos/columns.h"
#include "platform/dos.h"
#include "ziplib/adoption.h"

namespace {

using hvdos::pad;
using hvdos::right;

// The host zipfile's copy on C: while it is adopted: read there by the zip reader,
// removed afterwards.
constexpr const char* copy_on_c = "C:\\HV\\HVDOSIMP.$$$";

std::string count_of(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The host name without its extension, in code page 437 as DOS names are made of it
// (a character the code page lacks becomes "_").
std::string stem_of(const std::string& host_name) {
  // Only the last extension goes: "GAME.V2.zip" gives "GAME.V2". A name whose only dot comes
  // first, such as ".zip", is kept whole, as cutting there would leave nothing.
  size_t dot = host_name.rfind('.');
  const std::string stem =
      dot == std::string::npos || dot == 0 ? host_name : host_name.substr(0, dot);
  return dos::code_page_of_utf8(stem);
}

// One file's outcome, told by two fields: before set means adopted earlier, a non-empty why means
// skipped, and neither means adopted now. The other fields count only in the cases that fill them,
// so a new way to fail must set why or it is reported as an adoption.
struct Row {
  std::string file;
  std::string name;  // adopted as, shown in UTF-8 as the host shows it
  uint64_t files = 0, bytes = 0;
  std::string word;  // the command word, NONE, "(its own)" or "needs a word"
  std::string why;   // skipped: why
  bool before = false;
  std::vector<std::string> left_out;
  std::vector<std::string> notes;  // the adoption's own lines, for a single zipfile
};

std::string word_column(const ziplib::AdoptionPlan& plan) {
  switch (plan.word) {
    case ziplib::CommandWord::bears_name:
      return "(its own)";
    case ziplib::CommandWord::declared:
      // Needs at least one program in the plan. "PLAY.EXE" gives "PLAY", and a name without a dot
      // is taken whole.
      return plan.programs.front().substr(0, plan.programs.front().find('.'));
    case ziplib::CommandWord::none:
      return "NONE";
    case ziplib::CommandWord::several:
      return "needs a word";
  }
  return "";
}

// Adopts one host file into C:\HV.
Row adopt_one(const dos::HostFile& f) {
  Row row;
  row.file = f.name;
  if (!f.zipfile) {
    row.why = f.not_zipfile.empty() ? "not a zipfile" : f.not_zipfile;
    return row;
  }
  // The record of an earlier adoption is not enough: its zipfile must still be in C:\HV. If that
  // was deleted, the host file is adopted anew.
  if (auto name = dos::adopted_before(f);
      name && dos::get_attributes("C:\\HV\\" + *name + ".ZIP").ok()) {
    row.name = dos::cp437_to_utf8(*name);
    row.before = true;
    return row;
  }
  // Room for the copy on C: and for the zipfile made of it.
  if (auto free = dos::disk_free(dos::drive_c); free && free->free_bytes() < 2 * f.size + 65536) {
    // A file of 1,000,000 bytes needs 2,065,536 free: twice its size and 64 KB over. When the free
    // space cannot be told, the test is passed over and the copy itself has to fail.
    row.why = "larger than C: can hold (" + std::to_string(free->free_bytes()) + " bytes free)";
    return row;
  }
  // A run that was broken off may have left its copy here. The result is ignored, as usually there
  // is none.
  dos::remove(copy_on_c);
  auto copied = dos::import_from_host(f.path, copy_on_c);
  if (!copied || copied->files != 1) {
    row.why = copied ? "could not be read" : copied.error();
    dos::remove(copy_on_c);
    return row;
  }
  auto adopted = ziplib::adopt_zipfile(copy_on_c, stem_of(f.name));
  // Removed before the result is looked at, so that success and failure both leave C: without the
  // copy.
  dos::remove(copy_on_c);
  // What the adoption says is DOS text (code page 437); the host's terminal reads UTF-8.
  if (!adopted) {
    row.why = dos::cp437_to_utf8(adopted.error());
    return row;
  }
  const ziplib::AdoptionPlan& plan = adopted->plan;
  row.name = dos::cp437_to_utf8(plan.name);
  row.files = plan.files;
  row.bytes = adopted->zip_size;
  row.word = dos::cp437_to_utf8(word_column(plan));
  for (const std::string& left : plan.left_out) row.left_out.push_back(dos::cp437_to_utf8(left));
  if (!plan.wanted.empty()) row.notes.push_back(dos::cp437_to_utf8(ziplib::renamed_line(plan)));
  for (const std::string& line : ziplib::command_word_lines(plan))
    row.notes.push_back(dos::cp437_to_utf8(line));
  // Recorded only once the adoption has succeeded, so a file that failed is tried again on the
  // next run.
  dos::record_adoption(f, plan.name);
  return row;
}

// Rounds to the nearest second and has no hours: 42.6 gives "0:43", 3700 gives "61:40".
std::string clock_text(double seconds) {
  int s = static_cast<int>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

// "[#########...........] 12/500 zipfiles, 34 of 120 KB, 0:42 left", drawn in place
// and kept narrower than the terminal (a line that wrapped would leave a row behind at
// every redraw): the bar shrinks first, then the line is cut.
void draw_progress(size_t done, size_t total, uint64_t bytes_done, uint64_t bytes_total,
                   double elapsed) {
  // The time left assumes the rate so far: 34 of 120 KB in 10 seconds leaves 86 KB, about 25
  // seconds. Before the first bytes are done there is no rate, so the dashes stay.
  std::string left = "--:--";
  if (bytes_done > 0 && bytes_done < bytes_total)
    left = clock_text(elapsed * static_cast<double>(bytes_total - bytes_done) /
                      static_cast<double>(bytes_done));
  else if (bytes_done >= bytes_total)
    left = "0:00";
  char counts[160];
  std::snprintf(counts, sizeof counts, "%zu/%zu zipfiles, %llu of %llu KB, %s left", done, total,
                static_cast<unsigned long long>(bytes_done / 1024),
                static_cast<unsigned long long>(bytes_total / 1024), left.c_str());
  const int columns = dos::output_columns();  // asked each time: the window may change
  // One column is kept free at the right edge. A width of 0 or less sets no limit.
  const size_t room = columns > 0 ? static_cast<size_t>(columns) - 1 : SIZE_MAX;
  const size_t text = std::string(counts).size();
  // The bar's brackets and the blank after them take three columns.
  size_t width = 24;
  // With 50 characters of text, 80 columns hold the full bar of 24, 60 columns leave it 59 - 50 -
  // 3 = 6, and 50 columns leave none.
  if (text + 3 + width > room) width = room > text + 3 ? room - text - 3 : 0;
  std::string line;
  if (width >= 4) {
    // bytes_done must not exceed bytes_total, or width - filled would wrap around. A total of 0
    // shows a full bar instead of dividing by it.
    size_t filled = bytes_total ? static_cast<size_t>(width * bytes_done / bytes_total) : width;
    line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
  }
  line += counts;
  if (line.size() > room) line.resize(room);
  // The escape sequence clears what a longer line before this one left at the right. Without a
  // newline the text could stay in the buffer, hence the flush.
  std::printf("\r%s\x1b[K", line.c_str());
  std::fflush(stdout);
}

void print_table(const std::vector<Row>& rows) {
  size_t adopted = 0, before = 0, skipped = 0;
  for (const Row& r : rows) {
    if (r.before)
      ++before;
    else if (r.why.empty())
      ++adopted;
    else
      ++skipped;
  }
  std::printf("\n%s adopted, %zu adopted before, %zu skipped\n",
              count_of(adopted, "zipfile", "zipfiles").c_str(), before, skipped);
  if (adopted > 0) {
    std::printf("\n  %s %s %s  %s  %s\n", pad("NAME", 8).c_str(), right("FILES", 6).c_str(),
                right("BYTES", 10).c_str(), pad("COMMAND WORD", 12).c_str(), "FROM");
    for (const Row& r : rows) {
      if (r.before || !r.why.empty()) continue;
      std::printf(
          "  %s %s %s  %s  %s%s\n", pad(r.name, 8).c_str(),
          right(std::to_string(r.files), 6).c_str(), right(std::to_string(r.bytes), 10).c_str(),
          pad(r.word, 12).c_str(), r.file.c_str(),
          r.left_out.empty()
              ? ""
              : (" (" + count_of(r.left_out.size(), "entry", "entries") + " left out)").c_str());
    }
  }
  if (skipped > 0) {
    std::printf("\nSkipped:\n");
    for (const Row& r : rows)
      if (!r.why.empty()) std::printf("  %s: %s\n", r.file.c_str(), r.why.c_str());
  }
}

// Returns 0 when the zipfile is adopted whole or was adopted before, 1 when entries were left out,
// 2 when nothing was adopted.
int adopt_single(const dos::HostFile& f) {
  Row row = adopt_one(f);
  if (row.before) {
    std::printf("%s was adopted before as C:\\HV\\%s.ZIP: nothing to do (run it with HV %s)\n",
                f.name.c_str(), row.name.c_str(), row.name.c_str());
    return 0;
  }
  if (!row.why.empty()) {
    std::fprintf(stderr, "hvdos import: %s: %s; nothing adopted\n", f.name.c_str(),
                 row.why.c_str());
    return 2;
  }
  for (const std::string& left : row.left_out)
    std::fprintf(stderr, "hvdos import: left out %s\n", left.c_str());
  std::printf("Adopted %s as C:\\HV\\%s.ZIP: %s under C:\\%s\n", f.name.c_str(), row.name.c_str(),
              count_of(row.files, "file", "files").c_str(), row.name.c_str());
  for (const std::string& note : row.notes) std::printf("%s\n", note.c_str());
  std::printf("Run it with HV %s\n", row.name.c_str());
  return row.left_out.empty() ? 0 : 1;
}

}  // namespace

int adopt_command(const dos::ImportSource& source) {
  // A source of this kind must hold at least one file.
  if (source.kind == dos::ImportSource::Kind::zipfile) return adopt_single(source.files.front());
  const bool terminal = dos::output_is_terminal();
  uint64_t total = 0, done_bytes = 0;
  for (const dos::HostFile& f : source.files) total += f.size;
  const auto start = std::chrono::steady_clock::now();
  std::vector<Row> rows;
  for (size_t i = 0; i < source.files.size(); ++i) {
    const dos::HostFile& f = source.files[i];
    if (terminal) {
      double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      draw_progress(i, source.files.size(), done_bytes, total, elapsed);
    }
    rows.push_back(adopt_one(f));
    // Skipped files count too, so the sum reaches the total at the end and never passes it.
    done_bytes += f.size;
    const Row& r = rows.back();
    if (!terminal) {
      if (r.before)
        std::printf("%s: adopted before as %s\n", f.name.c_str(), r.name.c_str());
      else if (!r.why.empty())
        std::printf("%s: skipped, %s\n", f.name.c_str(), r.why.c_str());
      else
        std::printf("%s: adopted as %s (%s)\n", f.name.c_str(), r.name.c_str(),
                    count_of(r.files, "file", "files").c_str());
      std::fflush(stdout);
    }
  }
  if (terminal) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    draw_progress(source.files.size(), source.files.size(), total, total, elapsed);
    std::printf("\n");
  }
  print_table(rows);
  // An adoption from before counts as a success. Of three files with one skipped the result is 1,
  // with all three skipped 2; an empty list gives 0.
  bool all = true, any = false;
  for (const Row& r : rows) {
    if (!r.why.empty() || !r.left_out.empty()) all = false;
    if (r.why.empty()) any = true;
  }
  return all ? 0 : any ? 1 : 2;
}
