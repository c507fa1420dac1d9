// The tests on the lines of a reply file: the two on its first line that tell a reply and a
// mail from a new post, and the one on every line that the script carries. Each answers true or
// false and changes nothing.
#pragma once

#include <string_view>

namespace quentar {

// "RE:" in either case at the start of the line.
bool is_reply_title(std::string_view line);
// A line of 1 to 9 bytes, newline included, with no letter, no other byte from 0x40 to 0x7E
// and no byte of a Shift-JIS character, and no ":" as its third byte: a member's number.
bool is_short_letterless_line(std::string_view line);
// No byte of `text` is a control character other than TAB: none below 0x20 but TAB, the
// newline and the carriage return (which reading as DOS text drops wherever it stands), and no
// 0x7F. The host reads the script as typed keys, and would take a control character (a
// backspace, an escape, a NUL) as an editing key, not as text. No byte of a Shift-JIS
// character is one of these.
bool is_typed_text(std::string_view text);

}  // namespace quentar
