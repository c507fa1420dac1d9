#include "common/byte_map.h"

#include "common/byte_scan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define COMMON_BYTE_MAP_AVX2 1
#endif

namespace common::byte_map {

namespace {

#if defined(COMMON_BYTE_MAP_AVX2)
#define COMMON_AVX2 __attribute__((target("avx2")))
#define COMMON_AVX512 __attribute__((target("avx512f,avx512bw")))

// Each byte value that matters has a bit: the six anchors bits 0 to 5, Ctrl-Z bit 6, and
// newline and carriage return together bit 7. A byte has a value's bit when its low nibble and
// its high nibble both are those of the value: two table looks for many bytes at once. A
// second pair of tables does the same for the byte after each: an anchor's bit is set there
// for the byte it wants next, or for every byte when it wants none, and bits 6 and 7 for every
// byte. A byte is marked where both have the anchor's bit.
constexpr unsigned char ctrl_z_bit = 0x40;
constexpr unsigned char break_bit = 0x80;
constexpr unsigned char anchor_bits = 0x3f;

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
  // The table looks take 16 bytes of table for each 16 bytes of text.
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

COMMON_AVX2 inline std::uint64_t bits_of(__m256i marks) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(marks))};
}

// The bits of the values that each of 32 bytes is.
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

// Thirty-two bytes at a time, on a machine that has the instructions for it.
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

bool machine_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

COMMON_AVX512 inline __m512i classes_of_64(const char* p, __m512i low, __m512i high) {
  const __m512i chunk = _mm512_loadu_si512(p);
  const __m512i nibble = _mm512_set1_epi8(0x0f);
  return _mm512_and_si512(
      _mm512_shuffle_epi8(low, _mm512_and_si512(chunk, nibble)),
      _mm512_shuffle_epi8(high, _mm512_and_si512(_mm512_srli_epi16(chunk, 4), nibble)));
}

// Sixty-four bytes at a time, one word of each map a step, where the machine has AVX-512: the
// same table looks, and a compare into a mask register gives each word of bits at once.
COMMON_AVX512 bool map_words_avx512(const char* bytes, std::size_t words,
                                    const Anchors& anchors, std::uint64_t* breaks,
                                    std::uint64_t* marked) {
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

bool machine_has_avx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

}  // namespace

bool map_words(const char* bytes, std::size_t words, const Anchors& anchors,
               std::uint64_t* breaks, std::uint64_t* marked) {
#if defined(COMMON_BYTE_MAP_AVX2)
  if (machine_has_avx512()) return map_words_avx512(bytes, words, anchors, breaks, marked);
  if (machine_has_avx2()) return map_words_avx2(bytes, words, anchors, breaks, marked);
#endif
  return map_words_portable(bytes, words, anchors, breaks, marked);
}

std::vector<MapWords> map_words_ways() {
  std::vector<MapWords> ways = {map_words_portable};
#if defined(COMMON_BYTE_MAP_AVX2)
  if (machine_has_avx2()) ways.push_back(map_words_avx2);
  if (machine_has_avx512()) ways.push_back(map_words_avx512);
#endif
  return ways;
}

// Sixteen bytes at a time, in the compiler's vectors.
bool map_words_portable(const char* bytes, std::size_t words, const Anchors& anchors,
                        std::uint64_t* breaks, std::uint64_t* marked) {
  namespace scan = byte_scan;
  std::array<scan::Bytes16, 6> values;
  std::array<scan::Bytes16, 6> nexts;
  std::array<scan::Bytes16, 6> any_next;
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    values[i] = scan::all_bytes(anchors[i].value);
    nexts[i] = scan::all_bytes(anchors[i].next);
    any_next[i] = scan::all_bytes(anchors[i].with_next ? 0 : 0xff);
  }
  scan::Bytes16 ctrl_z{};
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t break_bits = 0;
    std::uint64_t marked_bits = 0;
    for (std::size_t v = 0; v < 4; ++v) {
      const char* const p = bytes + 64 * w + 16 * v;
      const scan::Bytes16 chunk = scan::load_vector(p);
      ctrl_z |= scan::marks_of(chunk == scan::all_bytes('\x1a'));
      break_bits |= std::uint64_t{scan::bits_of(scan::marks_of(chunk == scan::all_bytes('\n')) |
                                                scan::marks_of(chunk == scan::all_bytes('\r')))}
                    << (16 * v);
      if (marked != nullptr) {
        const scan::Bytes16 after = scan::load_vector(p + 1);
        scan::Bytes16 marks{};
        for (std::size_t i = 0; i < anchors.size(); ++i) {
          marks |= scan::marks_of(chunk == values[i]) &
                   (scan::marks_of(after == nexts[i]) | any_next[i]);
        }
        marked_bits |= std::uint64_t{scan::bits_of(marks)} << (16 * v);
      }
    }
    breaks[w] = break_bits;
    if (marked != nullptr) marked[w] = marked_bits;
  }
  return scan::bits_of(ctrl_z) != 0;
}

}  // namespace common::byte_map
