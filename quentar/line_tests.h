// The two tests on the first line of a reply file that tell a reply and a mail from a new
// post. Each answers true or false and changes nothing.
#pragma once

#include <string_view>

namespace quentar {

// "RE:" in either case at the start of the line.
bool is_reply_title(std::string_view line);
// A line of 1 to 9 bytes, newline included, with no letter, no other byte from 0x40 to 0x7E
// and no byte of a Shift-JIS character, and no ":" as its third byte: a member's number.
bool is_short_letterless_line(std::string_view line);

}  // namespace quentar
