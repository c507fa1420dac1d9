#include "common/fast/byte_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Anchors alone and in pairs, one of them twice.
const common::byte_map::Anchors anchors{{{'/', true, ' '},
                                         {'[', false, 0},
                                         {0x93, true, 0xc7},
                                         {0xed, false, 0},
                                         {'=', true, '='},
                                         {'/', true, ' '}}};

// The maps of random text, every way this machine can make them, bit for bit against a look at
// each byte and the one after it, the byte after the last word too.
TEST(ByteMap, EveryBitStandsForItsByte) {
  std::mt19937 random(64);
  const std::string common_bytes = std::string("\r\n/[=\x93\xc7\xed\x1a\0 a", 12);
  std::string text(64 * 40 + 1, ' ');
  for (char& c : text) {
    c = random() % 3 == 0 ? common_bytes[random() % common_bytes.size()]
                          : static_cast<char>(random());
  }
  text[64 * 40 - 1] = '/';
  text[64 * 40] = ' ';
  std::vector<std::uint64_t> want_breaks(40);
  std::vector<std::uint64_t> want_marked(40);
  for (std::size_t i = 0; i < 64 * 40; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (b == '\n' || b == '\r') want_breaks[i / 64] |= bit;
    if ((b == '/' && next == ' ') || b == '[' || (b == 0x93 && next == 0xc7) || b == 0xed ||
        (b == '=' && next == '=')) {
      want_marked[i / 64] |= bit;
    }
  }
  ASSERT_NE(want_marked[39] >> 63, 0u);
  // Every byte value turns up in the text, a Ctrl-Z among them.
  ASSERT_NE(text.find('\x1a'), std::string::npos);
  std::vector<common::byte_map::MapWords> ways = common::byte_map::map_words_ways();
  ways.push_back(common::byte_map::map_words);
  for (const auto map : ways) {
    std::vector<std::uint64_t> breaks(40);
    std::vector<std::uint64_t> marked(40);
    EXPECT_TRUE(map(text.data(), 40, anchors, breaks.data(), marked.data()));
    EXPECT_EQ(breaks, want_breaks);
    EXPECT_EQ(marked, want_marked);
    // Without a marked map only the breaks are made.
    std::vector<std::uint64_t> breaks_alone(40);
    EXPECT_TRUE(map(text.data(), 40, anchors, breaks_alone.data(), nullptr));
    EXPECT_EQ(breaks_alone, want_breaks);
  }
}

// The answer to whether a Ctrl-Z is among the bytes: only the bytes mapped count, and one in
// the last of them, or in the second half of a word, counts as much as one anywhere else.
TEST(ByteMap, TellsWhetherACtrlZIsAmongTheBytes) {
  std::string text(64 * 3 + 64, '\x1b');
  text[64 * 3] = '\x1a';  // past the words that are mapped
  std::vector<std::uint64_t> breaks(3);
  std::vector<std::uint64_t> marked(3);
  std::vector<common::byte_map::MapWords> ways = common::byte_map::map_words_ways();
  ways.push_back(common::byte_map::map_words);
  for (const auto map : ways) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{40}, std::size_t{64 * 3 - 1}}) {
      std::string with = text;
      with[at] = '\x1a';
      EXPECT_TRUE(map(with.data(), 3, anchors, breaks.data(), marked.data())) << at;
      EXPECT_TRUE(map(with.data(), 3, anchors, breaks.data(), nullptr)) << at;
    }
    EXPECT_FALSE(map(text.data(), 3, anchors, breaks.data(), marked.data()));
    EXPECT_FALSE(map(text.data(), 3, anchors, breaks.data(), nullptr));
  }
}

}  // namespace

namespace {

// Each control byte of no text is found wherever it stands: in a step of four vectors, in one of
// sixteen bytes, among the last bytes; and nothing else. The control bytes are those below 0x20
// but TAB, newline and carriage return, and 0x7F.
TEST(ControlBytes, EachOneFoundWherever) {
  const auto holds = common::byte_map::holds_control_byte;
  constexpr std::size_t size = 300;
  constexpr std::size_t places[] = {0, 1, 15, 16, 63, 64, 100, 127, 128, 255, 256, 270, 299};
  for (int b = 0; b < 256; ++b) {
    const bool control = (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7f;
    for (const std::size_t at : places) {
      std::string text(size, 'a');
      text[at] = static_cast<char>(b);
      ASSERT_EQ(holds(text.data(), text.size()), control) << "byte " << b << " at " << at;
      // Only the bytes asked about count.
      ASSERT_FALSE(holds(text.data(), at)) << "byte " << b << " past " << at;
    }
  }
}

}  // namespace
