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

// A file that another program lets go is opened; one it keeps is tried twenty more times, a
// tenth of a second apart, and the run then says why it gave up.
TEST(OpenWhileInUse, TriesAgainForTwoSecondsThenSaysTheFileIsInUse) {
  struct Row {
    int busy_tries;
    bool opened;
    int tries;
  };
  for (const Row row :
       {Row{3, true, 4}, Row{20, true, 21}, Row{21, false, 21}, Row{1000, false, 21}}) {
    SCOPED_TRACE(row.busy_tries);
    pauses = 0;
    BusyOpen open{row.busy_tries};
    common::OpenFailure failure;
    EXPECT_EQ(common::open_while_in_use(std::ref(open), failure, count_pause) != nullptr,
              row.opened);
    EXPECT_EQ(open.tries, row.tries);
    EXPECT_EQ(pauses, row.tries - 1);
    EXPECT_EQ(failure.in_use, !row.opened);
    if (!row.opened) {
      EXPECT_EQ(common::reason_of(failure), "The file is in use by another program.");
    }
  }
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
