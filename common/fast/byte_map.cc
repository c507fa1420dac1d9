// The bit maps made with the compiler's generic vectors, which every machine builds: what
// map_words does where the machine has no instructions of its own for it, and what the tests
// compare those with.
#include "common/fast/byte_map.h"

#include <algorithm>
#include <cstring>

#include "common/fast/byte_scan.h"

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

// The bits of the bytes past the end of what was read are cleared, and so are the zero_words
// after it, as far as a look from a byte held can reach. The bytes after the end that share the
// last word are zeros (cleared here first), but a Ctrl-Z noted stays only a reason to look,
// which the reader settles with memchr.
void BlockMaps::map(char* block, std::size_t size) const {
  std::memset(block + size, 0, std::min(capacity_ + spare_bytes - size, spare_bytes));
  const std::size_t filled = (size + 63) / 64;
  std::uint64_t* const break_map = breaks(block);
  std::uint64_t* const marked_map = marked(block);
  const bool ctrl_z = map_words(block, filled, anchors_, break_map, marked_map);
  if (size % 64 != 0) {
    const std::uint64_t held = (std::uint64_t{1} << (size % 64)) - 1;
    break_map[filled - 1] &= held;
    if (marked_map != nullptr) marked_map[filled - 1] &= held;
  }
  for (std::size_t w = filled; w < filled + zero_words && w < words(); ++w) {
    break_map[w] = 0;
    if (marked_map != nullptr) marked_map[w] = 0;
  }
  block[ctrl_z_at()] = ctrl_z ? 1 : 0;
}

void BlockMaps::clear(char* block) const {
  std::memset(block + breaks_at(), 0, room() - breaks_at());
}

// Sixteen bytes a step and four steps an answer; the bytes after the last whole sixteen in the
// last sixteen, or one by one in a text shorter than that.
bool holds_control_byte(const char* bytes, std::size_t size) {
  using byte_scan::all_bytes;
  using byte_scan::Bytes16;
  using byte_scan::load_vector;
  using byte_scan::vector_bytes;
  const auto control = [](Bytes16 v) {
    const Bytes16 text_controls =
        (v == all_bytes('\t')) | (v == all_bytes('\n')) | (v == all_bytes('\r'));
    return Bytes16{(v < all_bytes(0x20)).v & ~text_controls.v} | (v == all_bytes(0x7f));
  };
  const char* p = bytes;
  std::size_t left = size;
  for (; left >= 4 * vector_bytes; p += 4 * vector_bytes, left -= 4 * vector_bytes) {
    const Bytes16 found = control(load_vector(p)) | control(load_vector(p + vector_bytes)) |
                          control(load_vector(p + 2 * vector_bytes)) |
                          control(load_vector(p + 3 * vector_bytes));
    if (byte_scan::bits_of(found) != 0) return true;
  }
  for (; left >= vector_bytes; p += vector_bytes, left -= vector_bytes) {
    if (byte_scan::bits_of(control(load_vector(p))) != 0) return true;
  }
  // The last sixteen bytes again where there are that many, which takes in the rest at once.
  if (left != 0 && size >= vector_bytes) {
    return byte_scan::bits_of(control(load_vector(bytes + size - vector_bytes))) != 0;
  }
  for (; left != 0; ++p, --left) {
    if (is_control_byte(static_cast<unsigned char>(*p))) return true;
  }
  return false;
}

}  // namespace common::byte_map
