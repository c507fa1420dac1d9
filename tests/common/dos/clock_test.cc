#include "common/dos/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::uint64_t second = 1000;
constexpr std::uint64_t day = 24 * 60 * 60 * second;

// From the start of 1 January 1980: a whole day is 86,400,000 ms, and 1980 was a leap year, so
// 1 March 1980 is 31 + 29 = 60 days on and 1 January 1981 366 days.
TEST(DosClock, MillisecondsFromTheStartOf1980) {
  const struct {
    dos::Date date;
    dos::TimeOfDay time;
    std::uint64_t ms;
  } cases[] = {
      {{1980, 1, 1}, {0, 0, 0, 0}, 0},
      {{1980, 1, 1}, {0, 0, 1, 50}, 1500},
      {{1980, 1, 1}, {23, 59, 59, 99}, day - 10},
      {{1980, 1, 2}, {0, 0, 0, 0}, day},
      {{1980, 3, 1}, {0, 0, 0, 0}, 60 * day},
      {{1981, 1, 1}, {0, 0, 0, 0}, 366 * day},
      {{1981, 3, 1}, {1, 2, 3, 4}, (366 + 59) * day + (3600 + 120 + 3) * second + 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                 std::to_string(c.date.day));
    EXPECT_EQ(dos::milliseconds_since_1980(c.date, c.time), c.ms);
  }
}

// The last hundredth of a day and the first of the next are 10 ms apart, also where a month or
// a year ends, in a leap year (2000, divisible by 400) and in a year that is none (2100).
TEST(DosClock, GoesOnAcrossMidnight) {
  const struct {
    dos::Date last_day;
    dos::Date next_day;
  } cases[] = {
      {{1990, 12, 20}, {1990, 12, 21}}, {{1990, 1, 31}, {1990, 2, 1}},
      {{1991, 2, 28}, {1991, 3, 1}},    {{1992, 2, 28}, {1992, 2, 29}},
      {{1992, 2, 29}, {1992, 3, 1}},    {{1999, 12, 31}, {2000, 1, 1}},
      {{2000, 2, 29}, {2000, 3, 1}},    {{2100, 2, 28}, {2100, 3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.last_day.year) + "-" + std::to_string(c.last_day.month) + "-" +
                 std::to_string(c.last_day.day));
    const std::uint64_t before = dos::milliseconds_since_1980(c.last_day, {23, 59, 59, 99});
    const std::uint64_t after = dos::milliseconds_since_1980(c.next_day, {0, 0, 0, 0});
    EXPECT_EQ(after - before, 10u);
  }
}

}  // namespace
