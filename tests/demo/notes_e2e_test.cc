// JOT.COM, the real DOS program of a fresh machine (C:\NOTES, command word jot), run
// through HV as a user runs an application kept in C:\HV: ZIP packs it away, RUN
// unzips it, runs it and zips it back with the note it took, NOZIP runs it again
// and leaves the directory out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

bool shows(const hvtest::RunResult& run, const std::string& text) {
  for (const std::string& line : hvtest::appeared_lines(run.screen))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A note as JOT keeps it: "YYYY-MM-DD text".
bool is_note(const std::string& line, const std::string& text) {
  if (line.size() != 11 + text.size() || line.substr(11) != text) return false;
  for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (line[i] < '0' || line[i] > '9') return false;
  return line[4] == '-' && line[7] == '-' && line[10] == ' ';
}

TEST(NotesE2e, ZipRunNozipKeepTheNotes) {
  hvtest::Machine m;
  const std::string first_text = m.read_file("C:\\NOTES\\NOTES.TXT");
  ASSERT_TRUE(m.exists("C:\\NOTES\\JOT.COM"));
  EXPECT_EQ(m.read_file("C:\\NOTES\\JOT.COM").substr(0, 1), "\xE9");  // a real .COM: a jump

  // 1 ZIP: the directory goes into C:\HV\NOTES.ZIP.
  hvtest::RunResult zip = m.run("HV NOTES", "1");
  EXPECT_EQ(zip.exit_code, 0) << zip.screen;
  EXPECT_TRUE(m.exists("C:\\HV\\NOTES.ZIP"));
  EXPECT_FALSE(m.exists("C:\\NOTES\\NOTES.TXT"));

  // 1 RUN: JOT shows the notes, takes one (Backspace edits it), and the zipfile keeps it.
  hvtest::RunResult run = m.run("HV NOTES", std::string("1Milk and breaf") + "\x7f" + "d\r");
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(shows(run, "JOT - notes of our PC")) << run.screen;
  EXPECT_TRUE(shows(run, "1 note in NOTES.TXT")) << run.screen;
  EXPECT_TRUE(shows(run, "Kept in NOTES.TXT.")) << run.screen;
  EXPECT_FALSE(m.exists("C:\\NOTES\\NOTES.TXT"));

  // 2 NOZIP: unzipped from the zipfile, the note is there; a second one is added and
  // the directory stays.
  hvtest::RunResult nozip = m.run("HV NOTES", "2Call the plumber\r");
  EXPECT_EQ(nozip.exit_code, 0) << nozip.screen;
  EXPECT_TRUE(shows(nozip, "2 notes in NOTES.TXT")) << nozip.screen;
  std::vector<std::string> lines = lines_of(m.read_file("C:\\NOTES\\NOTES.TXT"));
  ASSERT_EQ(lines.size(), 3u) << m.read_file("C:\\NOTES\\NOTES.TXT");
  EXPECT_EQ(lines[0] + "\r\n", first_text);
  EXPECT_TRUE(is_note(lines[1], "Milk and bread")) << lines[1];
  EXPECT_TRUE(is_note(lines[2], "Call the plumber")) << lines[2];
}

TEST(NotesE2e, EscLeavesTheNotesAlone) {
  hvtest::Machine m;
  m.write_file("C:\\RUNJOT.BAT", "@echo off\r\ncd \\notes\r\nnotes\r\n");
  const std::string before = m.read_file("C:\\NOTES\\NOTES.TXT");
  hvtest::RunResult run = m.run("runjot", "abc" + hvtest::keys::esc);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(shows(run, "No note added.")) << run.screen;
  EXPECT_EQ(m.read_file("C:\\NOTES\\NOTES.TXT"), before);
}

}  // namespace
