// The hand-over to DOSBox as text: the machine's list, the display setting, the batch
// file and configuration DOSBox runs, the exit code it leaves.
#include "host/dosbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dos::detail::DosboxDisplay;

TEST(DosboxList, ListsFullDosPathsAndSkipsEverythingElse) {
  const std::string text =
      "# a comment C:\\NOT\\THIS.COM\n"
      "c:\\games\\draw.com\n"
      "  C:/TOOLS/SB.EXE  \r\n"
      "\n"
      "DRAW.COM\n"             // no drive: lists nothing
      "C:\n"                   // no path
      "A:\\GAME\\..\\X.EXE\n"  // resolved as DOS resolves it
      "C:\\LONGFILENAME.EXE\n";
  EXPECT_EQ(dos::detail::parse_dosbox_programs(text),
            (std::vector<std::string>{"C:\\GAMES\\DRAW.COM", "C:\\TOOLS\\SB.EXE", "A:\\X.EXE",
                                      "C:\\LONGFILE.EXE"}));
}

TEST(DosboxDisplaySetting, ChoosesWhereDosboxShows) {
  struct Case {
    const char* setting;
    bool display, terminal;
    std::optional<DosboxDisplay> expected;
    bool valid;
  };
  for (const Case& c : std::vector<Case>{
           {"", true, true, DosboxDisplay::window, true},
           {"auto", false, true, DosboxDisplay::terminal, true},
           {"AUTO", false, false, DosboxDisplay::headless, true},
           {"window", false, false, DosboxDisplay::window, true},
           {"Terminal", true, false, DosboxDisplay::terminal, true},
           {" headless ", true, true, DosboxDisplay::headless, true},
           {"off", true, true, std::nullopt, true},
           {"sometimes", true, true, std::nullopt, false},
       }) {
    bool valid = true;
    EXPECT_EQ(dos::detail::dosbox_display(c.setting, c.display, c.terminal, valid), c.expected)
        << c.setting;
    EXPECT_EQ(valid, c.valid) << c.setting;
  }
}

dos::detail::DosboxRun sample_run() {
  dos::detail::DosboxRun run;
  run.drive_c = "/m/C";
  run.drive_a = "/m/A/DISK2";
  run.exchange = "/m/dosbox/7/y";
  run.current_drive = 2;
  run.current_directory[0] = "\\SAVES";
  run.current_directory[2] = "\\APP";
  run.environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS;C:\\HV", "BLASTER=A220 I5",
                     "RATE=100%", "BAD=a|b"};
  run.program = "C:\\APP\\DRAW.COM";
  run.tail = " /x 50%";
  return run;
}

TEST(DosboxBatch, CarriesTheEnvironmentDirectoriesProgramAndExitCode) {
  const std::string b = dos::detail::dosbox_batch(sample_run());
  for (const char* line :
       {"set PATH=C:\\DOS;C:\\HV;Z:\\\r\n", "set BLASTER=A220 I5\r\n", "set RATE=100%%\r\n",
        "A:\r\ncd \\SAVES\r\n", "C:\r\ncd \\APP\r\n", "C:\r\ncls\r\nC:\\APP\\DRAW.COM /x 50%%\r\n",
        "if errorlevel 255 goto e255\r\n", ":e3\r\necho 3>Y:\\EXIT.TXT\r\n",
        "echo 0>Y:\\EXIT.TXT\r\n"})
    EXPECT_NE(b.find(line), std::string::npos) << line << "\n" << b.substr(0, 400);
  // DOSBox's own interpreter stays: ours is a host program. A value its command line
  // would read as a pipe is left out.
  EXPECT_EQ(b.find("COMSPEC"), std::string::npos);
  EXPECT_EQ(b.find("BAD="), std::string::npos);
  EXPECT_EQ(b.find("B:\r\n"), std::string::npos) << "no disk in B: is mounted";
  // The errorlevels from the top down, each to its own label.
  EXPECT_LT(b.find("if errorlevel 255 "), b.find("if errorlevel 1 "));
}

