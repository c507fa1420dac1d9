// The bit maps on every machine but x86-64, chosen by the build: the portable way, which the
// compiler lowers to the machine's own vector instructions where it has them.
#include "common/fast/byte_map.h"

namespace common::byte_map {

bool map_words(const char* bytes, std::size_t words, const Anchors& anchors, std::uint64_t* breaks,
               std::uint64_t* marked) {
  return map_words_portable(bytes, words, anchors, breaks, marked);
}

std::vector<MapWords> map_words_ways() { return {map_words_portable}; }

}  // namespace common::byte_map
