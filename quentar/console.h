// Everything quentar shows on the console: the usage text with its banner, the banner and the
// converting line of a run, the closing "Ok!!" and the fatal messages.
#pragma once

#include "common/byte_io.h"
#include "common/fatal.h"

namespace quentar {

// Indexes into the table of fatal messages.
enum FatalMessage : int {
  cannot_open = 0,
  cannot_open_settings = 1,
  disk_full = 2,
  not_defined = 3,
  cannot_read = 4,
  cannot_write = 5,
  empty_file = 6,
  bad_reply_number = 7,
  line_ends_message = 8,  // common::Fatal::detail holds the reply file's line number
  title_splits_command = 9,
  line_1_splits_command = 10,
  cannot_cut_back = 11,  // a write failed and its part of the script could not be taken back
};

class Console {
 public:
  explicit Console(common::ByteSink& sink) : sink_(sink) {}

  // The banner with a bell, then the usage line.
  void show_usage();
  void show_fatal(const common::Fatal& fatal);
  // The banner and "Now Converting...", once the reply file's board is known.
  void show_converting();
  // Ends the converting line once the script is in the output file.
  void show_ok();

 private:
  common::ByteSink& sink_;
};

// The exit status that goes with a fatal message.
int fatal_status(int index);

}  // namespace quentar
