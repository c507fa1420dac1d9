#include "common/sjis.h"

#include <gtest/gtest.h>

namespace {

TEST(Sjis, CutNeverEndsInsideADoubleByteCharacter) {
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t capacity;
    std::string_view expected;
  };
  const Case cases[] = {
      {"short text is whole", "abc", 5, "abc"},
      {"ascii cut at capacity", "abcdef", 4, "abcd"},
      {"a character just past the cut leaves the ascii before it", "abcd\x82\xa0", 4, "abcd"},
      {"character fits exactly",
       "ab\x82\xa0"
       "c",
       4, "ab\x82\xa0"},
      {"lead byte at the last place is left out", "abc\x82\xa0", 4, "abc"},
      {"a lone lead byte followed by ascii is one character",
       "\x82"
       "abc",
       2,
       "\x82"
       "a"},
      {"half-width katakana is one byte", "\xb1\xb2\xb3", 2, "\xb1\xb2"},
      {"characters are walked from the start", "\x82\x82\x82\x82\x82", 3, "\x82\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(common::sjis::cut(c.text, c.capacity), c.expected);
  }
}

}  // namespace
