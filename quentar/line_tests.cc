#include "quentar/line_tests.h"

#include "common/ascii.h"
#include "common/fast/byte_map.h"
#include "common/sjis.h"

namespace quentar {

bool is_reply_title(std::string_view line) {
  return common::ascii::starts_with_either_case(line, "re:");
}

bool is_short_letterless_line(std::string_view line) {
  if (line.empty() || line.size() > 9) return false;
  // The bytes refused, the letters and the rest of 0x40 to 0x7E and every byte of a Shift-JIS
  // character (lead bytes, half-width katakana), are together the bytes that can be the second
  // byte of a double-byte character.
  for (const char c : line) {
    if (common::sjis::is_trail_byte(static_cast<unsigned char>(c))) return false;
  }
  // A time of day such as "12:30" is a title, not a member's number.
  return line.size() < 3 || line[2] != ':';
}

bool is_typed_text(std::string_view text) {
  return !common::byte_map::holds_control_byte(text.data(), text.size());
}

}  // namespace quentar
