// The bit maps on x86-64, chosen by the build for that machine: 64 bytes a step where the
// processor has AVX-512 (AVX512F and AVX512BW), 32 where it has AVX2, and the portable way
// where it has neither; the processor is asked once, at the first map. Both ways are compiled
// for their instructions alone (the target attribute), so the program runs on any x86-64.
#include <immintrin.h>
// The GNU C library's list, where it has one; clang's C++ lacks the _Bool its header uses.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define COMMON_CPU_FEATURES_OF_THE_C_LIBRARY 1
#endif

#include "common/fast/byte_map.h"

#define COMMON_AVX2 __attribute__((target("avx2")))
#define COMMON_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace common::byte_map {

namespace {

// A nibble lookup: each byte value that matters has a bit of a class byte, the six anchors
// bits 0 to 5, Ctrl-Z bit 6, and newline and carriage return together bit 7, which is why there
// are at most six anchors. A table of 16 class bytes is looked up by each byte's low nibble and
// another by its high nibble, one pshufb (vpshufb) for 32 or 64 bytes, and the two results are
// and-ed: a byte keeps a value's bit when both its nibbles are that value's. A bit that stands
// for one value is so exact, and bit 7 is too, as newline (0x0a) and carriage return (0x0d)
// share their high nibble. A second pair of tables does the same for the byte after each: an
// anchor's bit is set there for the byte it wants next, or for every byte when it wants none,
// and bits 6 and 7 for every byte. A byte is marked where both have the anchor's bit.
constexpr unsigned char ctrl_z_bit = 0x40;
constexpr unsigned char break_bit = 0x80;
constexpr unsigned char anchor_bits = 0x3f;
static_assert(anchor_bits == (1u << max_anchors) - 1 && ctrl_z_bit == 1u << max_anchors);

struct NibbleTables {
  alignas(64) unsigned char low[64] = {};
  alignas(64) unsigned char high[64] = {};
  void add(unsigned char value, unsigned char bit) {
    low[value & 0x0f] |= bit;
    high[value >> 4] |= bit;
  }
  void add_every(unsigned char bit) {
    for (std::size_t i = 0; i < 16; ++i) {
      low[i] |= bit;
      high[i] |= bit;
    }
  }
  // pshufb looks up within each 16 bytes of its register, so the table stands once for each 16
  // bytes of text.
  void repeat() {
    for (std::size_t i = 16; i < 64; ++i) {
      low[i] = low[i % 16];
      high[i] = high[i % 16];
    }
  }
};

struct Tables {
  NibbleTables first;
  NibbleTables next;
  explicit Tables(const Anchors& anchors) {
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      const auto bit = static_cast<unsigned char>(1u << i);
      first.add(anchors[i].value, bit);
      if (anchors[i].with_next) {
        next.add(anchors[i].next, bit);
      } else {
        next.add_every(bit);
      }
    }
    first.add('\x1a', ctrl_z_bit);
    first.add('\n', break_bit);
    first.add('\r', break_bit);
    next.add_every(ctrl_z_bit | break_bit);
    first.repeat();
    next.repeat();
  }
};

// The top bit of each of 32 bytes (vpmovmskb, the movemask).
COMMON_AVX2 inline std::uint64_t bits_of(__m256i marks) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(marks))};
}

// The class bits of each of 32 bytes.
COMMON_AVX2 inline __m256i classes_of(const char* p, __m256i low, __m256i high) {
  const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  return _mm256_and_si256(
      _mm256_shuffle_epi8(low, _mm256_and_si256(chunk, nibble)),
      _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(chunk, 4), nibble)));
}

COMMON_AVX2 inline __m256i load_table(const unsigned char* table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table));
}

