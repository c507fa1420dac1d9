// Bit maps of a buffer of text, one bit for each byte, in 64-bit words (bit i of word w for byte
// 64 * w + i): where its newlines and carriage returns stand, and where a few bytes of other
// values do, each one alone or followed by a given byte. The reader finds its lines and key
// texts by walking them. The same pass tells whether the buffer holds a Ctrl-Z, which ends a
// DOS text file. byte_map.cc makes them on every machine; map_words_x86_64.cc, or
// map_words_generic.cc elsewhere, chooses the way this machine makes them fastest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace common::byte_map {

// A byte that the marked map looks for: its value and, when `with_next` is set, the value of
// the byte that must follow it. A pair of bytes is found far more seldom than either of them
// in other text.
struct Anchor {
  unsigned char value = 0;
  bool with_next = false;
  unsigned char next = 0;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};
// Six: the ways of x86-64 give each byte a class byte of eight bits, one for each anchor, one
// for Ctrl-Z and one for newline and carriage return.
inline constexpr std::size_t max_anchors = 6;
using Anchors = std::array<Anchor, max_anchors>;

// Sets breaks[w] and, when `marked` is given, marked[w] for each 64 bytes w of the first
// 64 * words bytes at `bytes`, reading the byte after them too. A newline or carriage return
// sets its bit in breaks, a byte where one of the `anchors` stands its bit in marked. Answers
// whether any of the bytes is a Ctrl-Z.
bool map_words(const char* bytes, std::size_t words, const Anchors& anchors, std::uint64_t* breaks,
               std::uint64_t* marked);

// The same without instructions of a particular machine: what map_words does where the
// machine lacks them, and what tests compare it with.
bool map_words_portable(const char* bytes, std::size_t words, const Anchors& anchors,
                        std::uint64_t* breaks, std::uint64_t* marked);

// A block of text as a TextReader holds it, with the maps of its bytes in the same memory, so
// that whoever reads the block (the reader, or a thread that reads ahead of it) can make them
// and hand the block over whole. In order: room for `capacity` bytes (a multiple of 64), then
// spare_bytes that are never read into and are cleared after what a read gave (a look may reach
// past the last byte held and must see zeros), then the map of breaks and, with `marked`, the
// map of the anchors, each a word for every 64 bytes of a full block and zero_words words of
// zeros after the last word of what is held, and last a word whose lowest byte tells whether the
// bytes may hold a Ctrl-Z.
class BlockMaps {
 public:
  static constexpr std::size_t spare_bytes = 64;
  static constexpr std::size_t zero_words = 4;

  BlockMaps(std::size_t capacity, const Anchors& anchors, bool marked)
      : capacity_(capacity), anchors_(anchors), marked_(marked) {}

  // The bytes of a block, maps and all.
  std::size_t room() const { return ctrl_z_at() + sizeof(std::uint64_t); }
  std::uint64_t* breaks(char* block) const {
    return reinterpret_cast<std::uint64_t*>(block + breaks_at());
  }
  // Null without a marked map.
  std::uint64_t* marked(char* block) const {
    return marked_ ? reinterpret_cast<std::uint64_t*>(block + breaks_at() + map_bytes()) : nullptr;
  }
  // Makes the maps of the first `size` bytes of `block` (at most capacity()), clears the spare
  // bytes after them, and notes whether they may hold a Ctrl-Z. The bits of bytes past `size`
  // are cleared, and so are the zero_words words after the last one it fills.
  void map(char* block, std::size_t size) const;
  // The maps of an empty block: every word zero.
  void clear(char* block) const;
  // What the last map() of the block noted: whether its bytes may hold a Ctrl-Z.
  bool may_hold_ctrl_z(const char* block) const { return block[ctrl_z_at()] != 0; }

  friend bool operator==(const BlockMaps&, const BlockMaps&) = default;

 private:
  std::size_t words() const { return capacity_ / 64 + zero_words; }
  std::size_t map_bytes() const { return words() * sizeof(std::uint64_t); }
  // The maps start at a multiple of 64 bytes after the spare bytes.
  std::size_t breaks_at() const { return (capacity_ + spare_bytes + 63) / 64 * 64; }
  std::size_t ctrl_z_at() const { return breaks_at() + map_bytes() * (marked_ ? 2 : 1); }

  std::size_t capacity_;
  Anchors anchors_;
  bool marked_;
};

// Every way of making the maps that this machine can run, the portable one first, so that a
// test can compare them all.
using MapWords = bool (*)(const char*, std::size_t, const Anchors&, std::uint64_t*, std::uint64_t*);
std::vector<MapWords> map_words_ways();

// Whether `b` is a control character that no text holds: a byte below 0x20 other than TAB,
// newline and carriage return, or 0x7F.
constexpr bool is_control_byte(unsigned char b) {
  return (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f;
}

// Whether any of the `size` bytes at `bytes` is such a control character (is_control_byte). quentar
// looks at every byte of a reply file with it, sixteen bytes at a time in the compiler's generic
// vectors.
bool holds_control_byte(const char* bytes, std::size_t size);

}  // namespace common::byte_map
