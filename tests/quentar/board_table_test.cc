#include "quentar/board_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "quentar/messages.h"
#include "tests/fakes.h"

namespace {

using quentar::Board;
using quentar::BoardTable;

BoardTable load(std::string_view settings) {
  common::MemorySource source(settings);
  return quentar::load_board_table(source);
}

// The index found, or empty for "not defined".
std::optional<std::size_t> find(const BoardTable& boards, std::string_view path) {
  return quentar::find_board_for_file(boards, path);
}

void expect_boards(const BoardTable& expected, const BoardTable& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].pattern, actual[i].pattern);
    EXPECT_EQ(expected[i].code, actual[i].code);
  }
}

TEST(BoardTable, LoadsEveryLayoutOfAnEntry) {
  const std::string long_pattern(100, 'P');
  const auto boards = load(
      "; comment\tXX\r\n"
      " ;not a comment\t01\r\n"
      "FREE?\t\t\t02\tremark\tmore\r\n"
      "\t03\r\n"
      "NOCODE\t\r\n"
      "NOCODE2\t\t\r\n"
      "no tab on this line\r\n"
      "\r\n" +
      long_pattern +
      "\tLONGCODE\r\n"
      "\x95\x5c\t04\r\n"  // 表, whose second byte is a backslash
      "LAST\t05");
  expect_boards({{" ;not a comment", "01"},
                 {"FREE?", "02"},
                 {"", "03"},
                 {"NOCODE", ""},
                 {"NOCODE2", ""},
                 {long_pattern, "LONGCODE"},
                 {"\x95\x5c", "04"},
                 {"LAST", "05"}},
                boards);
}

TEST(BoardTable, CtrlZEndsTheSettingsFile) {
  expect_boards({{"A", "01"}}, load("A\t01\n\x1a"
                                    "B\t02\n"));
  expect_boards({}, load("; only comments\n;\n"));
}

TEST(BoardTable, ReadErrorIsNotTheEnd) {
  test::FailingSource source("A\t01\n", 0);
  EXPECT_TRUE(quentar::load_board_table(source).empty());
  EXPECT_TRUE(source.failed());
}

TEST(BoardLookup, NameToPatternByTable) {
  const BoardTable boards = {
      {"FREE?", "a"},     // 0
      {"FREE", "b"},      // 1: fits what 0 fits, so never wins
      {"free", "c"},      // 2
      {"PC9", "d"},       // 3: ends in a digit, fits nothing
      {"A1B", "e"},       // 4
      {"LONGNAME", "f"},  // 5
      {"\x95\x5c", "g"},  // 6: 表
      {"ABCDEFG", "h"},   // 7
      {"?", "i"},         // 8
  };
  struct Row {
    const char* path;
    std::optional<std::size_t> index;
  };
  const Row rows[] = {
      {"FREE.TXT", 0},
      {"FREE0012.TXT", 0},
      {"FREE", 0},
      {"free12.txt", 2},
      {"Free1.txt", std::nullopt},
      {"PC9.TXT", std::nullopt},
      {"PC91.TXT", std::nullopt},
      {"A1B2.TXT", 4},
      {"LONGNAME1.TXT", 5},
      {"LONGNAMEX.TXT", 5},
      {"LONGNAM12.TXT", std::nullopt},  // cut to LONGNAM1, then LONGNAM
      {"12345.TXT", 8},
      {"dir\\sub/FREE3.TXT", 0},
      {"/home/member/replies/FREE3", 0},
      {"C:FREE3.TXT", 0},
      {"a:\\BOARD\\FREE3.TXT", 0},
      {"FREE.OLD.TXT", std::nullopt},
      {"FREE1.OLD.TXT", std::nullopt},
      {"FREE.d/FREE3", 0},
      {"\x95\x5c"
       "1.TXT",
       6},  // 表1: the backslash inside 表 divides nothing
      {"ABCDEFG\x8a\xbf"
       ".TXT",
       7},  // ABCDEFG漢: cut before the character, not inside it
      {"OTHER1.TXT", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(row.index, find(boards, row.path));
  }
}

TEST(BoardLookup, FinalQuestionMarkAddsNothing) {
  for (const char* pattern : {"RE", "RE?"}) {
    SCOPED_TRACE(pattern);
    const BoardTable boards = {{pattern, "01"}};
    EXPECT_EQ(find(boards, "RE.TXT"), 0u);
    EXPECT_EQ(find(boards, "RE007.TXT"), 0u);
    EXPECT_EQ(find(boards, "RE?.TXT"), std::nullopt);
  }
  EXPECT_EQ(find({{"RE??", "01"}}, "RE?1.TXT"), 0u) << "only one final ? is dropped";
  EXPECT_EQ(find({{"", "01"}}, "0042.TXT"), 0u);
}

TEST(BoardLookup, EmptyTableDefinesNothing) { EXPECT_EQ(find({}, "FREE1.TXT"), std::nullopt); }

}  // namespace
