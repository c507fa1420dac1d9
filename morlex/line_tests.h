// The tests by which morlex recognises the host's screens in single capture-log lines. Each
// answers true or false and changes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/byte_scan.h"
#include "common/line.h"
#include "common/text_reader.h"
#include "morlex/texts.h"

namespace morlex {

// The start of a pager line, and of the pager prompt; a rule of 60 "=".
inline constexpr std::string_view pager_line_start = "[RET]:";
inline constexpr std::string_view rule_text =
    "============================================================";
static_assert(rule_text.size() == 60);

// Tests at the start of the line; the short ones are here in full, as they are asked of nearly
// every line.
inline bool is_message_start(std::string_view line) { return line.starts_with("Message"); }
inline bool is_private_start(std::string_view line) { return line.starts_with("Private"); }
inline bool is_time_line(std::string_view line) { return line.starts_with("Time:"); }
inline bool is_subject_line(std::string_view line) { return line.starts_with("Subj:"); }
inline bool is_edit_line(std::string_view line) { return line.starts_with("EDIT"); }
inline bool is_pager_line(std::string_view line) { return line.starts_with(pager_line_start); }
// Four ASCII digits and ":".
inline bool is_board_prompt(std::string_view line) {
  const auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
  return line.size() >= 5 && digit(0) && digit(1) && digit(2) && digit(3) && line[4] == ':';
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

// The texts that keep a line out of the runs of plain text that the reader hands the body
// loops: every text but the rule that a test of the board message loop or the private mail
// loop looks for anywhere in a line, and "[RET]:", which begins the pager prompt and marks a
// paged body. Each is found by two bytes that seldom stand together in Japanese text, though
// each of them alone is common: "/ " of "/ main menu", 読 of the read prompt and the
// telegram-read note (its second byte is also that of ど), "]:" of "[RET]:" ("[" is the second
// byte of ー), 除 of the delete prompt (the second byte of 削 is also that of わ). A rule, whose
// every byte would be marked, is told by two bytes of the line instead (may_be_rule_line).
inline constexpr common::TextReader::KeyText body_key_texts[] = {
    {"/ main menu", 0},
    {texts::read_prompt, 6},
    {texts::telegram_done, 6},
    {pager_line_start, 4},
    {texts::delete_prompt, 2},
};
static_assert(texts::read_prompt.substr(6, 2) == "\x93\xc7" &&
              texts::telegram_done.substr(6, 2) == "\x93\xc7");
static_assert(texts::delete_prompt.substr(2, 2) == "\x8f\x9c");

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
// Whether a line may hold a rule: 60 "=" in a row in a line of at most 80 bytes start at one
// of bytes 0 to 20, so they cover bytes 20 to 59.
inline bool may_be_rule_line(std::string_view line) {
  static_assert(common::max_line_bytes <= 80);
  return line.size() >= 60 && line[20] == '=' && line[59] == '=';
}

// Whether a line whose text (at most 80 bytes, before its newline) holds none of
// body_key_texts is surely text to the private mail loop, or to the board message loop: no
// test can apply to it. A line that may pass a test answers false and meets
// classify_mail_line or classify_board_line. It is asked of nearly every line of a message, so
// it is told here without a call: the start-of-line tests look at fixed texts that hold no
// newline, so they answer the same on the text alone; a channel prompt, whose test looks at the
// newline, is left to classify_board_line, and the texts looked for anywhere are key texts or
// the rule.
namespace detail {

// The start-of-line tests that a run of plain text must rule out, told apart by a line's first
// byte: each has the bytes it looks for as a word (the first byte lowest, as
// byte_scan::load_word reads them), a mask of them and their count. A board prompt's four
// digits and ":" are looked at apart.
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
enum StartKind : unsigned char { no_test, time_test, subject_test, edit_test, message_test, star, digit };
inline constexpr std::array<StartTest, 7> start_tests = {
    StartTest{},           start_test("Time:"), start_test("Subj:"), start_test("EDIT"),
    start_test("Message"), start_test("*"),     StartTest{~std::uint64_t{0}, 0, 0},
};
// The test that each first byte may begin, in the mail loop and in the board message loop.
using StartKinds = std::array<StartKind, 256>;
inline constexpr StartKinds mail_start_kinds = [] {
  StartKinds kinds{};
  kinds['T'] = time_test;
  kinds['S'] = subject_test;
  kinds['E'] = edit_test;
  return kinds;
}();
inline constexpr StartKinds board_start_kinds = [] {
  StartKinds kinds = mail_start_kinds;
  kinds['M'] = message_test;
  kinds['*'] = star;
  for (unsigned char c = '0'; c <= '9'; ++c) kinds[c] = digit;
  return kinds;
}();

// Whether no test of `kinds` can apply to the text: a rule, the start-of-line test its first
// byte may begin, four digits and ":". Nearly every line begins with a byte that begins no
// test, which one look in a table tells; for the others the test is asked from one word of the
// text's first bytes without a branch, as a branch on the first byte would often go the wrong
// way. The eight bytes from the start of the text must be readable, whatever its size, as they
// are in a Line and in the reader's buffer.
COMMON_BYTE_SCAN_INLINE bool passes_no_start_test(std::string_view text, const StartKinds& kinds) {
  if (text.empty()) return true;
  if (may_be_rule_line(text)) return false;
  const StartKind kind = kinds[static_cast<unsigned char>(text[0])];
  if (kind == no_test) return true;
  const std::size_t n = text.size();
  const std::uint64_t word = common::byte_scan::load_word(text.data());
  const StartTest& test = start_tests[kind];
  const bool start = (n >= test.size) & ((word & test.mask) == test.word);
  // Four bytes that are all "0" to "9": each has the high half 3, and so does each plus 6.
  const std::uint64_t four = word & 0xffffffffu;
  const bool digits = ((four & 0xf0f0f0f0u) == 0x30303030u) &
                      (((four + 0x06060606u) & 0xf0f0f0f0u) == 0x30303030u);
  const bool board_prompt = (kind == digit) & (n >= 5) & digits & (((word >> 32) & 0xff) == ':');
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
COMMON_BYTE_SCAN_INLINE bool is_plain_mail_text(std::string_view text) {
  return detail::passes_no_start_test(text, detail::mail_start_kinds);
}

// The board message loop has the mail loop's start-of-line tests and three more: "Message",
// a "*" that may begin a channel prompt, and four digits and ":" of a board prompt.
COMMON_BYTE_SCAN_INLINE bool is_plain_board_text(std::string_view text) {
  return detail::passes_no_start_test(text, detail::board_start_kinds);
}

}  // namespace morlex
