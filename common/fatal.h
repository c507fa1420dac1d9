// How a fatal condition travels to a program's driver, the same way in every build: no
// exceptions. The part that meets one records it and stops; the reader keeps a failed read in
// its source (ByteSource::failed), the writer a failed write or a lack of memory
// (TextWriter::failure), a conversion what stopped it. Each loop above asks after each step
// and stops too, so the item in progress is not written. The driver then shows the fatal
// message and returns the exit status, and a test or a fuzz target can run the next
// conversion in the same process.
#pragma once

namespace common {

// What failed in the shared layer, for the program to name in a message of its own.
enum class Failure : unsigned char {
  none,
  read,              // reading an input failed
  write,             // writing the output failed; the part of an item it left was taken back
  write_part_left,   // writing failed, and the part of an item that reached the file stays
  out_of_memory,     // memory for stored lines or held items ran out
};

// A fatal message, by its index in the program's own table. `detail` fills a number into the
// message where it has one (a line number).
struct Fatal {
  int index = 0;
  long detail = 0;
};

// How a step of a program's run ended: it went on to its end, or the usage text or a fatal
// message ends the run.
struct RunEnd {
  enum class Kind : unsigned char { done, usage, fatal };
  Kind kind = Kind::done;
  Fatal fatal;

  static RunEnd usage() { return {Kind::usage, {}}; }
  static RunEnd of(Fatal fatal) { return {Kind::fatal, fatal}; }
  bool done() const { return kind == Kind::done; }
};

}  // namespace common
