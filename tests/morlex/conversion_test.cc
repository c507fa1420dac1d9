#include "morlex/conversion.h"

#include <gtest/gtest.h>

#include "morlex/texts.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

using test::convert;

TEST(ScanLoop, PassesOverLinesThatStartNoSection) {
  const auto result = convert("welcome\r\n\r\nmain menu\r\n" + std::string(200, 'x') + "\x1a" "Message\n");
  EXPECT_EQ(result.pcvan_log, "");
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.count, 0);
}

TEST(ScanLoop, EmptyCaptureLogConvertsNothing) {
  const auto result = convert("");
  EXPECT_EQ(result.pcvan_log, "");
  EXPECT_EQ(result.count, 0);
}

}  // namespace
