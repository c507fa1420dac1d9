// How a fatal condition travels to a program's main: as an exception that main catches and
// prints in the fatal format, so open files are closed and what was written stays.
#pragma once

#include <string>
#include <utility>

namespace common {

// A fatal message, by its index in the program's own table. `detail` fills a number into the
// message where it has one (a line number). When the system gave a reason, `reason` holds it
// and `path` the file it concerns, for a second line after the message.
struct Fatal {
  explicit Fatal(int index_ = 0, long detail_ = 0, std::string path_ = {},
                 std::string reason_ = {})
      : index(index_), detail(detail_), path(std::move(path_)), reason(std::move(reason_)) {}
  int index;
  long detail;
  std::string path;
  std::string reason;
};

// The usage text is shown and the program ends with exit status 1; a reason as for Fatal.
struct Usage {
  explicit Usage(std::string path_ = {}, std::string reason_ = {})
      : path(std::move(path_)), reason(std::move(reason_)) {}
  std::string path;
  std::string reason;
};

}  // namespace common
