// Everything morlex shows on the console: the screen, the usage text, the fatal messages, the
// converting line with its progress dots and the closing lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/byte_io.h"
#include "morlex/texts.h"

namespace morlex {

// Indexes into the table of fatal messages.
enum FatalMessage : int {
  cannot_open = 0,
  out_of_memory = 1,
  disk_full = 2,
  cannot_read = 3,
  cannot_write = 4,
  cannot_cut_back = 5,  // a write failed and its part of an item could not be taken back
};

class Console {
 public:
  Console(common::ByteSink& sink, const texts::ConsoleTexts& texts) : sink_(sink), texts_(texts) {}

  // Clears the screen, draws the title bar on row 1 and moves to row 3.
  void show_screen();
  void show_usage();
  void show_fatal(int index);
  // The yellow converting line, with the capture log's path as it was typed.
  void show_converting(std::string_view infile);
  // One dot on the converting line for every item written.
  void progress_dot();
  void show_closing(std::int64_t converted_count);

 private:
  common::ByteSink& sink_;
  const texts::ConsoleTexts& texts_;
};

// The exit status that goes with a fatal message.
int fatal_status(int index);

}  // namespace morlex
