// The tests by which morlex recognises the host's screens in single capture-log lines. Each
// answers true or false and changes nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "common/byte_scan.h"
#include "common/line.h"
#include "common/sjis.h"
#include "common/text_reader.h"
#include "morlex/texts.h"

namespace morlex {

// The host's texts in ASCII that the tests look for: at the start of a line, then anywhere in
// it.
inline constexpr std::string_view message_start_text = "Message";
inline constexpr std::string_view private_start_text = "Private";
inline constexpr std::string_view time_start_text = "Time:";
inline constexpr std::string_view subject_start_text = "Subj:";
inline constexpr std::string_view edit_start_text = "EDIT";
inline constexpr std::string_view channel_prompt_start = "*CH";
// The start of a pager line, and of the pager prompt.
inline constexpr std::string_view pager_line_start = "[RET]:";
inline constexpr std::string_view menu_return_text = "/ main menu";
inline constexpr std::string_view pager_prompt_text =
    "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >";
inline constexpr std::string_view binary_text = "Binary";
inline constexpr std::string_view rule_text =
    "============================================================";
static_assert(rule_text.size() == 60 && pager_prompt_text.starts_with(pager_line_start));

// Tests at the start of the line; the short ones are here in full, as they are asked of nearly
// every line.
inline bool is_message_start(std::string_view line) { return line.starts_with(message_start_text); }
inline bool is_private_start(std::string_view line) { return line.starts_with(private_start_text); }
inline bool is_time_line(std::string_view line) { return line.starts_with(time_start_text); }
inline bool is_subject_line(std::string_view line) { return line.starts_with(subject_start_text); }
inline bool is_edit_line(std::string_view line) { return line.starts_with(edit_start_text); }
inline bool is_pager_line(std::string_view line) { return line.starts_with(pager_line_start); }
// Four ASCII digits and ":".
inline constexpr std::size_t board_prompt_digits = 4;
inline bool is_board_prompt(std::string_view line) {
  const auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  return line.size() > board_prompt_digits && digit(0) && digit(1) && digit(2) && digit(3) &&
         line[board_prompt_digits] == ':';
}
bool is_headline_start(std::string_view line);  // a board prompt with "#" at byte 6
bool is_channel_prompt(std::string_view line);  // "*CH", one or two digits, "*", newline
bool is_blank_line(std::string_view line);      // the newline alone

// Tests for a text anywhere in the line, as plain bytes.
bool is_menu_return(std::string_view line);           // "/ main menu"
bool is_read_prompt(std::string_view line);           // 何番を読みますか？
bool is_pager_prompt(std::string_view line);          // the whole pager prompt
bool is_rule_line(std::string_view line);             // 60 "=" in a row
bool is_telegram_done(std::string_view line);         // 電報を読みました
bool is_telegram_notice_text(std::string_view line);  // 電報です。発信人は
bool is_delete_prompt(std::string_view line);         // 削除しますか？
bool is_binary_subject(std::string_view line);        // "Binary", of a Subj: line
bool is_board_number_prompt(std::string_view line);   // メッセージボード番号は？
bool is_new_message_heading(std::string_view line);   // 新しいメッセージ
bool is_none_notice(std::string_view line);           // ありません, of a heading
bool is_skip_notice(std::string_view line);           // any skip word, of a board prompt

// What a line is to the board message loop: the first of its tests, in their order, that the
// line passes. The end of the message is any of "/ main menu", a board prompt, the read prompt,
// the pager prompt and a channel prompt; a rule line may open a telegram frame; a line that
// passes none is text.
enum class BoardLine { time, subject, message_end, edit, next_message, telegram_done, rule, text };
BoardLine classify_board_line(const common::Line& line);

// The same for the private mail loop: Time:, a Subj: line naming "Binary", another Subj: line,
// the delete prompt, EDIT, the telegram-read note, a rule line, text.
enum class MailLine {
  time,
  binary_subject,
  subject,
  delete_prompt,
  edit,
  telegram_done,
  rule,
  text
};
MailLine classify_mail_line(const common::Line& line);

// Where the `n`-th character of `text` (counted from 0) begins, its characters walked from its
// start.
constexpr std::size_t character_place(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (; n > 0; --n) at += common::sjis::char_length(text, at);
  return at;
}

// The texts that keep a line out of the runs of plain text that the reader hands the body
// loops: every text but the rule that a test of the board message loop or the private mail
// loop looks for anywhere in a line, and "[RET]:", which begins the pager prompt and marks a
// paged body. The reader finds each by two bytes of it (its anchor) that seldom stand together
// in Japanese text, though each alone is common: "/ " of "/ main menu", 読 of the read prompt
// and the telegram-read note (its second byte is also that of ど), "]:" of "[RET]:" ("[" is
// the second byte of ー), 除 of the delete prompt (the second byte of 削 is also that of わ).
// A rule, whose every byte would be a mark, is told by two bytes of the line instead
// (may_be_rule_line).
inline constexpr std::size_t read_kanji_place = character_place(texts::read_prompt, 3);  // 読
inline constexpr common::TextReader::KeyText body_key_texts[] = {
    {menu_return_text, menu_return_text.find("/ ")},
    {texts::read_prompt, read_kanji_place},
    {texts::telegram_done, character_place(texts::telegram_done, 3)},  // 読
    {pager_line_start, pager_line_start.find("]:")},
    {texts::delete_prompt, character_place(texts::delete_prompt, 1)},  // 除
};
static_assert(std::size(body_key_texts) <= common::TextReader::max_key_texts);
// Each anchor is two bytes of its text from the start of a character of it, and the two texts
// of 読 share one, so the reader marks one pair of bytes for them.
namespace detail {
constexpr bool is_anchored_on_a_character(const common::TextReader::KeyText& key) {
  std::size_t at = 0;
  while (at < key.anchor) at += common::sjis::char_length(key.text, at);
  return at == key.anchor && key.anchor + 2 <= key.text.size();
}
}  // namespace detail
static_assert(std::all_of(std::begin(body_key_texts), std::end(body_key_texts),
                          detail::is_anchored_on_a_character));
static_assert(body_key_texts[1].text.substr(body_key_texts[1].anchor, 2) ==
              body_key_texts[2].text.substr(body_key_texts[2].anchor, 2));

// Whether a line may hold a rule: 60 "=" in a row in a line of at most 80 bytes start at one
// of bytes 0 to 20, so they cover bytes 20 to 59.
inline bool may_be_rule_line(std::string_view line) {
  constexpr std::size_t last_start = common::max_line_bytes - rule_text.size();
  constexpr std::size_t first_end = rule_text.size() - 1;
  static_assert(last_start <= first_end);
  return line.size() >= rule_text.size() && line[last_start] == rule_text[0] &&
         line[first_end] == rule_text[0];
}

namespace detail {

// The start-of-line tests that a run of plain text must rule out, told apart by a line's first
// byte: each has the bytes it looks for as a word (the first byte lowest, as
// byte_scan::load_word reads them), a mask of them and their count. A board prompt's four
// digits and ":" are looked at apart. A channel prompt is ruled out by its "*" alone, as its
// test looks at the newline, which a run's text does not hold.
enum StartKind : unsigned char {
  no_test,
  time_test,
  subject_test,
  edit_test,
  message_test,
  channel_star,
  digit,
};
inline constexpr std::string_view start_texts[] = {
    {},
    time_start_text,
    subject_start_text,
    edit_start_text,
    message_start_text,
    channel_prompt_start.substr(0, 1),
};
static_assert(std::size(start_texts) == digit);

struct StartTest {
  std::uint64_t word = 0;
  std::uint64_t mask = 0;
  std::size_t size = 0;
};
constexpr StartTest start_test(std::string_view start) {
  StartTest test;
  for (std::size_t i = 0; i < start.size(); ++i) {
    test.word |= std::uint64_t{static_cast<unsigned char>(start[i])} << (8 * i);
  }
  test.mask = (std::uint64_t{1} << (8 * start.size())) - 1;
  test.size = start.size();
  return test;
}
// By StartKind; a digit's test is made apart, and its entry matches nothing.
inline constexpr std::array<StartTest, digit + 1> start_tests = [] {
  std::array<StartTest, digit + 1> tests{};
  for (std::size_t k = 1; k < std::size(start_texts); ++k) tests[k] = start_test(start_texts[k]);
  tests[digit] = StartTest{~std::uint64_t{0}, 0, 0};
  return tests;
}();

// The test that each first byte may begin, made from the first bytes of the texts of `kinds`.
// No two of them may share a first byte, as the table gives each byte one test.
using StartKinds = std::array<StartKind, 256>;
// Not constexpr: a table that calls it is no constant, and fails to compile.
inline void two_start_of_line_tests_share_a_first_byte() {}
constexpr StartKinds start_kinds(std::initializer_list<StartKind> kinds, bool digits) {
  StartKinds table{};
  const auto set = [&](unsigned char c, StartKind kind) {
    if (table[c] != no_test) two_start_of_line_tests_share_a_first_byte();
    table[c] = kind;
  };
  for (const StartKind kind : kinds) set(static_cast<unsigned char>(start_texts[kind][0]), kind);
  if (digits) {
    for (unsigned char c = '0'; c <= '9'; ++c) set(c, digit);
  }
  return table;
}
inline constexpr StartKinds mail_start_kinds =
    start_kinds({time_test, subject_test, edit_test}, false);
inline constexpr StartKinds board_start_kinds =
    start_kinds({time_test, subject_test, edit_test, message_test, channel_star}, true);

// Four bytes that are all "0" to "9" have the high half 3 in each byte, and so has each plus 6.
inline constexpr std::uint32_t high_halves = 0xf0f0f0f0u;
inline constexpr std::uint32_t digit_high_halves = 0x30303030u;
inline constexpr std::uint32_t six_in_each = 0x06060606u;
static_assert(board_prompt_digits == 4);

// Whether no test of `kinds` can apply to the text: a rule, the start-of-line test its first
// byte may begin, four digits and ":". Nearly every line begins with a byte that begins no
// test, which one look in a table tells; for the others the test is asked from one word of the
// text's first bytes without a branch, as a branch on the first byte would often go the wrong
// way. The eight bytes from the start of the text must be readable, whatever its size, as they
// are in a Line and in the reader's buffer. Always inlined, as is_plain_mail_text and
// is_plain_board_text are, into the reader's loop over a run (Conversion::PlainText).
[[gnu::always_inline]] inline bool passes_no_start_test(std::string_view text,
                                                        const StartKinds& kinds) {
  if (text.empty()) return true;
  if (may_be_rule_line(text)) return false;
  const StartKind kind = kinds[static_cast<unsigned char>(text[0])];
  if (kind == no_test) return true;
  const std::size_t n = text.size();
  const std::uint64_t word = common::byte_scan::load_word(text.data());
  const StartTest& test = start_tests[kind];
  const bool start = (n >= test.size) & ((word & test.mask) == test.word);
  const auto digits = static_cast<std::uint32_t>(word);
  const bool all_digits = ((digits & high_halves) == digit_high_halves) &
                          (((digits + six_in_each) & high_halves) == digit_high_halves);
  const bool colon = ((word >> (8 * board_prompt_digits)) & 0xff) == ':';
  const bool board_prompt = (kind == digit) & (n > board_prompt_digits) & all_digits & colon;
  return !(start | board_prompt);
}

}  // namespace detail

// Whether a line whose text (at most 80 bytes, before its newline) holds none of
// body_key_texts is surely text to the private mail loop, or to the board message loop: no
// test can apply to it. A line that may pass a test answers false and meets
// classify_mail_line or classify_board_line. It is asked of nearly every line of a message, so
// it is told here without a call: the start-of-line tests look at fixed texts that hold no
// newline, so they answer the same on the text alone; a channel prompt, whose test looks at the
// newline, is left to classify_board_line, and the texts looked for anywhere are key texts or
// the rule.
[[gnu::always_inline]] inline bool is_plain_mail_text(std::string_view text) {
  return detail::passes_no_start_test(text, detail::mail_start_kinds);
}

// The board message loop has the mail loop's start-of-line tests and three more: "Message",
// a "*" that may begin a channel prompt, and four digits and ":" of a board prompt.
[[gnu::always_inline]] inline bool is_plain_board_text(std::string_view text) {
  return detail::passes_no_start_test(text, detail::board_start_kinds);
}

}  // namespace morlex
