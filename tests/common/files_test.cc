#include "common/files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

int pauses = 0;
void count_pause(unsigned milliseconds) {
  EXPECT_EQ(milliseconds, common::in_use_pause_ms);
  ++pauses;
}

// An open that finds the file in use by another program `busy_tries` times, then opens it.
struct BusyOpen {
  int busy_tries;
  int tries = 0;
  std::unique_ptr<int> operator()(common::OpenFailure& failure) {
    if (tries++ < busy_tries) {
      failure.in_use = true;
      return nullptr;
    }
    return std::make_unique<int>(1);
  }
};

TEST(OpenWhileInUse, FileThatAnotherProgramLetsGoIsOpened) {
  pauses = 0;
  BusyOpen open{3};
  common::OpenFailure failure;
  EXPECT_TRUE(common::open_while_in_use(std::ref(open), failure, count_pause));
  EXPECT_EQ(open.tries, 4);
  EXPECT_EQ(pauses, 3);
  EXPECT_FALSE(failure.in_use);
}

// Twenty more tries, a tenth of a second apart, then the run says why it gave up.
TEST(OpenWhileInUse, GivesUpAfterTwoSecondsAndSaysTheFileIsInUse) {
  pauses = 0;
  BusyOpen open{1000};
  common::OpenFailure failure;
  EXPECT_FALSE(common::open_while_in_use(std::ref(open), failure, count_pause));
  EXPECT_EQ(open.tries, 21);
  EXPECT_EQ(pauses, 20);
  EXPECT_TRUE(failure.in_use);
  EXPECT_EQ(common::reason_of(failure), "The file is in use by another program.");
}

TEST(OpenWhileInUse, OtherFailuresAreNotTriedAgain) {
  pauses = 0;
  int tries = 0;
  common::OpenFailure failure;
  const auto missing = [&](common::OpenFailure& f) {
    ++tries;
    f.why = "No such file or directory";
    return false;
  };
  EXPECT_FALSE(common::open_while_in_use(missing, failure, count_pause));
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(pauses, 0);
  EXPECT_EQ(common::reason_of(failure), "No such file or directory");
}

}  // namespace
