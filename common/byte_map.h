// Bit maps of a buffer of text, one bit for each byte: where its newlines and carriage returns
// stand, and where a few other byte values do. The reader finds its lines by walking them. The
// same pass tells whether the buffer holds a Ctrl-Z, which ends a DOS text file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace common::byte_map {

// Sets breaks[w] and, when `marked` is given, marked[w] for each 64 bytes w of the first
// 64 * words bytes at `bytes`: bit i of a word for byte 64 * w + i. A newline or carriage
// return sets its bit in breaks, one of the six `values` its bit in marked. Answers whether any
// of the bytes is a Ctrl-Z.
bool map_words(const char* bytes, std::size_t words, const std::array<unsigned char, 6>& values,
               std::uint64_t* breaks, std::uint64_t* marked);

// The same without instructions of a particular machine: what map_words does where the
// machine lacks them, and what tests compare it with.
bool map_words_portable(const char* bytes, std::size_t words,
                        const std::array<unsigned char, 6>& values, std::uint64_t* breaks,
                        std::uint64_t* marked);

// Every way of making the maps that this machine can run, the portable one first, so that a
// test can compare them all.
using MapWords = bool (*)(const char*, std::size_t, const std::array<unsigned char, 6>&,
                          std::uint64_t*, std::uint64_t*);
std::vector<MapWords> map_words_ways();

}  // namespace common::byte_map
