#include "quentar/line_tests.h"

#include <cstdint>
#include <cstring>

#include "common/sjis.h"

namespace quentar {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_control_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f;
}

}  // namespace

bool is_reply_title(std::string_view line) {
  return line.size() >= 3 && upper(line[0]) == 'R' && upper(line[1]) == 'E' && line[2] == ':';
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

// Every body line of a reply passes here, so eight bytes are looked at as one word: the word
// holds no byte below 0x20 and none that is 0x7F unless one of the two tests below is not 0
// (each is exact as to whether any byte fits). Only such a word, rare but for a TAB or a line
// end, is looked at byte by byte.
bool is_typed_text(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    const std::uint64_t del = w ^ (0x7f * ones);
    if ((((w - 0x20 * ones) & ~w) | ((del - ones) & ~del)) & highs) {
      for (std::size_t k = i; k < i + 8; ++k) {
        if (is_control_byte(text[k])) return false;
      }
    }
  }
  for (; i < text.size(); ++i) {
    if (is_control_byte(text[i])) return false;
  }
  return true;
}

}  // namespace quentar
