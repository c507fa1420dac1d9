// What the built morlex prints and appends, spelled out for the end-to-end tests.
#pragma once

#include <string>

#include "morlex/texts.h"
#include "tests/pcvan_log.h"
#include "tests/test_util.h"

namespace test {

// What the built morlex shows on a stream that is no terminal (a pipe, a file): the texts of
// the screen without escape sequences and bells, each row on a line of its own.

// The title bar's row: the title with the blanks of its coloured bands around it, 80 columns.
inline std::string title_row() {
  return std::string(21, ' ') + "ZEMRA to PC-VAN  ver.1.80 by Talvenor" + std::string(22, ' ');
}

// Row 1, then row 3 starts on the next line.
inline std::string screen() { return title_row() + "\n"; }

// The usage text, on standard error; the Windows programs keep the one that names MORLEX.EXE.
inline std::string usage() {
  return windows_programs() ? "    usage: MORLEX.EXE [-c|C] [infile] [outfile]\n"
                            : "    usage: morlex [-c|-C] [-m] [-u] [-v] infile outfile\n";
}

// A fatal message, on standard error.
inline std::string fatal(const std::string& message) { return "    " + message + "\n"; }

// A console text of morlex in UTF-8, or in code page 932.
inline std::string console_text(const common::JapaneseText& text, bool utf8 = true) {
  return std::string(utf8 ? text.utf8 : text.cp932);
}

// The converting line for the capture log `infile`, which its dots follow.
inline std::string converting(const std::string& infile, bool utf8 = true) {
  return "    " + infile + console_text(morlex::texts::converting, utf8);
}

// Standard output of a run that converted `count` items of `infile`.
inline std::string success(const std::string& infile, const std::string& dots, int count,
                           bool utf8 = true) {
  return screen() + converting(infile, utf8) + dots + "Ok\n\n    " + std::to_string(count) +
         console_text(morlex::texts::converted, utf8) + "\n";
}

// k as four digits with leading zeros, for k from 0 to 9999.
inline std::string four_digits(int k) {
  std::string s = std::to_string(k);
  return std::string(4 - s.size(), '0') + s;
}

// The board item of a message with neither Time: nor Subj: line in a run that has read no
// Time: line: no board, no date or time, an empty title line. `count` is the line count as
// shown in its three columns.
inline std::string untimed_board_item(const std::string& number, const std::string& sender_id,
                                      const std::string& count, const std::string& body) {
  std::string id = sender_id;
  if (id.size() < 8) id.append(8 - id.size(), ' ');
  return board_item(number, "", id, std::string(8, ' '), std::string(5, ' '), count, "", body);
}

}  // namespace test
