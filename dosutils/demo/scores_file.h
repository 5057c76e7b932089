// SCORES.TXT of the demo application: one line for every game played.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace play {

inline constexpr const char* scores_file = "SCORES.TXT";

// The number of games recorded in the scores text: its lines that begin with
// "Played on " (the file may hold other lines, such as a heading).
int count_plays(std::string_view text);

// The line a game adds: "Played on 2026-12-20 21:50:02, key X".
std::string score_line(const dos::Date& date, const dos::TimeOfDay& time, uint8_t key);

}  // namespace play
