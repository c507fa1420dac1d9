// The bit maps made with the compiler's generic vectors, which every machine builds: what
// map_words does where the machine has no instructions of its own for it, and what the tests
// compare those with.
#include "common/byte_map.h"

#include "common/byte_scan.h"

namespace common::byte_map {

// Sixteen bytes at a time: each compared with every value looked for (pcmpeqb on x86-64), the
// results turned into bits (movemask).
bool map_words_portable(const char* bytes, std::size_t words, const Anchors& anchors,
                        std::uint64_t* breaks, std::uint64_t* marked) {
  namespace scan = byte_scan;
  std::array<scan::Bytes16, max_anchors> values;
  std::array<scan::Bytes16, max_anchors> nexts;
  std::array<scan::Bytes16, max_anchors> any_next;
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
      ctrl_z |= chunk == scan::all_bytes('\x1a');
      break_bits |= std::uint64_t{scan::bits_of((chunk == scan::all_bytes('\n')) |
                                                (chunk == scan::all_bytes('\r')))}
                    << (16 * v);
      if (marked != nullptr) {
        const scan::Bytes16 after = scan::load_vector(p + 1);
        scan::Bytes16 marks{};
        for (std::size_t i = 0; i < anchors.size(); ++i) {
          marks |= (chunk == values[i]) & ((after == nexts[i]) | any_next[i]);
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
