#include "common/cp932.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/cp932_table.h"
#include "common/texts.h"
#include "tests/test_util.h"

namespace {

using common::cp932_table::entries;

std::string utf32be(char32_t scalar) {
  std::string s(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) s[3 - i] = static_cast<char>((scalar >> (8 * i)) & 0xff);
  return s;
}

std::string code_bytes(std::uint16_t code) {
  std::string s;
  if (code > 0xff) s += static_cast<char>(code >> 8);
  s += static_cast<char>(code & 0xff);
  return s;
}

std::string shown(std::uint16_t code, char32_t scalar) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04X U+%04X", code, static_cast<unsigned>(scalar));
  return text;
}

// The committed table is what iconv gives today: each code that iconv reads as one character,
// of one byte or of a lead byte and any second byte, and nothing else. A table written by hand,
// or by an older C library, fails here.
TEST(Cp932Table, HoldsEveryCodeThatIconvReadsAndNothingElse) {
  std::map<std::uint16_t, char32_t> from_iconv;
  const auto add = [&](std::uint16_t code) {
    const auto scalar = test::iconv_convert("UTF-32BE", "CP932", code_bytes(code));
    if (!scalar || scalar->size() != 4) return;
    char32_t value = 0;
    for (const char c : *scalar) value = (value << 8) | static_cast<unsigned char>(c);
    from_iconv[code] = value;
  };
  for (unsigned b = 0; b < 0x100; ++b) add(static_cast<std::uint16_t>(b));
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    for (unsigned second = 0; second < 0x100; ++second) {
      add(static_cast<std::uint16_t>(lead << 8 | second));
    }
  }
  std::map<std::uint16_t, char32_t> in_table;
  for (const auto& entry : entries) {
    EXPECT_TRUE(in_table.emplace(entry.code, entry.scalar).second)
        << shown(entry.code, entry.scalar) << " is listed twice";
  }
  for (const auto& [code, scalar] : from_iconv) {
    const auto found = in_table.find(code);
    if (found == in_table.end()) {
      ADD_FAILURE() << shown(code, scalar) << " is missing from the table";
    } else if (found->second != scalar) {
      ADD_FAILURE() << shown(code, found->second) << " in the table, " << shown(code, scalar)
                    << " from iconv";
    }
  }
  for (const auto& [code, scalar] : in_table) {
    if (from_iconv.count(code) == 0) {
      ADD_FAILURE() << shown(code, scalar) << " is in the table, iconv reads no such code";
    }
  }
}

// The compiler takes a character's first entry, by a binary search over the scalar values: the
// entries must be in their order, and a character of several codes must come first under the
// one iconv gives it from UTF-8 (U+2252 is 0x81E0 and 0x8790, U+2170 0xFA40 and 0xEEEF).
TEST(Cp932Table, InScalarOrderWithTheCodeIconvWritesFirst) {
  std::set<char32_t> seen;
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const auto& entry = entries[i];
    if (i > 0) {
      ASSERT_LE(entries[i - 1].scalar, entry.scalar)
          << "after " << shown(entries[i - 1].code, entries[i - 1].scalar);
    }
    if (!seen.insert(entry.scalar).second) continue;
    const auto written = test::iconv_convert("CP932", "UTF-32BE", utf32be(entry.scalar));
    ASSERT_TRUE(written) << shown(entry.code, entry.scalar);
    EXPECT_EQ(test::hex(*written), test::hex(code_bytes(entry.code)))
        << shown(entry.code, entry.scalar) << " is not the code iconv writes";
  }
}

// Texts converted by the compiler come out as iconv converts them: characters of one, two and
// three bytes in UTF-8, of one and two bytes in code page 932, and those held twice.
TEST(Cp932, TextsConvertedAsIconvConvertsThem) {
  const common::JapaneseText rows[] = {
      common::Japanese<"">{},
      common::Japanese<"ASCII \\ and ~, a tab\t and DEL\x7f">{},
      common::Japanese<"§°±×÷">{},                   // two bytes in UTF-8
      common::Japanese<"ｱｲｳ･ﾟ">{},                   // half-width katakana, one byte
      common::Japanese<"≒ⅰ∵￢㈱">{},                 // NEC and IBM codes held twice
      common::Japanese<"＼～－￠￡∥">{},             // the Windows forms of code page 932
      common::Japanese<"漢字かなカナ　、。「」">{},  // three bytes in UTF-8, two in code page 932
  };
  for (const common::JapaneseText& row : rows) {
    SCOPED_TRACE(std::string(row.utf8));
    const auto expected = test::iconv_convert("CP932", "UTF-8", row.utf8);
    ASSERT_TRUE(expected);
    EXPECT_BYTES(*expected, row.cp932);
  }
}

TEST(Cp932, SharedTextsConvertedAsIconvConvertsThem) {
  for (const common::JapaneseText& text : common::texts::all) {
    SCOPED_TRACE(std::string(text.utf8));
    const auto expected = test::iconv_convert("CP932", "UTF-8", text.utf8);
    ASSERT_TRUE(expected);
    EXPECT_BYTES(*expected, text.cp932);
  }
}

}  // namespace
