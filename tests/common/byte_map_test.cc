#include "common/byte_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The maps of random text, both ways they can be made, bit for bit against a look at each byte.
TEST(ByteMap, EveryBitStandsForItsByte) {
  const std::array<unsigned char, 6> values{'/', '[', 0xc7, 0xed, '=', '/'};
  std::mt19937 random(64);
  const std::string common_bytes = std::string("\r\n/[=\xc7\xed\x1a\0 a", 11);
  std::string text(64 * 40, ' ');
  for (char& c : text) {
    c = random() % 3 == 0 ? common_bytes[random() % common_bytes.size()]
                          : static_cast<char>(random());
  }
  std::vector<std::uint64_t> want_breaks(40);
  std::vector<std::uint64_t> want_marked(40);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (b == '\n' || b == '\r') want_breaks[i / 64] |= bit;
    if (b == '/' || b == '[' || b == 0xc7 || b == 0xed || b == '=') want_marked[i / 64] |= bit;
  }
  for (const auto map : {common::byte_map::map_words, common::byte_map::map_words_portable}) {
    std::vector<std::uint64_t> breaks(40);
    std::vector<std::uint64_t> marked(40);
    map(text.data(), 40, values, breaks.data(), marked.data());
    EXPECT_EQ(breaks, want_breaks);
    EXPECT_EQ(marked, want_marked);
    // Without a marked map only the breaks are made.
    std::vector<std::uint64_t> breaks_alone(40);
    map(text.data(), 40, values, breaks_alone.data(), nullptr);
    EXPECT_EQ(breaks_alone, want_breaks);
  }
}

}  // namespace
