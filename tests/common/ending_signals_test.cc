#include "common/ending_signals.h"

#include <gtest/gtest.h>

namespace {

// Outside a write a signal ends the program at once, and no write begins after it.
TEST(EndingSignals, OutsideAWriteTheProgramEndsAtOnce) {
  common::EndingSignals signals;
  ASSERT_TRUE(signals.begin_write());
  EXPECT_EQ(signals.end_write(), 0);
  EXPECT_TRUE(signals.end_now(2));
  EXPECT_FALSE(signals.begin_write());
}

// Inside a write the first signal waits for the end of the write, which then ends the program
// by it; a later one is not kept in its place.
TEST(EndingSignals, InsideAWriteTheFirstSignalWaitsForItsEnd) {
  common::EndingSignals signals;
  ASSERT_TRUE(signals.begin_write());
  EXPECT_FALSE(signals.end_now(15));
  EXPECT_FALSE(signals.end_now(2));
  EXPECT_EQ(signals.end_write(), 15);
  EXPECT_FALSE(signals.begin_write());
  EXPECT_TRUE(signals.end_now(2)) << "once ending, a signal ends it at once";
}

}  // namespace
