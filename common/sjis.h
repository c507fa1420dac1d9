// Shift-JIS character boundaries. The one place that knows the lead-byte and trail-byte
// ranges; text is always walked by whole characters from the start of a field.
#pragma once

#include <cstddef>
#include <string_view>

namespace common::sjis {

constexpr bool is_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

constexpr bool is_trail_byte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// Length in bytes of the character that begins at text[i]: 2 for a lead byte followed by a
// trail byte, else 1.
constexpr std::size_t char_length(std::string_view text, std::size_t i) {
  if (i + 1 < text.size() && is_lead_byte(static_cast<unsigned char>(text[i])) &&
      is_trail_byte(static_cast<unsigned char>(text[i + 1]))) {
    return 2;
  }
  return 1;
}

// The longest start of text of at most `capacity` bytes that ends on a character boundary.
constexpr std::string_view cut(std::string_view text, std::size_t capacity) {
  if (text.size() <= capacity) return text;
  std::size_t i = 0;
  while (i < capacity) {
    const std::size_t n = char_length(text, i);
    if (i + n > capacity) break;
    i += n;
  }
  return text.substr(0, i);
}

}  // namespace common::sjis
