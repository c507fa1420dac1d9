#include "morlex/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_util.h"

namespace {

// Each text that morlex looks for or writes in code page 932 has the bytes that iconv makes of
// its spelling.
TEST(MorlexTexts, ConvertedAsIconvConvertsThem) {
  for (const common::JapaneseText& text : morlex::texts::all) {
    SCOPED_TRACE(std::string(text.utf8));
    const auto expected = test::iconv_convert("CP932", "UTF-8", text.utf8);
    ASSERT_TRUE(expected);
    EXPECT_BYTES(*expected, text.cp932);
  }
}

}  // namespace
