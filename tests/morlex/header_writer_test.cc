#include "morlex/header_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "tests/test_util.h"

namespace {

using morlex::header::field_bytes;
using morlex::header::fixed;
using morlex::header::HeaderText;
using morlex::header::layout_bytes;
using morlex::header::left;
using morlex::header::line_end;
using morlex::header::Piece;
using morlex::header::put;
using morlex::header::right;

// A layout wider than the items' own: a field padded on its right to 20 columns, one padded on
// its left to 17, and one to 3.
constexpr Piece wide[] = {fixed("["), left(0, 20), fixed("|"), right(1, 17),
                          fixed("|"), right(2, 3), fixed("]"), line_end};

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// Puts `wide` with `fields` into memory marked "*", which a byte that padding leaves out shows;
// nothing may be written past the room a header asks for.
std::string put_wide(const std::array<std::string_view, 3>& fields) {
  const std::size_t room = field_bytes(fields) + layout_bytes(wide) + HeaderText::padding_slack;
  std::string memory(room + 32, '*');
  HeaderText writer(memory.data());
  put<wide>(writer, fields);
  EXPECT_EQ(memory.substr(room), std::string(32, '*')) << "written past the room";
  return memory.substr(0, writer.size());
}

// Padding of any width is spaces to the last column, over more than the 16 bytes that one
// piece of padding goes in as; a field as wide as its column, or wider, has none.
TEST(HeaderWriter, PadsFieldsToWidthsBeyondSixteen) {
  struct Row {
    const char* name;
    std::array<std::string, 3> fields;
    std::string expected;
  };
  const std::string a20(20, 'a');
  const std::string b17(17, 'b');
  const Row rows[] = {
      {"short fields", {"abc", "xy", "7"}, "[abc" + spaces(17) + "|" + spaces(15) + "xy|  7]\r\n"},
      {"empty fields",
       {"", "", ""},
       "[" + spaces(20) + "|" + spaces(17) + "|" + spaces(3) + "]\r\n"},
      {"padding of exactly 16",
       {"abcd", "x", "12"},
       "[abcd" + spaces(16) + "|" + spaces(16) + "x| 12]\r\n"},
      {"fields as wide as their columns", {a20, b17, "123"}, "[" + a20 + "|" + b17 + "|123]\r\n"},
      {"wider fields push the line on",
       {a20 + "aa", b17 + "b", "1234"},
       "[" + a20 + "aa|" + b17 + "b|1234]\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_BYTES(row.expected, put_wide({row.fields[0], row.fields[1], row.fields[2]}));
  }
}

}  // namespace
