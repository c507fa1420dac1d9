// Scanning text eight bytes at a time for a few byte values, as the reader and the writer do
// for newlines, carriage returns and Ctrl-Z. Plain integer arithmetic on 64-bit words, the same
// result on every byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common::byte_scan {

inline constexpr std::size_t word_bytes = 8;
inline constexpr std::uint64_t low_bits = 0x0101010101010101u;
inline constexpr std::uint64_t high_bits = 0x8080808080808080u;

// The eight bytes at p, the first in the lowest bits: one load where that is the machine's
// own order.
inline std::uint64_t load_word(const char* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, word_bytes);
  } else {
    for (std::size_t i = 0; i < word_bytes; ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
  }
  return word;
}

// A word with the high bit set in the byte that equals `value`. Below the first such byte the
// answer is exact, so the lowest bit set marks the first match; above it there may be false
// marks, which no caller looks at.
inline std::uint64_t matches(std::uint64_t word, unsigned char value) {
  const std::uint64_t x = word ^ (low_bits * value);
  return (x - low_bits) & ~x & high_bits;
}

// A word with the high bit set in the bytes below `limit` (at most 0x80); exact in the same way
// as matches().
inline std::uint64_t below(std::uint64_t word, unsigned char limit) {
  return (word - low_bits * limit) & ~word & high_bits;
}

// Position in the word of the byte marked by the lowest bit of a nonzero `marks`.
inline std::size_t first_mark(std::uint64_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

}  // namespace common::byte_scan
