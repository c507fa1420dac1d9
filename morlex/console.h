// Everything morlex shows on the console: the screen, the usage text, the fatal messages, the
// converting line with its progress dots, the closing lines, and the answers to --help and
// --version.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/console.h"
#include "common/console_setup.h"
#include "common/text_input.h"
#include "morlex/messages.h"
#include "morlex/texts.h"

namespace morlex {

// What the items are written as, which the converting line names: PC-VAN log items, or with -m
// the messages of an mbox or of a Maildir.
enum class OutputForm { pcvan_log, mbox, maildir };

// Writes each text to its stream of `setup`, with the escape sequences and bells that a
// terminal is given; a stream that is no terminal gets the same texts in the same order without
// them, each row that the screen places with a cursor move on a line of its own.
class Console : public common::Console {
 public:
  explicit Console(const common::ConsoleSetup& setup);
  // Texts and errors both to `sink`, written as to a terminal with colours, the Japanese texts
  // those of `texts`: the console as the conversion's tests see it.
  Console(common::ByteSink& sink, const texts::ConsoleTexts& texts);

  // Clears the screen, draws the title bar on row 1 and moves to row 3.
  void show_screen();
  // The usage text after a bell, for a command line that cannot be run.
  void show_usage();
  // The usage text alone, for --help.
  void show_help();
  // The program's name and version, for --version.
  void show_version();
  // A fatal message of messages.h, by its index.
  void show_fatal(int index);
  // The yellow converting line, with the capture log's path as it was typed and the form the
  // items are written in.
  void show_converting(std::string_view infile, OutputForm form = OutputForm::pcvan_log);
  // One dot on the converting line for every item written.
  void progress_dot() { texts().sink->write("."); }
  // The dots of `count` items at once.
  void progress_dots(std::size_t count);
  // The texts go to a terminal, which is to show each item's dot soon after it is written.
  bool on_terminal() const { return texts().terminal; }
  // The closing lines; with `left_out` (-u), a line for the items left out as the output held
  // them.
  void show_closing(std::int64_t converted_count, std::optional<std::int64_t> left_out = {});

  // The report of what was left out (-v): asked for, one line is held for each left-out or
  // cut-off section, "CAPTURE.LOG:1234: " and its text, and they all go to the errors' stream
  // after the closing lines, or before a fatal message.
  void report_left_out() { reporting_ = true; }
  bool reporting() const { return reporting_; }
  void report_item(std::uint64_t line, std::initializer_list<std::string_view> parts);
  // The capture log is read through `input`: when it was UTF-8, the closing lines also say how
  // many of its characters became "〓".
  void watch_input(const common::TextInput& input) { input_ = &input; }

 private:
  void show_report();

  const texts::ConsoleTexts& texts_;
  // The capture log's path as typed, which the report's lines begin with.
  std::string infile_;
  // The converting line as written, for the common console to write again.
  std::string converting_line_;
  bool reporting_ = false;
  std::string report_;
  const common::TextInput* input_ = nullptr;
};

}  // namespace morlex
