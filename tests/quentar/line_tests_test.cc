#include "quentar/line_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineTestCase {
  const char* name;
  bool (*test)(std::string_view);
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
};

const LineTestCase cases[] = {
    {"reply title: R, E in either case, then a colon",
     quentar::is_reply_title,
     {"RE:12\n", "re:12\n", "Re:\n", "rE:", "RE:" + std::string(77, 'x')},
     {"RE :12\n", "R:12\n", "RE", "", "RE;12\n", "ER:12\n", " RE:12\n"}},
    {"short letterless: what may occur",
     quentar::is_short_letterless_line,
     {"\n", "12345678\n", "123456789", "!\"#$%&'\n", "()*+,-./\n", ";<=>? \n",
      "\t\x7f\xfd\xfe\xff\n", "1:", std::string("\0\n", 2)},
     {}},
    {"short letterless: length, third byte",
     quentar::is_short_letterless_line,
     {},
     {"", "123456789\n", "12:30\n", "00:\n"}},
    {"short letterless: no byte from 0x40 to 0x7E",
     quentar::is_short_letterless_line,
     {},
     {"1A\n", "1z\n", "@\n", "[\n", "\\\n", "]\n", "^\n", "_\n", "`\n", "{\n", "|\n", "}\n",
      "~\n"}},
    {"short letterless: no Shift-JIS byte",
     quentar::is_short_letterless_line,
     {},
     {"\x82\x50\n" /* ０ */, "1\xb1\n" /* ｱ */, "\x80\n", "\xa0\n", "\xfc\n"}},
    {"typed text: TAB, the line end, Shift-JIS and every other byte from 0x20 up pass",
     quentar::is_typed_text,
     {"", "a\tb\r\n", "\x82\xa0\x81\x40\x83\x7e\xfc\xfc",
      std::string(7, ' ') + "~\x80\xff\xa0\xdf"},
     {}},
    {"typed text: a control byte anywhere",
     quentar::is_typed_text,
     {},
     {std::string(1, '\0'), "x\b\b\b\b\b\b\bew99", "ab\x1b[2J", "\x7f", "1234567\f",
      std::string(8, 'a') + "\x01", std::string(15, 'a') + "\x1f" + "bb",
      "abc\x7f"
      "defgh"}},
};

TEST(ReplyLineTests, AcceptAndRefuseByTable) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& line : c.accepted) EXPECT_TRUE(c.test(line)) << line;
    for (const auto& line : c.refused) EXPECT_FALSE(c.test(line)) << line;
  }
}

}  // namespace
