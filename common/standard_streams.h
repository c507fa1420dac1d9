// A program's console streams and the rules by which its texts reach them, the same on every
// system: the texts go to standard output and the messages to standard error, both to standard
// error when the output file is standard output itself; escape sequences and bells only on a
// terminal, and not when TERM is "dumb"; colours only where NO_COLOR is unset or empty; the
// Japanese texts in Shift-JIS where the console's codeset is Shift-JIS, else in UTF-8. What
// each stream is comes from the system (SystemStreams, platform.h).
#pragma once

#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/console_setup.h"
#include "common/platform.h"

namespace common {

// True for a codeset whose console shows Shift-JIS: Shift_JIS, SJIS, CP932 and Windows-31J,
// in any case and spelling ("shift-jis", "sjis@x"). Every other codeset, the C locale's
// included, shows UTF-8.
bool is_shift_jis_codeset(std::string_view codeset);
// True for UTF-8 by the same letters: "UTF-8", "utf8", "Utf-8@x".
bool is_utf8_codeset(std::string_view codeset);

// What the rules are given: what each stream is, and what the user asked for.
struct StreamFacts {
  SystemStreams::Kind out;
  SystemStreams::Kind err;
  bool one_file = false;
  bool messages_on_output = false;
  bool exe_names = false;
  // The console's codeset is Shift-JIS (for a stream that is not shows_utf8).
  bool shift_jis = false;
  // TERM is "dumb": no stream is a terminal.
  bool dumb = false;
  // NO_COLOR is set and not empty.
  bool no_colour = false;
};

// The console of a run whose output is standard output (`output_is_standard_output`) or not,
// over the two sinks of the streams.
ConsoleSetup console_setup(const StreamFacts& facts, ByteSink& out, ByteSink& err,
                           bool output_is_standard_output);

// The streams of this program, found once when this object is made at the program's start.
class StandardStreams {
 public:
  StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // The console of a run whose output file is `outfile` (empty when it has none). A terminal
  // that gets the texts is written unbuffered, so what is shown is on the screen at once.
  // Called once, before anything is written.
  ConsoleSetup setup(const std::string& outfile);
  // `path`, as arguments() gives it, in the encoding of the stream that setup() chose for the
  // texts, so that the line that echoes it is in one encoding.
  std::string shown_path(const std::string& path) const;
  // Hands the system what either stream holds.
  void flush() { system_.flush(); }
  // Why standard output did not take all that was written to it; empty when it did.
  std::string output_failure() { return system_.output_failure(); }

 private:
  SystemStreams system_;
  StreamFacts facts_;
  bool texts_utf8_ = true;
};

}  // namespace common
