// quentar's fatal messages: the index that travels to main in a common::Fatal, the text that
// the console shows for it, what the -v report says of a message that refuses the reply file,
// and the exit status that goes with it. Whatever may end a run includes this, not the console.
#pragma once

#include <iterator>
#include <string_view>

namespace quentar {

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
  out_of_memory = 12,
  bad_encoding = 13,       // ZEMRA_INPUT_ENCODING names no encoding quentar reads
  control_character = 14,  // common::Fatal::detail holds the reply file's line number
  bad_board_code = 15,     // common::Fatal::detail holds the settings file's line number
  settings_too_large = 16,
  cannot_lock = 17,  // the lock on the script file cannot be had; nothing was written
};

// The line of the reply file that the -v report of a refusal names: none for a file with no
// line, its first line for everything the header command is made of, or the line number that
// common::Fatal::detail holds.
enum class RefusedLine : unsigned char { none, first, detail };

// A message's text, without the indent and colours that the console gives it; "{}" stands for
// common::Fatal::detail. A message that refuses the reply file also says why for the -v report,
// and names a line there. Where a plain text is wanted (shown before the console is set up), a
// message stands for its text.
struct FatalText {
  std::string_view text;
  std::string_view refusal = {};  // empty: the message refuses no reply file
  RefusedLine line = RefusedLine::first;
  constexpr operator std::string_view() const { return text; }
};

// The messages by index.
inline constexpr FatalText fatal_texts[] = {
    {"Cannot open file !"},           // the reply file cannot be opened
    {"Cannot open QUENTAR.CFG."},     // no settings file in the current directory
    {"Sorry. Diskfull."},             // the output's file system lacks room for the reply file
    {"Not defined in QUENTAR.CFG."},  // no board fits the reply file's name
    {"Cannot read file !"},           // reading the reply file or the settings file failed
    {"Cannot write file !"},          // writing the command script failed
    {"Empty file !", "the file is empty", RefusedLine::none},
    {"Bad reply number in the title.", "the title's reply number has no digit, or more than 5"},
    {"Line {} is \"//\" and would end the message.",
     "the line is \"//\", which would end the message", RefusedLine::detail},
    {"The title holds \";\" and would split the command.",
     "the title holds \";\", which would split the command"},
    {"Line 1 holds \";\" and would split the command.",
     "the line holds \";\", which would split the command"},
    // writing failed, and the part of the script written could not be cut off again
    {"Cannot write file !\n    The part-written script could not be cut off."},
    {"Sorry. Out of Memory."},  // no memory for the script, the reply file's lines or the table
    {"ZEMRA_INPUT_ENCODING is neither utf-8 nor cp932."},
    {"Line {} holds a control character.",
     "the line holds a control character, which the host would take as a key, not as text",
     RefusedLine::detail},
    // a code of more than 2 bytes, or with ";" or a control character, in the settings file
    {"Line {} of QUENTAR.CFG holds a bad board code."},
    {"QUENTAR.CFG is too large."},  // more than 64 KiB of text or 1000 entries
    {"Cannot lock file !"},
};
static_assert(std::size(fatal_texts) == cannot_lock + 1);

// The reasons after the usage text for a script file that is a file the run reads.
inline constexpr std::string_view same_as_reply_file = "The same file as the reply file";
inline constexpr std::string_view same_as_settings_file = "The same file as the settings file";

// A failed write ends the run with 255, every other fatal message with 1.
constexpr int fatal_status(int index) {
  return index == cannot_write || index == cannot_cut_back ? 255 : 1;
}

}  // namespace quentar
