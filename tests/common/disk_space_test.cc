#include "common/disk_space.h"

#include <gtest/gtest.h>

namespace {

TEST(LacksDiskSpace, ComparesInSixtyFourBitsAndPassesWhenUnknown) {
  constexpr std::uint64_t gib = 1ull << 30;
  struct Case {
    const char* name;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> free;
    int expected;
  };
  const Case cases[] = {
      {"plenty of room", 1000, 1ull << 40, 0},
      {"exactly as large as the free space passes", 4096, 4096, 0},
      {"one byte short", 4097, 4096, 1},
      {"more than 2 GiB free does not wrap", 10, 3 * gib, 0},
      {"more than 4 GiB free does not wrap", 5 * gib - 1, 5 * gib, 0},
      {"an input over 4 GiB", 5 * gib, 4 * gib, 1},
      {"size unknown", std::nullopt, 0, 0},
      {"free space unknown", 1000, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::lacks_disk_space(c.size, c.free), c.expected);
  }
}

}  // namespace