// Thirty-two bytes at a time, two steps a word of each map.
COMMON_AVX2 bool map_words_avx2(const char* bytes, std::size_t words, const Anchors& anchors,
                                std::uint64_t* breaks, std::uint64_t* marked) {
  const Tables tables(anchors);
  const __m256i low = load_table(tables.first.low);
  const __m256i high = load_table(tables.first.high);
  const __m256i next_low = load_table(tables.next.low);
  const __m256i next_high = load_table(tables.next.high);
  const __m256i zero = _mm256_setzero_si256();
  __m256i seen = zero;
  for (std::size_t w = 0; w < words; ++w) {
    const char* const p = bytes + 64 * w;
    __m256i first_half = classes_of(p, low, high);
    __m256i second_half = classes_of(p + 32, low, high);
    if (marked != nullptr) {
      first_half = _mm256_and_si256(first_half, classes_of(p + 1, next_low, next_high));
      second_half = _mm256_and_si256(second_half, classes_of(p + 33, next_low, next_high));
      const __m256i bits = _mm256_set1_epi8(anchor_bits);
      marked[w] = ~(bits_of(_mm256_cmpeq_epi8(_mm256_and_si256(first_half, bits), zero)) |
                    bits_of(_mm256_cmpeq_epi8(_mm256_and_si256(second_half, bits), zero)) << 32);
    }
    // The break bit is the top one of its byte, which is the bit movemask takes.
    breaks[w] = bits_of(first_half) | bits_of(second_half) << 32;
    seen = _mm256_or_si256(seen, _mm256_or_si256(first_half, second_half));
  }
  return _mm256_testz_si256(seen, _mm256_set1_epi8(ctrl_z_bit)) == 0;
}

// The GNU C library asked the processor what it has when the program started, and tells which
// of its instructions the system lets a program use. The compiler's own way asks the processor
// again, a dozen questions at the start of every run, each of which a virtual machine answers
// slowly: too slowly for a program that converts a small capture log in a millisecond.
#if COMMON_CPU_FEATURES_OF_THE_C_LIBRARY
bool machine_has_avx2() { return CPU_FEATURE_ACTIVE(AVX2); }
#else
bool machine_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

COMMON_AVX512 inline __m512i classes_of_64(const char* p, __m512i low, __m512i high) {
  const __m512i chunk = _mm512_loadu_si512(p);
  const __m512i nibble = _mm512_set1_epi8(0x0f);
  return _mm512_and_si512(
      _mm512_shuffle_epi8(low, _mm512_and_si512(chunk, nibble)),
      _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(chunk, 4), nibble)));
}

// Sixty-four bytes at a time, one word of each map a step: the same table looks, and a test
// into a mask register (vptestmb for the anchors, vpmovb2m for the top bit) gives each word of
// bits at once.
COMMON_AVX512 bool map_words_avx512(const char* bytes, std::size_t words, const Anchors& anchors,
                                    std::uint64_t* breaks, std::uint64_t* marked) {
  const Tables tables(anchors);
  const __m512i low = _mm512_load_si512(tables.first.low);
  const __m512i high = _mm512_load_si512(tables.first.high);
  const __m512i next_low = _mm512_load_si512(tables.next.low);
  const __m512i next_high = _mm512_load_si512(tables.next.high);
  const __m512i bits = _mm512_set1_epi8(anchor_bits);
  __m512i seen = _mm512_setzero_si512();
  for (std::size_t w = 0; w < words; ++w) {
    const char* const p = bytes + 64 * w;
    __m512i classes = classes_of_64(p, low, high);
    if (marked != nullptr) {
      classes = _mm512_and_si512(classes, classes_of_64(p + 1, next_low, next_high));
      marked[w] = _mm512_test_epi8_mask(classes, bits);
    }
    // The break bit is the top one of its byte.
    breaks[w] = _mm512_movepi8_mask(classes);
    seen = _mm512_or_si512(seen, classes);
  }
  return _mm512_test_epi8_mask(seen, _mm512_set1_epi8(static_cast<char>(ctrl_z_bit))) != 0;
}

#if COMMON_CPU_FEATURES_OF_THE_C_LIBRARY
bool machine_has_avx512() { return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW); }
#else
bool machine_has_avx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

}  // namespace

bool map_words(const char* bytes, std::size_t words, const Anchors& anchors, std::uint64_t* breaks,
               std::uint64_t* marked) {
  if (machine_has_avx512()) return map_words_avx512(bytes, words, anchors, breaks, marked);
  if (machine_has_avx2()) return map_words_avx2(bytes, words, anchors, breaks, marked);
  return map_words_portable(bytes, words, anchors, breaks, marked);
}

std::vector<MapWords> map_words_ways() {
  std::vector<MapWords> ways = {map_words_portable};
  if (machine_has_avx2()) ways.push_back(map_words_avx2);
  if (machine_has_avx512()) ways.push_back(map_words_avx512);
  return ways;
}

}  // namespace common::byte_map
