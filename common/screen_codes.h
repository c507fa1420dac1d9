// The console's escape sequences and bell, which both programs write to a terminal only, and
// its colours, which they write only where colours are wanted.
#pragma once

#include <string>
#include <string_view>

#include "common/console_setup.h"

namespace common::screen {

inline constexpr std::string_view clear_screen = "\x1b[2J";
inline constexpr std::string_view row_1 = "\x1b[1;1H";
inline constexpr std::string_view row_3 = "\x1b[3;1H";
inline constexpr std::string_view cyan_background = "\x1b[46m";
inline constexpr std::string_view yellow_background = "\x1b[43m";
inline constexpr std::string_view red = "\x1b[31m";
inline constexpr std::string_view yellow = "\x1b[33m";
inline constexpr std::string_view reset = "\x1b[m";
inline constexpr std::string_view bell = "\a";

// A sequence that moves the cursor or clears, or a bell: only a terminal gets it.
inline void add_control(std::string& s, const ConsoleStream& to, std::string_view sequence) {
  if (to.terminal) s += sequence;
}

inline void add_colour(std::string& s, const ConsoleStream& to, std::string_view sequence) {
  if (to.colours) s += sequence;
}

}  // namespace common::screen
