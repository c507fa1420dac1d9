// Shift-JIS character boundaries. The one place that knows the lead-byte and trail-byte
// ranges; text is always walked by whole characters from the start of a field.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace common::sjis {

namespace detail {

constexpr unsigned char lead_kind = 1;
constexpr unsigned char trail_kind = 2;

// What each byte value can be: a lead byte, a trail byte, both or neither. Text is walked one
// character after another, so a look in a table, without a branch, is the cheap way to tell.
inline constexpr std::array<unsigned char, 256> byte_kinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (unsigned b = 0; b < 256; ++b) {
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) kinds[b] |= lead_kind;
    if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) kinds[b] |= trail_kind;
  }
  return kinds;
}();

}  // namespace detail

// A byte that can begin a double-byte character.
constexpr bool is_lead_byte(unsigned char b) {
  return (detail::byte_kinds[b] & detail::lead_kind) != 0;
}

// A byte that can be the second of a double-byte character.
constexpr bool is_trail_byte(unsigned char b) {
  return (detail::byte_kinds[b] & detail::trail_kind) != 0;
}

// A half-width katakana character, a single byte of 0xA1 to 0xDF.
constexpr bool is_half_width_kana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }

// Length in bytes of the character that begins at text[i]: 2 for a lead byte followed by a
// trail byte, else 1.
constexpr std::size_t char_length(std::string_view text, std::size_t i) {
  if (i + 1 >= text.size()) return 1;
  const unsigned lead = detail::byte_kinds[static_cast<unsigned char>(text[i])];
  const unsigned trail = detail::byte_kinds[static_cast<unsigned char>(text[i + 1])];
  return 1 + (lead & (trail >> 1) & 1u);
}

// The longest start of text of at most `capacity` bytes that ends on a character boundary.
constexpr std::string_view cut(std::string_view text, std::size_t capacity) {
  if (text.size() <= capacity) return text;
  // Most fields are ASCII: where none of the bytes before the cut can begin a double-byte
  // character, each of them is a character of its own and the cut is at `capacity`. That takes
  // one look at each byte, none waiting for the one before, where the walk waits.
  unsigned kinds = 0;
  for (std::size_t k = 0; k < capacity; ++k) {
    kinds |= detail::byte_kinds[static_cast<unsigned char>(text[k])];
  }
  if ((kinds & detail::lead_kind) == 0) return text.substr(0, capacity);
  std::size_t i = 0;
  while (i < capacity) {
    const std::size_t n = char_length(text, i);
    if (i + n > capacity) break;
    i += n;
  }
  return text.substr(0, i);
}

// The length of `piece` less a lead byte at its very end, which begins a character that the
// piece after it ends: `piece` is the first part of a longer text, cut by a byte count.
constexpr std::size_t whole_characters(std::string_view piece) {
  std::size_t i = 0;
  while (i < piece.size()) {
    const std::size_t n = char_length(piece, i);
    if (n == 1 && i + 1 == piece.size() && is_lead_byte(static_cast<unsigned char>(piece[i]))) {
      return i;
    }
    i += n;
  }
  return piece.size();
}

}  // namespace common::sjis
