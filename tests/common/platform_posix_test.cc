#include "common/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/test_util.h"

namespace {

TEST(Platform, InputFileReadsBytesAndKnowsItsSize) {
  test::TempDir dir;
  test::write_file(dir.file("in"), "hello\r\n");
  auto in = common::open_input(dir.file("in"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->size(), 7u);
  char buffer[16];
  EXPECT_EQ(in->read(buffer, sizeof buffer), 7u);
  EXPECT_EQ(in->read(buffer, sizeof buffer), 0u);
  in->seek(5);
  EXPECT_EQ(in->read(buffer, sizeof buffer), 2u);
}

TEST(Platform, DirectoriesAndMissingFilesCannotBeOpenedForReading) {
  test::TempDir dir;
  EXPECT_FALSE(common::open_input(dir.path()));
  EXPECT_FALSE(common::open_input(dir.file("missing")));
}

TEST(Platform, AppendFileAddsToTheEndAndTakesBack) {
  test::TempDir dir;
  test::write_file(dir.file("out"), "old\n");
  auto out = common::open_append(dir.file("out"));
  ASSERT_TRUE(out);
  out->write("new part");
  out->take_back(4);
  EXPECT_TRUE(out->free_bytes().has_value());
  EXPECT_TRUE(out->close());
  EXPECT_EQ(test::read_file(dir.file("out")), "old\nnew ");
  EXPECT_FALSE(common::open_append(dir.file("missing/out")));
}

TEST(Platform, SameFileSeesLinksToOneFile) {
  test::TempDir dir;
  test::write_file(dir.file("log"), "x");
  ASSERT_EQ(::link(dir.file("log").c_str(), dir.file("alias").c_str()), 0);
  auto in = common::open_input(dir.file("log"));
  auto same = common::open_append(dir.file("alias"));
  auto other = common::open_append(dir.file("other"));
  ASSERT_TRUE(in && same && other);
  EXPECT_TRUE(common::same_file(*in, *same));
  EXPECT_FALSE(common::same_file(*in, *other));
}

TEST(Platform, WriteToAFullDeviceFails) {
  auto out = common::open_append("/dev/full");
  if (!out) GTEST_SKIP() << "/dev/full is not available here";
  try {
    out->write("x");
    FAIL() << "a write to /dev/full succeeded";
  } catch (const common::WriteError& e) {
    EXPECT_EQ(e.written, 0u);
  }
}

}  // namespace
