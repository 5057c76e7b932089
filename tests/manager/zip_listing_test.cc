/*
 * Checks how entry names are taken from the text of a zip listing, and how such a name is judged
 * to lie inside an application's directory or outside it. Both tests pass literal strings to plain
 * functions, so they need no archive, no machine and no order between them. The second works from
 * tables of DOS naming rules, because an entry counts by the directory it would be unpacked into,
 * not by its exact spelling.
 */
#include "manager/zip_listing.h"

#include <gtest/gtest.h>

namespace hv {
namespace {

TEST(ZipListing, EntriesAreTheLastColumnBetweenTheRules) {
  const std::string listing =
      "Listing of C:\\HV\\APP.ZIP\r\n"
      "\r\n"
      "  Length    Size  Ratio    Date    Time   Name\r\n"
      "--------  ------  -----  --------  -----  ----\r\n"
      "      13      13     0%  12-21-26  01:02  APP/APP.BAT\r\n"
      "    2048     120    94%  12-21-26  01:02  AUTOEXEC.BAT\r\n"
      "       5       5     0%  12-21-26  01:02  APP/MY NOTES.TXT\r\n"
      "--------  ------  -----                   ----\r\n"
      "    2066     138    93%                   3\r\n";
  // The name keeps its inner space, as in MY NOTES.TXT, and the total after the second rule is no
  // entry, or "3" would appear here.
  EXPECT_EQ(listed_entries(listing),
            (std::vector<std::string>{"APP/APP.BAT", "AUTOEXEC.BAT", "APP/MY NOTES.TXT"}));
  EXPECT_TRUE(listed_entries("").empty());
  // Without the rules there are no entries, so an error message gives an empty list.
  EXPECT_TRUE(listed_entries("PKZIP: C:\\HV\\APP.ZIP: File not found\r\n").empty());
}

TEST(ZipListing, WhatLiesInTheApplicationsDirectory) {
  const struct {
    const char* entry;
    const char* name;
    bool inside;
  } cases[] = {
      {"GAME/GAME.BAT", "GAME", true},
      {"game/sub/deep.txt", "GAME", true},
      {"GAME\\GAME.BAT", "game", true},
      {"GAME/", "GAME", true},  // the directory entry itself
      {"LONGGAME/X.TXT", "LONGGAMES", true},
      {"LongGames/X.TXT", "LONGGAMES", true},  // PKUNZIP cuts it to LONGGAME too
      {"GAME./X.TXT", "GAME", true},           // PKUNZIP's DOS name of "GAME." is GAME
      {"GAME\x7F/X.TXT", "GAME_", true},       // PKUNZIP writes DEL as "_" too
      {"GAME\x01/X.TXT", "GAME_", true},
      {"GAME\x7F/X.TXT", "GAME", false},
      {"\x82T\x82/X.TXT", "\x90T\x90", true},  // "ete" with accents: DOS folds them too
      {"\x90T\x90/X.TXT", "\x82t\x82", true},
      {"\x82T\x82/X.TXT", "ETE", false},
      {"AUTOEXEC.BAT", "GAME", false},
      {"GAME", "GAME", false},  // a file named GAME in the root
      {"DOS/PKZIP.EXE", "GAME", false},
      {"HV/HV.EXE", "GAME", false},
      {"GAMES/X.TXT", "GAME", false},
      {"GAME.X/Y.TXT", "GAME", false},
      {"/GAME/X.TXT", "GAME", false},
      {"C:/GAME/X.TXT", "GAME", false},
      {"GAME/../AUTOEXEC.BAT", "GAME", false},
      {"GAME/./X.TXT", "GAME", false},
      {"../GAME/X.TXT", "GAME", false},
  };
  for (const auto& c : cases) {
    // The first part of the entry decides, once both sides are DOS names. A drive, a leading slash
    // or a dot part puts the entry outside, even where GAME comes first, as in
    // GAME/../AUTOEXEC.BAT.
    EXPECT_EQ(lies_in_directory(c.entry, c.name), c.inside) << c.entry << " for " << c.name;
  }
}

}  // namespace
}  // namespace hv
