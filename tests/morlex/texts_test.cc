#include "morlex/texts.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "common/texts.h"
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

// The texts that a PC-VAN log and the closing lines hold, in code page 932, spelled here by
// hand apart from the table: the tests that lay out PC-VAN items and screens take them from the
// table, so a word misspelt there would pass them.
TEST(MorlexTexts, WrittenTextsHaveTheirBytes) {
  struct Row {
    const common::JapaneseText& text;
    std::string_view cp932;
  };
  const Row rows[] = {
      {morlex::texts::full_width_space, "\x81\x40"},                            // 　
      {morlex::texts::title_mark, "\x81\x9a\x83\x5e\x83\x43\x83\x67\x83\x8b"},  // ★タイトル
      {morlex::texts::content_mark, "\x81\x9a\x93\xe0\x97\x65"},                // ★内容
      {morlex::texts::sender_mark, "\x94\xad\x90\x4d\x8e\xd2\x81\x46"},         // 発信者：
      {morlex::texts::receiver_mark, "\x8e\xf3\x90\x4d\x8e\xd2\x81\x46"},       // 受信者：
      {morlex::texts::document_mark, "\x95\xb6\x8f\x91\x96\xbc\x81\x46"},       // 文書名：
      // " を PC-VAN 形式に変換中", " 件を変換しました"
      {morlex::texts::converting,
       " \x82\xf0 PC-VAN \x8c\x60\x8e\xae\x82\xc9\x95\xcf\x8a\xb7\x92\x86"},
      {morlex::texts::converted,
       " \x8c\x8f\x82\xf0\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd"},
      {common::texts::geta, "\x81\xac"},  // 〓
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text.utf8));
    EXPECT_BYTES(row.cp932, row.text.cp932);
  }
  // The lines after a reply or capture log read as UTF-8, as they read in UTF-8.
  EXPECT_EQ(common::texts::unmappable_replaced.utf8, " 文字は Shift-JIS にないため〓にしました");
  EXPECT_EQ(common::texts::invalid_replaced.utf8, " 箇所は UTF-8 として読めないため〓にしました");
}

}  // namespace
