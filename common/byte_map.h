// Bit maps of a buffer of text, one bit for each byte, in 64-bit words (bit i of word w for byte
// 64 * w + i): where its newlines and carriage returns stand, and where a few bytes of other
// values do, each one alone or followed by a given byte. The reader finds its lines and key
// texts by walking them. The same pass tells whether the buffer holds a Ctrl-Z, which ends a
// DOS text file. byte_map.cc makes them on every machine; byte_map_x86_64.cc, or
// byte_map_other.cc elsewhere, chooses the way this machine makes them fastest.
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
};
// Six: the ways of x86-64 give each byte a class byte of eight bits, one for each anchor, one
// for Ctrl-Z and one for newline and carriage return.
inline constexpr std::size_t max_anchors = 6;
using Anchors = std::array<Anchor, max_anchors>;

// Sets breaks[w] and, when `marked` is given, marked[w] for each 64 bytes w of the first
// 64 * words bytes at `bytes`, reading the byte after them too. A newline or carriage return
// sets its bit in breaks, a byte where one of the `anchors` stands its bit in marked. Answers
// whether any of the bytes is a Ctrl-Z.
bool map_words(const char* bytes, std::size_t words, const Anchors& anchors,
               std::uint64_t* breaks, std::uint64_t* marked);

// The same without instructions of a particular machine: what map_words does where the
// machine lacks them, and what tests compare it with.
bool map_words_portable(const char* bytes, std::size_t words, const Anchors& anchors,
                        std::uint64_t* breaks, std::uint64_t* marked);

// Every way of making the maps that this machine can run, the portable one first, so that a
// test can compare them all.
using MapWords = bool (*)(const char*, std::size_t, const Anchors&, std::uint64_t*,
                          std::uint64_t*);
std::vector<MapWords> map_words_ways();

}  // namespace common::byte_map
