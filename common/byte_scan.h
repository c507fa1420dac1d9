// Scanning text for a few byte values: eight bytes at a time in plain integer arithmetic on
// 64-bit words, as the reader and the writer do for newlines, carriage returns and Ctrl-Z; or
// sixteen at a time in vectors of the compiler's (GCC and Clang lower them to the machine's
// vector registers, or to plain words where it has none), as morlex does for the first bytes of
// the texts it looks for in a line. The same result on every byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Sixteen bytes; a comparison gives 0xff in each byte where it holds and 0 elsewhere.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
inline constexpr std::size_t vector_bytes = 16;

// A vector with every byte `value`.
constexpr Bytes16 all_bytes(unsigned char value) {
  return Bytes16{value, value, value, value, value, value, value, value,
                 value, value, value, value, value, value, value, value};
}

inline Bytes16 load_vector(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, vector_bytes);
  return v;
}

// Turns a comparison's result into bytes again.
template <typename Compared>
Bytes16 marks_of(Compared compared) {
  return reinterpret_cast<Bytes16>(compared);
}

// Always inlined: the line tests run it on every line, and a call costs more than the look.
// COMMON_ALWAYS_INLINE is the same for a lambda, after its parameters.
#if defined(__GNUC__)
#define COMMON_ALWAYS_INLINE __attribute__((always_inline))
#else
#define COMMON_ALWAYS_INLINE
#endif
#define COMMON_BYTE_SCAN_INLINE inline COMMON_ALWAYS_INLINE

// The marks of a comparison's result as bits: bit i set when byte i is marked. One instruction
// where the machine has it.
COMMON_BYTE_SCAN_INLINE std::uint32_t bits_of(Bytes16 marks) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(marks)));
#else
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < vector_bytes; ++i) bits |= std::uint32_t{marks[i] & 1u} << i;
  return bits;
#endif
}

// Which of the 16 bytes at p equal one of `Values`: bit i set for byte i.

template <unsigned char... Values>
COMMON_BYTE_SCAN_INLINE std::uint32_t places16(const char* p) {
  const Bytes16 bytes = load_vector(p);
  Bytes16 marks{};
  ((marks |= marks_of(bytes == all_bytes(Values))), ...);
  return bits_of(marks);
}

// The same for 80 bytes, the most that one line holds: bytes 0 to 63 in `low`, 64 to 79 in
// `high`.
struct Places80 {
  std::uint64_t low = 0;
  std::uint32_t high = 0;
};

template <unsigned char... Values>
COMMON_BYTE_SCAN_INLINE Places80 places80(const char* p) {
  return {std::uint64_t{places16<Values...>(p)} | std::uint64_t{places16<Values...>(p + 16)} << 16 |
              std::uint64_t{places16<Values...>(p + 32)} << 32 |
              std::uint64_t{places16<Values...>(p + 48)} << 48,
          places16<Values...>(p + 64)};
}

}  // namespace common::byte_scan
