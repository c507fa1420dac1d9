// What the consoles of both programs share: the streams of a run's texts, the one line that the
// texts leave open (the converting line, which the progress and the closing text finish on the
// same line), and the lines both programs write alike: the fatal message, the waiting line and
// the reason line. Each program's console (morlex/console.h, quentar/console.h) is one of these
// with its own texts.
#pragma once

#include <initializer_list>
#include <string_view>

#include "common/console_setup.h"

namespace common {

class Console {
 public:
  // On standard error, once the output's lock has been awaited a second: "PROGRAM: waiting for
  // PATH, which another run is writing". On one stream the open line is ended first and shown
  // again after it, so what follows it still stands on it.
  void show_waiting(std::string_view path);
  // After the usage text or a fatal message: the file and the system's reason, as
  // "PROGRAM: PATH: REASON", without colours; nothing when there is no reason.
  void show_reason(std::string_view path, std::string_view reason);

 protected:
  Console(std::string_view program, const ConsoleSetup& setup) : program_(program), setup_(setup) {}

  const ConsoleSetup& setup() const { return setup_; }
  const ConsoleStream& texts() const { return setup_.texts; }
  const ConsoleStream& errors() const { return setup_.errors; }

  // The program has written the converting line `line` to the texts' stream, which stays open
  // for what the run adds to it; `line` is written again where something else had to end it,
  // and must stay as it is while the line is open. A `coloured` line leaves a colour on, which
  // ending it resets.
  void line_opened(std::string_view line, bool coloured) {
    line_ = line;
    coloured_ = coloured;
    line_open_ = true;
  }
  // Ends the open line on the texts' stream: its colour reset, a line end.
  void end_line();
  // The open line again, after end_line().
  void reopen_line();
  // What the program wrote last ended the open line.
  void line_ended() { line_open_ = false; }
  // Before a message on the errors' stream: on one stream the message follows the open line
  // where it stands, as on the screen; on two, the texts' stream would be left on an unfinished
  // line (in yellow on a terminal), so the line is ended there first.
  void end_line_before_error() {
    if (setup_.apart) end_line();
  }

  // A fatal message on the errors' stream: a bell, the text (its parts one after another) in
  // red after four blanks, the colour reset and a line end; the bell where the stream is a
  // terminal, the colours where it takes them. It ends the open line.
  void show_fatal_text(std::initializer_list<std::string_view> text);

 private:
  std::string_view program_;
  ConsoleSetup setup_;
  std::string_view line_;
  bool coloured_ = false;
  bool line_open_ = false;
};

}  // namespace common
