#include "morlex/line_tests.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_scan.h"
#include "morlex/texts.h"

namespace morlex {

namespace {

using namespace std::string_view_literals;

constexpr auto pager_prompt = "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >"sv;
static_assert(pager_prompt.size() == 52 && pager_prompt.starts_with(pager_line_start));

bool begins(std::string_view line, std::string_view text) { return line.starts_with(text); }
bool holds(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <unsigned char... Values>
bool holds_any(const char* bytes, std::size_t size);
template <unsigned char... Values>
unsigned bytes_held(const common::Line& line);
BoardLine board_line_in_order(std::string_view line, unsigned held);
bool begins_a_board_test(char c);

}  // namespace

bool is_headline_start(std::string_view line) {
  return is_board_prompt(line) && line.size() >= 7 && line[6] == '#';
}

bool is_channel_prompt(std::string_view line) {
  if (!begins(line, "*CH")) return false;
  std::size_t i = 3;
  while (i < line.size() && i < 5 && is_digit(line[i])) ++i;
  return i > 3 && line.substr(i) == "*\n";
}

bool is_blank_line(std::string_view line) { return begins(line, "\n"); }

bool is_menu_return(std::string_view line) { return holds(line, "/ main menu"); }
bool is_read_prompt(std::string_view line) { return holds(line, texts::read_prompt); }
bool is_pager_prompt(std::string_view line) { return holds(line, pager_prompt); }
bool is_rule_line(std::string_view line) { return holds(line, rule_text); }
bool is_telegram_done(std::string_view line) { return holds(line, texts::telegram_done); }
bool is_telegram_notice_text(std::string_view line) { return holds(line, texts::telegram_notice); }
bool is_delete_prompt(std::string_view line) { return holds(line, texts::delete_prompt); }
bool is_binary_subject(std::string_view line) { return holds(line, "Binary"); }
bool is_board_number_prompt(std::string_view line) {
  return holds(line, texts::board_number_prompt);
}
bool is_new_message_heading(std::string_view line) {
  return holds(line, texts::new_message_heading);
}
bool is_none_notice(std::string_view line) { return holds(line, texts::none_notice); }

bool is_skip_notice(std::string_view line) {
  return holds(line, "Skipped.") || holds(line, texts::no_unread) || holds(line, "found.") ||
         holds(line, texts::skip);
}

// Nearly every line is text: its first byte begins no start-of-line test, it holds none of the
// bytes looked for, and it is no rule. That is told at once; any other line meets the tests in
// their order.
BoardLine classify_board_line(const common::Line& line_buf) {
  const std::string_view line = line_buf.view();
  // Time: and Subj: lines, which every message has, come first in the order of the tests.
  if (!line.empty()) {
    if (line[0] == 'T' && is_time_line(line)) return BoardLine::time;
    if (line[0] == 'S' && is_subject_line(line)) return BoardLine::subject;
  }
  // The first byte of "/ main menu" and of the pager prompt; the second byte of 読, which both
  // 何番を読みますか？ and 電報を読みました hold and ordinary text seldom does.
  const unsigned held = bytes_held<'/', '[', 0xc7>(line_buf);
  if (held == 0 && !may_be_rule_line(line) && (line.empty() || !begins_a_board_test(line[0]))) {
    return BoardLine::text;
  }
  return board_line_in_order(line, held);
}

MailLine classify_mail_line(const common::Line& line_buf) {
  const std::string_view line = line_buf.view();
  bool edit = false;
  if (!line.empty()) {
    switch (line[0]) {
      case 'T':
        if (is_time_line(line)) return MailLine::time;
        break;
      case 'S':
        if (is_subject_line(line)) {
          return is_binary_subject(line) ? MailLine::binary_subject : MailLine::subject;
        }
        break;
      case 'E':
        edit = is_edit_line(line);
        break;
      default:
        break;
    }
  }
  // The second byte of 削, which 削除しますか？ begins with, and of 読 in 電報を読みました.
  const unsigned held = bytes_held<0xed, 0xc7>(line_buf);
  if ((held & 1) != 0 && is_delete_prompt(line)) return MailLine::delete_prompt;
  if (edit) return MailLine::edit;
  if ((held & 2) != 0 && is_telegram_done(line)) return MailLine::telegram_done;
  if (may_be_rule_line(line) && is_rule_line(line)) return MailLine::rule;
  return MailLine::text;
}

namespace {

// Whether any of `Values` stands in the first `size` (at most 80) bytes: one look at 80 bytes,
// which must be readable, the places from `size` on left out.
template <unsigned char... Values>
bool holds_any(const char* bytes, std::size_t size) {
  static_assert(common::max_line_bytes == 80);
  const common::byte_scan::Places80 places = common::byte_scan::places80<Values...>(bytes);
  const std::size_t n = size;
  const std::uint64_t low = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  const std::uint32_t high = n > 64 ? (std::uint32_t{1} << (n - 64)) - 1 : 0;
  return ((places.low & low) | (places.high & high)) != 0;
}

// Which of `Values` stand in the line: bit i set when the i-th does, each found in one look at
// the 80 bytes of the Line.
template <unsigned char... Values>
unsigned bytes_held(const common::Line& line) {
  static_assert(sizeof...(Values) <= 8);
  unsigned held = 0;
  unsigned bit = 1;
  ((held |= holds_any<Values>(line.bytes.data(), line.size) ? bit : 0, bit <<= 1), ...);
  return held;
}

// The board message loop's tests after Time: and Subj:, which classify_board_line has asked,
// in their order, `held` telling which of the bytes looked for the line holds. The
// start-of-line tests that can apply follow from the first byte; a text searched for anywhere
// is looked for only when the line holds its byte.
BoardLine board_line_in_order(std::string_view line, unsigned held) {
  bool edit = false;
  bool next_message = false;
  if (!line.empty()) {
    switch (line[0]) {
      case '*':
        if (is_channel_prompt(line)) return BoardLine::message_end;
        break;
      case 'E':
        edit = is_edit_line(line);
        break;
      case 'M':
        next_message = is_message_start(line);
        break;
      default:
        if (is_board_prompt(line)) return BoardLine::message_end;
        break;
    }
  }
  if (((held & 1) != 0 && is_menu_return(line)) || ((held & 4) != 0 && is_read_prompt(line)) ||
      ((held & 2) != 0 && is_pager_prompt(line))) {
    return BoardLine::message_end;
  }
  if (edit) return BoardLine::edit;
  if (next_message) return BoardLine::next_message;
  if ((held & 4) != 0 && is_telegram_done(line)) return BoardLine::telegram_done;
  if (may_be_rule_line(line) && is_rule_line(line)) return BoardLine::rule;
  return BoardLine::text;
}

// Whether a line beginning with c may pass a start-of-line test of the board message loop.
bool begins_a_board_test(char c) {
  return c == 'T' || c == 'S' || c == '*' || c == 'E' || c == 'M' || is_digit(c);
}

}  // namespace

}  // namespace morlex
