// Many bytes of text looked at in one step, for the reader's key texts, the portable bit map
// and morlex's line tests: eight bytes loaded as one 64-bit word, the first byte lowest on every
// byte order, so that they are compared in one go (SWAR, SIMD within a register); and sixteen
// bytes compared with a value at once in the compiler's generic vectors, which GCC and Clang
// lower to the machine's vector instructions (SSE2 on x86-64, NEON on ARM64) or to single bytes
// where it has none, the result turned into one bit per byte (a movemask).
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

// Sixteen bytes; a comparison gives 0xff in each byte where it holds and 0 elsewhere. The
// vector is held in a struct, so no function takes or returns a bare vector: a 32-bit x86
// machine without SSE passes one differently from code built with SSE, which GCC warns of as
// an ABI change; a struct goes through memory on every such machine, and inlined, as these
// all are, it costs nothing.
struct Bytes16 {
  using Vector = unsigned char __attribute__((vector_size(16)));
  Vector v;
};
inline constexpr std::size_t vector_bytes = 16;

// A vector with every byte `value`.
constexpr Bytes16 all_bytes(unsigned char value) {
  return Bytes16{Bytes16::Vector{value, value, value, value, value, value, value, value, value,
                                 value, value, value, value, value, value, value}};
}

inline Bytes16 load_vector(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes.v, p, vector_bytes);
  return bytes;
}

// The marks of the bytes of `a` that equal those of `b`.
inline Bytes16 operator==(Bytes16 a, Bytes16 b) {
  return Bytes16{reinterpret_cast<Bytes16::Vector>(a.v == b.v)};
}
// The marks of the bytes of `a` below those of `b`, both taken as unsigned.
inline Bytes16 operator<(Bytes16 a, Bytes16 b) {
  return Bytes16{reinterpret_cast<Bytes16::Vector>(a.v < b.v)};
}
inline Bytes16 operator|(Bytes16 a, Bytes16 b) { return Bytes16{a.v | b.v}; }
inline Bytes16 operator&(Bytes16 a, Bytes16 b) { return Bytes16{a.v & b.v}; }
inline Bytes16& operator|=(Bytes16& a, Bytes16 b) {
  a.v |= b.v;
  return a;
}

// The marks of a comparison's result as bits: bit i set when byte i is marked. One instruction
// where the machine has it.
inline std::uint32_t bits_of(Bytes16 marks) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(marks.v)));
#else
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < vector_bytes; ++i) bits |= std::uint32_t{marks.v[i] & 1u} << i;
  return bits;
#endif
}

// Which of the 16 bytes at p equal one of `Values`: bit i set for byte i.
template <unsigned char... Values>
std::uint32_t places16(const char* p) {
  const Bytes16 bytes = load_vector(p);
  Bytes16 marks{};
  ((marks |= bytes == all_bytes(Values)), ...);
  return bits_of(marks);
}

// The same for 80 bytes, the most that one line holds: bytes 0 to 63 in `low`, 64 to 79 in
// `high`.
struct Places80 {
  std::uint64_t low = 0;
  std::uint32_t high = 0;
};

template <unsigned char... Values>
Places80 places80(const char* p) {
  return {std::uint64_t{places16<Values...>(p)} | std::uint64_t{places16<Values...>(p + 16)} << 16 |
              std::uint64_t{places16<Values...>(p + 32)} << 32 |
              std::uint64_t{places16<Values...>(p + 48)} << 48,
          places16<Values...>(p + 64)};
}

}  // namespace common::byte_scan
