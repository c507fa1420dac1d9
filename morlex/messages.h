// morlex's fatal messages: the index that travels to main in a common::Fatal, the text that the
// console shows for it and the exit status that goes with it. Whatever may end a run includes
// this, not the console.
#pragma once

#include <iterator>
#include <string_view>

namespace morlex {

enum FatalMessage : int {
  cannot_open = 0,
  out_of_memory = 1,
  disk_full = 2,
  cannot_read = 3,
  cannot_write = 4,
  cannot_cut_back = 5,  // a write failed and its part of an item could not be taken back
  bad_encoding = 6,     // ZEMRA_INPUT_ENCODING names no encoding morlex reads
  no_mailboxes = 7,     // -m or -u in a build without mailboxes (MS-DOS)
  not_an_mbox = 8,      // -m to a file that holds something else than an mbox
  no_utf8 = 9,          // -m where the system has no converter from code page 932 to UTF-8
  cannot_lock = 10,     // the lock on the output cannot be had; nothing of the group written
};

// The texts by index, without the indent and colours that the console gives them.
inline constexpr std::string_view fatal_texts[] = {
    "Cannot open file !",     // the capture log cannot be opened
    "Sorry. Out of Memory.",  // no memory for a stored line
    "Sorry. Diskfull.",       // the PC-VAN log's file system lacks room for the capture log
    "Cannot read file !",     // reading the capture log failed
    "Cannot write file !",    // writing the PC-VAN log failed
    // writing failed, and the part of an item written could not be cut off again
    "Cannot write file !\n    The part-written item could not be cut off.",
    "ZEMRA_INPUT_ENCODING is neither utf-8 nor cp932.",
    "-m and -u are not in the MS-DOS programs.",
    "The output file is not an mbox: it does not begin with \"From \".",
    "The system cannot convert Shift-JIS to UTF-8.",
    "Cannot lock file !",
};
static_assert(std::size(fatal_texts) == cannot_lock + 1);

// The reason after the usage text for an output that is the capture log.
inline constexpr std::string_view same_as_capture_log = "The same file as the capture log";

// A failed write ends the run with 255, every other fatal message with 1.
constexpr int fatal_status(int index) {
  return index == cannot_write || index == cannot_cut_back ? 255 : 1;
}

}  // namespace morlex
