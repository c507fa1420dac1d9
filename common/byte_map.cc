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

COMMON_AVX2 inline std::uint64_t bits_of(__m256i marks) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(marks))};
}

// Each byte value that matters has a bit: the six marked values bits 0 to 5, Ctrl-Z bit 6, and
// newline and carriage return together bit 7. A byte has a value's bit when its low nibble and
// its high nibble both are those of the value: two table looks for 32 bytes at once.
constexpr unsigned char ctrl_z_bit = 0x40;
constexpr unsigned char break_bit = 0x80;

struct NibbleTables {
  alignas(16) unsigned char low[16] = {};
  alignas(16) unsigned char high[16] = {};
  void add(unsigned char value, unsigned char bit) {
    low[value & 0x0f] |= bit;
    high[value >> 4] |= bit;
  }
};

// The bits of the values that each of 32 bytes is.
COMMON_AVX2 inline __m256i classes_of(__m256i chunk, __m256i low, __m256i high) {
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  return _mm256_and_si256(
      _mm256_shuffle_epi8(low, _mm256_and_si256(chunk, nibble)),
      _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(chunk, 4), nibble)));
}

// Thirty-two bytes at a time, on a machine that has the instructions for it.
COMMON_AVX2 bool map_words_avx2(const char* bytes, std::size_t words,
                                const std::array<unsigned char, 6>& values, std::uint64_t* breaks,
                                std::uint64_t* marked) {
  NibbleTables tables;
  for (std::size_t i = 0; i < values.size(); ++i) {
    tables.add(values[i], static_cast<unsigned char>(1u << i));
  }
  tables.add('\x1a', ctrl_z_bit);
  tables.add('\n', break_bit);
  tables.add('\r', break_bit);
  const __m256i low_table =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.low)));
  const __m256i high_table =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.high)));
  const __m256i marked_bits = _mm256_set1_epi8(0x3f);
  const __m256i zero = _mm256_setzero_si256();
  __m256i seen = zero;
  for (std::size_t w = 0; w < words; ++w) {
    const char* const p = bytes + 64 * w;
    const __m256i low =
        classes_of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), low_table, high_table);
    const __m256i high = classes_of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)),
                                    low_table, high_table);
    // The break bit is the top one of its byte, which is the bit movemask takes.
    breaks[w] = bits_of(low) | bits_of(high) << 32;
    if (marked != nullptr) {
      marked[w] = ~(bits_of(_mm256_cmpeq_epi8(_mm256_and_si256(low, marked_bits), zero)) |
                    bits_of(_mm256_cmpeq_epi8(_mm256_and_si256(high, marked_bits), zero)) << 32);
    }
    seen = _mm256_or_si256(seen, _mm256_or_si256(low, high));
  }
  return _mm256_testz_si256(seen, _mm256_set1_epi8(ctrl_z_bit)) == 0;
}

bool machine_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#define COMMON_AVX512 __attribute__((target("avx512f,avx512bw")))

// Sixty-four bytes at a time, one word of each map a step, where the machine has AVX-512: the
// same two table looks, and a compare into a mask register gives each word of bits at once.
COMMON_AVX512 bool map_words_avx512(const char* bytes, std::size_t words,
                                    const std::array<unsigned char, 6>& values,
                                    std::uint64_t* breaks, std::uint64_t* marked) {
  NibbleTables tables;
  for (std::size_t i = 0; i < values.size(); ++i) {
    tables.add(values[i], static_cast<unsigned char>(1u << i));
  }
  tables.add('\x1a', ctrl_z_bit);
  tables.add('\n', break_bit);
  tables.add('\r', break_bit);
  // The table looks take 16 bytes of table for each 16 bytes of text.
  alignas(64) unsigned char low[64];
  alignas(64) unsigned char high[64];
  for (std::size_t i = 0; i < 64; ++i) {
    low[i] = tables.low[i % 16];
    high[i] = tables.high[i % 16];
  }
  const __m512i low_table = _mm512_load_si512(low);
  const __m512i high_table = _mm512_load_si512(high);
  const __m512i nibble = _mm512_set1_epi8(0x0f);
  const __m512i marked_bits = _mm512_set1_epi8(0x3f);
  __m512i seen = _mm512_setzero_si512();
  for (std::size_t w = 0; w < words; ++w) {
    const __m512i chunk = _mm512_loadu_si512(bytes + 64 * w);
    const __m512i classes = _mm512_and_si512(
        _mm512_shuffle_epi8(low_table, _mm512_and_si512(chunk, nibble)),
        _mm512_shuffle_epi8(high_table, _mm512_and_si512(_mm512_srli_epi16(chunk, 4), nibble)));
    // The break bit is the top one of its byte.
    breaks[w] = _mm512_movepi8_mask(classes);
    if (marked != nullptr) marked[w] = _mm512_test_epi8_mask(classes, marked_bits);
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

bool map_words(const char* bytes, std::size_t words, const std::array<unsigned char, 6>& values,
               std::uint64_t* breaks, std::uint64_t* marked) {
#if defined(COMMON_BYTE_MAP_AVX2)
  if (machine_has_avx512()) return map_words_avx512(bytes, words, values, breaks, marked);
  if (machine_has_avx2()) return map_words_avx2(bytes, words, values, breaks, marked);
#endif
  return map_words_portable(bytes, words, values, breaks, marked);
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
bool map_words_portable(const char* bytes, std::size_t words,
                        const std::array<unsigned char, 6>& values, std::uint64_t* breaks,
                        std::uint64_t* marked) {
  namespace scan = byte_scan;
  std::array<scan::Bytes16, 6> wanted;
  for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = scan::all_bytes(values[i]);
  scan::Bytes16 ctrl_z{};
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t break_bits = 0;
    std::uint64_t marked_bits = 0;
    for (std::size_t v = 0; v < 4; ++v) {
      const scan::Bytes16 chunk = scan::load_vector(bytes + 64 * w + 16 * v);
      ctrl_z |= scan::marks_of(chunk == scan::all_bytes('\x1a'));
      break_bits |= std::uint64_t{scan::bits_of(scan::marks_of(chunk == scan::all_bytes('\n')) |
                                                scan::marks_of(chunk == scan::all_bytes('\r')))}
                    << (16 * v);
      if (marked != nullptr) {
        scan::Bytes16 marks{};
        for (const scan::Bytes16& value : wanted) marks |= scan::marks_of(chunk == value);
        marked_bits |= std::uint64_t{scan::bits_of(marks)} << (16 * v);
      }
    }
    breaks[w] = break_bits;
    if (marked != nullptr) marked[w] = marked_bits;
  }
  return scan::bits_of(ctrl_z) != 0;
}

}  // namespace common::byte_map
