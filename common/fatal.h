// How a fatal condition travels to a program's main: as an exception that main catches and
// prints in the fatal format, so open files are closed and what was written stays.
#pragma once

namespace common {

// A fatal message, by its index in the program's own table. `detail` fills a number into the
// message where it has one (a line number).
struct Fatal {
  int index = 0;
  long detail = 0;
};

// The usage text is shown and the program ends with exit status 1.
struct Usage {};

}  // namespace common
