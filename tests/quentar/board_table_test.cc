#include "quentar/board_table.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  BoardTable boards;
  EXPECT_FALSE(quentar::load_board_table(source, boards)) << "refused";
  return boards;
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
      "\t06\r\n"
      "X\t" +
      std::string(5000, 'c') +
      "\r\n"  // more than 4 KiB: passed over, its code not looked at

      "\x95\x5c\t04\r\n"  // 表, whose second byte is a backslash
      "LAST\t05");
  expect_boards({{" ;not a comment", "01"},
                 {"FREE?", "02"},
                 {"", "03"},
                 {"NOCODE", ""},
                 {"NOCODE2", ""},
                 {long_pattern, "06"},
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
  BoardTable boards;
  const auto refused = quentar::load_board_table(source, boards);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->index, quentar::cannot_read);
}

// The board code goes into the command as it is: one the host would not take as a code, or
// that would split the command, refuses the settings file, named by its line; so does a file
// too large for a table of boards, found before more of it is read.
TEST(BoardTable, RefusedSettingsFiles) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string settings;
    int index;
    long line = 0;
  };
  std::string entries_1001;
  for (int i = 0; i <= 1000; ++i) entries_1001 += "N\t01\n";
  const Case cases[] = {
      {"a code of 3 bytes", "A\t01\r\nB\t123\r\n", quentar::bad_board_code, 2},
      {"a ; in a code", "A\t0;\tremark\r\n", quentar::bad_board_code, 1},
      {"a NUL in a code", "A\t0\0\r\n"s, quentar::bad_board_code, 1},
      {"an escape in the last code, without a newline", "; c\r\nA\t01\r\nB\t\x1b",
       quentar::bad_board_code, 3},
      {"a line of more than 4 KiB counts as one line", std::string(5000, 'c') + "\nB\t;;\n",
       quentar::bad_board_code, 2},
      {"more than 64 KiB", std::string(65537, ';'), quentar::settings_too_large},
      {"more than 1000 entries", entries_1001, quentar::settings_too_large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    common::MemorySource source(c.settings);
    BoardTable boards;
    const auto refused = quentar::load_board_table(source, boards);
    ASSERT_TRUE(refused) << "not refused";
    EXPECT_EQ(refused->index, c.index);
    EXPECT_EQ(refused->detail, c.line);
  }
  // At the bounds, the file loads.
  EXPECT_EQ(load(std::string(65535, ';') + "\n").size(), 0u);
  EXPECT_EQ(load(entries_1001.substr(5)).size(), 1000u);
}

// A settings file that never ends (a device such as /dev/zero) is read no further than the
// bound.
TEST(BoardTable, EndlessSettingsFileIsReadOnlyToTheBound) {
  class Endless final : public common::ByteSource {
   public:
    std::size_t read(char* buffer, std::size_t capacity) override {
      std::fill_n(buffer, capacity, '\0');
      bytes += capacity;
      return capacity;
    }
    void seek(std::uint64_t) override {}
    std::uint64_t bytes = 0;
  };
  Endless zeros;
  BoardTable boards;
  const auto refused = quentar::load_board_table(zeros, boards);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->index, quentar::settings_too_large);
  EXPECT_LT(zeros.bytes, 1024u * 1024);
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
