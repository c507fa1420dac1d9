// What both programs' command lines share.
#pragma once

#include <string_view>

namespace common {

// True for a path argument that is exactly morlex's switch as it is typed: "-c" or "-C", and
// "/c" or "/C" where a slash starts a switch (Windows). It was meant as a switch, and is
// refused rather than made the name of a file.
inline bool is_misplaced_switch(std::string_view arg, bool slash_starts_switches) {
  return arg.size() == 2 && (arg[1] == 'c' || arg[1] == 'C') &&
         (arg[0] == '-' || (arg[0] == '/' && slash_starts_switches));
}

}  // namespace common
