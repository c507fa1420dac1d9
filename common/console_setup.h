// What a program's console is told about the streams its texts go to: plain values, found once
// at start by the platform layer (common::StandardStreams), that the console of each program
// turns into bytes.
#pragma once

#include "common/byte_io.h"

namespace common {

// One stream of console texts and how they may be written to it.
struct ConsoleStream {
  ByteSink* sink = nullptr;
  // A terminal that obeys escape sequences: the screen is cleared and drawn with cursor moves,
  // and bells ring. Elsewhere no escape sequence and no bell is written, and each row that the
  // screen would place with a cursor move starts on a new line instead.
  bool terminal = false;
  // Colours too; never where `terminal` is false.
  bool colours = false;
  // Japanese texts in UTF-8, else in Shift-JIS.
  bool utf8 = true;
};

// Where the console texts of a run go: the banner, the converting line, its dots and the
// closing lines to `texts`; the usage text and the fatal messages to `errors`.
struct ConsoleSetup {
  ConsoleStream texts;
  ConsoleStream errors;
  // `texts` and `errors` are two files (standard output apart from standard error), so an
  // error does not end a line left open on `texts`; the console ends it there first.
  bool apart = false;
  // The usage texts name MORLEX.EXE and QUENTAR.EXE, as the programs are called on Windows and
  // DOS.
  bool exe_names = false;
};

}  // namespace common
