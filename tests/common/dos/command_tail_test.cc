#include "common/dos/command_tail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The arguments of a command tail whose first `length` bytes DOS gave.
std::vector<std::string> split(std::string tail, std::size_t length, std::size_t room = 64) {
  tail.resize(std::max(tail.size(), length) + 1);
  std::vector<char*> args(room);
  const std::size_t n = dos::split_command_tail(tail.data(), length, args.data(), room);
  return std::vector<std::string>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(CommandTail, ArgumentsAreTheRunsBetweenBlanksAndTabs) {
  using Args = std::vector<std::string>;
  const struct {
    std::string tail;
    Args args;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {" CAPTURE.LOG PCVAN.LOG", {"CAPTURE.LOG", "PCVAN.LOG"}},
      {" /c  IN\tOUT\t", {"/c", "IN", "OUT"}},
      {"\t-C A:\\IN.LOG B:OUT", {"-C", "A:\\IN.LOG", "B:OUT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(split(c.tail, c.tail.size()), c.args);
  }
}

// DOS ends the tail with a carriage return, which the length does not always leave out; what
// follows it, and what lies beyond the length, is not part of it.
TEST(CommandTail, EndsAtTheCarriageReturnOrTheLength) {
  EXPECT_EQ(split(" IN OUT\r OLD", 12), (std::vector<std::string>{"IN", "OUT"}));
  EXPECT_EQ(split(" IN OUT", 4), (std::vector<std::string>{"IN"}));
}

TEST(CommandTail, NoMoreArgumentsThanRoom) {
  EXPECT_EQ(split(" a b c", 6, 2), (std::vector<std::string>{"a", "b"}));
}

TEST(DosDrive, LetterAndColonAtTheStartAfterBlanks) {
  const struct {
    std::string_view path;
    int drive;
  } cases[] = {
      {"A:PCVAN.LOG", 1},
      {"c:\\LOG\\PCVAN.LOG", 3},
      {"  b:X", 2},
      {"Z:", 26},
      {"PCVAN.LOG", 0},
      {"\\PCVAN.LOG", 0},
      {"1:X", 0},
      {":X", 0},
      {"", 0},
      {"a", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos::drive_of(c.path), c.drive);
  }
}

// The directory a file goes in, searched for all its entries. "表" is 0x95 0x5C in code page
// 932: its second byte is the byte of "\" and separates nothing.
TEST(DosDirectory, SearchOfThePathUpToItsLastSeparatorOrDrive) {
  const struct {
    std::string_view path;
    std::string search;
  } cases[] = {
      {"OUT.LOG", "*.*"},
      {"SUB\\OUT.LOG", "SUB\\*.*"},
      {"SUB/OUT.LOG", "SUB/*.*"},
      {"A\\B/C\\OUT.LOG", "A\\B/C\\*.*"},
      {"C:OUT.LOG", "C:*.*"},
      {"C:\\OUT.LOG", "C:\\*.*"},
      {"c:/SUB/OUT.LOG", "c:/SUB/*.*"},
      {"\\OUT.LOG", "\\*.*"},
      {"..\\OUT.LOG", "..\\*.*"},
      {"SUB\\", "SUB\\*.*"},
      {"\x95\x5c"
       "OUT.LOG",
       "*.*"},
      {"\x95\x5c\\OUT.LOG", "\x95\x5c\\*.*"},
      {"SUB\\\x95\x5c", "SUB\\*.*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dos::directory_search(c.path), c.search);
  }
}

}  // namespace
