// Everything quentar shows on the console: the usage text with its banner, the banner and the
// converting line of a run, the closing "Ok!!", the fatal messages, and the answers to --help
// and --version.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/console.h"
#include "common/console_setup.h"
#include "common/fatal.h"
#include "quentar/messages.h"

namespace quentar {

// Writes each text to its stream of `setup`, with the colours and bells that a terminal is
// given; a stream that is no terminal gets the same texts in the same order without them.
class Console : public common::Console {
 public:
  explicit Console(const common::ConsoleSetup& setup) : common::Console("quentar", setup) {}

  // The banner with a bell, then the usage line, for a command line that cannot be run.
  void show_usage();
  // The banner and the usage line, for --help.
  void show_help();
  // The program's name, its version and the banner's version, for --version.
  void show_version();
  // A fatal message of messages.h, with its detail, and the system's reason after it.
  void show_fatal(const common::Fatal& fatal);
  // The banner and "Now Converting...", once the reply file's board is known.
  void show_converting();
  // Ends the converting line once the script is in the output file; for a reply file saved in
  // UTF-8, lines that say how many of its characters became "〓" follow.
  void show_ok(std::uint64_t unmappable = 0, std::uint64_t invalid = 0);
  // The report asked for with -v: when `fatal` refused the reply file, one line in the form
  // "REPLY.TXT:LINE: reply refused: why", before the fatal message.
  void report_refusal(std::string_view infile, const common::Fatal& fatal);
};

}  // namespace quentar
