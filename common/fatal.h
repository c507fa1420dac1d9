// How a fatal condition travels to a program's driver, the same way in every build: no
// exceptions. The part that meets one records it and stops; the reader keeps a failed read in
// its source (ByteSource::failed), the writer a failed write or a lack of memory
// (TextWriter::failure), a conversion what stopped it. Each loop above asks after each step
// and stops too, so the item in progress is not written. The driver then shows the fatal
// message and returns the exit status, and a test or a fuzz target can run the next
// conversion in the same process.
#pragma once

#include <string>
#include <utility>

namespace common {

// What failed in the shared layer, for the program to name in a message of its own.
enum class Failure : unsigned char {
  none,
  read,             // reading an input failed
  write,            // writing the output failed; the part of an item it left was taken back
  write_part_left,  // writing failed, and the part of an item that reached the file stays
  out_of_memory,    // memory for stored lines or held items ran out
};

// A fatal message, by its index in the program's own table. `detail` fills a number into the
// message where it has one (a line number). When the system gave a reason, `reason` holds it
// and `path` the file it concerns, for a second line after the message.
struct Fatal {
  // Not explicit, so that `{index}` or `{index, detail, path, reason}` makes one where a Fatal
  // is wanted. Without a reason no strings are passed, so a message without one costs no
  // string code where it is made.
  Fatal(int index_ = 0, long detail_ = 0) : index(index_), detail(detail_) {}
  Fatal(int index_, long detail_, std::string path_, std::string reason_)
      : index(index_), detail(detail_), path(std::move(path_)), reason(std::move(reason_)) {}
  int index;
  long detail;
  std::string path;
  std::string reason;
};

// How a step of a program's run ended: it went on to its end, or the usage text or a fatal
// message ends the run. The usage text may carry a reason too, in `fatal.path` and
// `fatal.reason` (an output that cannot be made).
struct RunEnd {
  enum class Kind : unsigned char { done, usage, fatal };
  Kind kind = Kind::done;
  Fatal fatal;

  static RunEnd usage() { return {Kind::usage, {}}; }
  static RunEnd usage(std::string path, std::string reason) {
    return {Kind::usage, {0, 0, std::move(path), std::move(reason)}};
  }
  static RunEnd of(Fatal fatal) { return {Kind::fatal, std::move(fatal)}; }
  bool done() const { return kind == Kind::done; }
};

}  // namespace common