TEST(DosboxBatch, NamesTheProgramApartFromItsTail) {
  struct Case {
    const char* program;
    const char* tail;
    const char* line;
  };
  for (const Case& c : std::vector<Case>{
           {"C:\\APP\\DRAW.COM", "", "\r\nC:\\APP\\DRAW.COM\r\n"},
           {"C:\\APP\\DRAW.COM", "/X", "\r\nC:\\APP\\DRAW.COM /X\r\n"},
           {"C:\\APP\\DRAW.COM", "\tA", "\r\nC:\\APP\\DRAW.COM\tA\r\n"},
           {"C:\\100%\\DRAW.COM", " A", "\r\nC:\\100%%\\DRAW.COM A\r\n"},
       }) {
    auto run = sample_run();
    run.program = c.program;
    run.tail = c.tail;
    EXPECT_NE(dos::detail::dosbox_batch(run).find(c.line), std::string::npos) << c.tail;
    EXPECT_EQ(dos::detail::dosbox_obstacle(run), "") << c.program;
  }
}

TEST(DosboxConfig, MountsTheMachineFoldersAndShowsAsAsked) {
  auto run = sample_run();
  const std::string headless = dos::detail::dosbox_config(run);
  for (const char* line : {"mount a \"/m/A/DISK2\" -t floppy >nul\n", "mount c \"/m/C\" >nul\n",
                           "mount y \"/m/dosbox/7/y\" >nul\n", "call Y:\\HVRUN.BAT\nexit\n",
                           "nosound=true\n", "cycles=max\n"})
    EXPECT_NE(headless.find(line), std::string::npos) << line << "\n" << headless;
  EXPECT_EQ(headless.find("mount b"), std::string::npos);
  run.drive_b = "/m/B/DISK3.img";
  run.image_b = true;
  EXPECT_NE(dos::detail::dosbox_config(run).find("imgmount b \"/m/B/DISK3.img\" -t floppy >nul\n"),
            std::string::npos);
  run.display = DosboxDisplay::window;
  const std::string window = dos::detail::dosbox_config(run);
  EXPECT_EQ(window.find("nosound"), std::string::npos) << "sound where someone listens";
  EXPECT_NE(window.find("cycles=auto\n"), std::string::npos);
  EXPECT_EQ(window.find("usescancodes"), std::string::npos);
  run.display = DosboxDisplay::terminal;
  EXPECT_NE(
      dos::detail::dosbox_config(run).find("[sdl]\nfullscreen=false\noutput=surface\nautolock="
                                           "false\nusescancodes=false\n"),
      std::string::npos)
      << "keys in the terminal come by their symbols";
}

TEST(DosboxObstacle, NamesWhatDosboxCannotBeGiven) {
  struct Case {
    const char* field;
    std::string value;
    const char* said;  // "" when the run can be handed over
  };
  for (const Case& c : std::vector<Case>{
           {"tail", " /x 50%", ""},
           {"tail", " > OUT.TXT", "holds <, >, | or a line break"},
           {"tail", " a|b", "holds <, >, | or a line break"},
           {"tail", " a\rb", "holds <, >, | or a line break"},
           {"c", "/m/with \"quote\"/C", "a quote or line break in its name"},
           {"c", "/m/with blank/C", ""},
           {"a", "/m/A/line\nbreak", "a quote or line break in its name"},
       }) {
    auto run = sample_run();
    if (std::string(c.field) == "tail") run.tail = c.value;
    if (std::string(c.field) == "c") run.drive_c = c.value;
    if (std::string(c.field) == "a") run.drive_a = c.value;
    const std::string why = dos::detail::dosbox_obstacle(run);
    if (*c.said == 0)
      EXPECT_EQ(why, "") << c.value;
    else
      EXPECT_NE(why.find(c.said), std::string::npos) << c.value << ": " << why;
  }
}

TEST(DosboxExitCode, ReadsWhatTheBatchLeft) {
  struct Case {
    const char* text;
    std::optional<int> code;
  };
  for (const Case& c : std::vector<Case>{{"3\r\n", 3},
                                         {"0 \r\n", 0},
                                         {"255\r\n", 255},
                                         {"", std::nullopt},
                                         {"256\r\n", std::nullopt},
                                         {"rc 3\r\n", std::nullopt},
                                         {"-1\r\n", std::nullopt}})
    EXPECT_EQ(dos::detail::dosbox_exit_code(c.text), c.code) << c.text;
}

}  // namespace
