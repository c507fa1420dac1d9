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

COMMON_AVX2 inline __m256i either(__m256i chunk, __m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_cmpeq_epi8(chunk, a), _mm256_cmpeq_epi8(chunk, b));
}

// Thirty-two bytes at a time, on a machine that has the instructions for it.
COMMON_AVX2 void map_words_avx2(const char* bytes, std::size_t words,
                                const std::array<unsigned char, 6>& values, std::uint64_t* breaks,
                                std::uint64_t* marked) {
  const __m256i newline = _mm256_set1_epi8('\n');
  const __m256i carriage_return = _mm256_set1_epi8('\r');
  const __m256i a = _mm256_set1_epi8(static_cast<char>(values[0]));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(values[1]));
  const __m256i c = _mm256_set1_epi8(static_cast<char>(values[2]));
  const __m256i d = _mm256_set1_epi8(static_cast<char>(values[3]));
  const __m256i e = _mm256_set1_epi8(static_cast<char>(values[4]));
  const __m256i f = _mm256_set1_epi8(static_cast<char>(values[5]));
  for (std::size_t w = 0; w < words; ++w) {
    const char* const p = bytes + 64 * w;
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    breaks[w] = bits_of(either(low, newline, carriage_return)) |
                bits_of(either(high, newline, carriage_return)) << 32;
    if (marked != nullptr) {
      marked[w] = bits_of(_mm256_or_si256(_mm256_or_si256(either(low, a, b), either(low, c, d)),
                                          either(low, e, f))) |
                  bits_of(_mm256_or_si256(_mm256_or_si256(either(high, a, b), either(high, c, d)),
                                          either(high, e, f)))
                      << 32;
    }
  }
}

bool machine_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

void map_words(const char* bytes, std::size_t words, const std::array<unsigned char, 6>& values,
               std::uint64_t* breaks, std::uint64_t* marked) {
#if defined(COMMON_BYTE_MAP_AVX2)
  if (machine_has_avx2()) {
    map_words_avx2(bytes, words, values, breaks, marked);
    return;
  }
#endif
  map_words_portable(bytes, words, values, breaks, marked);
}

// Sixteen bytes at a time, in the compiler's vectors.
void map_words_portable(const char* bytes, std::size_t words,
                        const std::array<unsigned char, 6>& values, std::uint64_t* breaks,
                        std::uint64_t* marked) {
  namespace scan = byte_scan;
  std::array<scan::Bytes16, 6> wanted;
  for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = scan::all_bytes(values[i]);
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t break_bits = 0;
    std::uint64_t marked_bits = 0;
    for (std::size_t v = 0; v < 4; ++v) {
      const scan::Bytes16 chunk = scan::load_vector(bytes + 64 * w + 16 * v);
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
}

}  // namespace common::byte_map
