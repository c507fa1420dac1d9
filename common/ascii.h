// ASCII letters taken in either case, for what the programs read without regard to it: the
// switches, the names of encodings, the names of mail header fields, a reply's "RE:". Bytes
// other than A to Z are compared as they are, so Shift-JIS text never matches by accident.
#pragma once

#include <string_view>

namespace common::ascii {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` begins with `lower_prefix`, which is given in lower case, in either case.
bool starts_with_either_case(std::string_view text, std::string_view lower_prefix);

// Whether `text` is `lower_text`, which is given in lower case, in either case.
bool equals_either_case(std::string_view text, std::string_view lower_text);

}  // namespace common::ascii
