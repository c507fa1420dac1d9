#include "morlex/line_tests.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_scan.h"
#include "morlex/texts.h"

namespace morlex {

namespace {

// The bytes that a line must hold for a text that a loop looks for anywhere to stand in it, one
// of each text, all looked for in one look at the line's 80 bytes. A line that meets these
// tests has left the runs, and is seldom plain text.
constexpr unsigned char byte_at(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}
constexpr unsigned char menu_return_byte = byte_at(menu_return_text, 0);    // "/"
constexpr unsigned char pager_prompt_byte = byte_at(pager_prompt_text, 0);  // "["
// The second byte of 読, which both 何番を読みますか？ and 電報を読みました hold.
constexpr unsigned char read_kanji_byte = byte_at(texts::read_prompt, read_kanji_place + 1);
static_assert(texts::telegram_done.find(static_cast<char>(read_kanji_byte)) !=
              std::string_view::npos);
// The second byte of 削, which 削除しますか？ begins with.
constexpr unsigned char delete_prompt_byte = byte_at(texts::delete_prompt, 1);

// Which of `Values` stand in a line, each found in one look at the 80 bytes of the Line.
template <unsigned char... Values>
class BytesHeld {
 public:
  explicit BytesHeld(const common::Line& line);
  template <unsigned char Value>
  bool holds() const {
    static_assert(bit_of(Value) != 0, "a byte that is not looked for");
    return (bits_ & bit_of(Value)) != 0;
  }
  bool none() const { return bits_ == 0; }

 private:
  static constexpr unsigned bit_of(unsigned char value) {
    constexpr unsigned char values[] = {Values...};
    for (std::size_t i = 0; i < sizeof...(Values); ++i) {
      if (values[i] == value) return 1u << i;
    }
    return 0;
  }
  unsigned bits_ = 0;
};
using BoardBytes = BytesHeld<menu_return_byte, pager_prompt_byte, read_kanji_byte>;
using MailBytes = BytesHeld<delete_prompt_byte, read_kanji_byte>;

bool begins(std::string_view line, std::string_view text) { return line.starts_with(text); }
bool holds(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
detail::StartKind start_kind(std::string_view line, const detail::StartKinds& kinds) {
  return line.empty() ? detail::no_test : kinds[static_cast<unsigned char>(line[0])];
}

template <unsigned char Value>
bool holds_byte(const char* bytes, std::size_t size);
BoardLine board_line_in_order(std::string_view line, const BoardBytes& held);

}  // namespace

bool is_headline_start(std::string_view line) {
  return is_board_prompt(line) && line.size() >= 7 && line[6] == '#';
}

bool is_channel_prompt(std::string_view line) {
  if (!begins(line, channel_prompt_start)) return false;
  std::size_t i = channel_prompt_start.size();
  while (i < line.size() && i < 5 && is_digit(line[i])) ++i;
  return i > 3 && line.substr(i) == "*\n";
}

bool is_blank_line(std::string_view line) { return begins(line, "\n"); }

bool is_menu_return(std::string_view line) { return holds(line, menu_return_text); }
bool is_read_prompt(std::string_view line) { return holds(line, texts::read_prompt); }
bool is_pager_prompt(std::string_view line) { return holds(line, pager_prompt_text); }
bool is_rule_line(std::string_view line) { return holds(line, rule_text); }
bool is_telegram_done(std::string_view line) { return holds(line, texts::telegram_done); }
bool is_telegram_notice_text(std::string_view line) { return holds(line, texts::telegram_notice); }
bool is_delete_prompt(std::string_view line) { return holds(line, texts::delete_prompt); }
bool is_binary_subject(std::string_view line) { return holds(line, binary_text); }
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
  if (is_time_line(line)) return BoardLine::time;
  if (is_subject_line(line)) return BoardLine::subject;
  const BoardBytes held(line_buf);
  if (held.none() && !may_be_rule_line(line) &&
      start_kind(line, detail::board_start_kinds) == detail::no_test) {
    return BoardLine::text;
  }
  return board_line_in_order(line, held);
}

MailLine classify_mail_line(const common::Line& line_buf) {
  const std::string_view line = line_buf.view();
  bool edit = false;
  switch (start_kind(line, detail::mail_start_kinds)) {
    case detail::time_test:
      if (is_time_line(line)) return MailLine::time;
      break;
    case detail::subject_test:
      if (is_subject_line(line)) {
        return is_binary_subject(line) ? MailLine::binary_subject : MailLine::subject;
      }
      break;
    case detail::edit_test:
      edit = is_edit_line(line);
      break;
    default:
      break;
  }
  const MailBytes held(line_buf);
  if (held.holds<delete_prompt_byte>() && is_delete_prompt(line)) return MailLine::delete_prompt;
  if (edit) return MailLine::edit;
  if (held.holds<read_kanji_byte>() && is_telegram_done(line)) return MailLine::telegram_done;
  if (may_be_rule_line(line) && is_rule_line(line)) return MailLine::rule;
  return MailLine::text;
}

namespace {

// Whether `Value` stands in the first `size` (at most 80) bytes: one look at 80 bytes, which
// must be readable, the places from `size` on left out.
template <unsigned char Value>
bool holds_byte(const char* bytes, std::size_t size) {
  static_assert(common::max_line_bytes == 80);
  const common::byte_scan::Places80 places = common::byte_scan::places80<Value>(bytes);
  const std::size_t n = size;
  const std::uint64_t low = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  const std::uint32_t high = n > 64 ? (std::uint32_t{1} << (n - 64)) - 1 : 0;
  return ((places.low & low) | (places.high & high)) != 0;
}

template <unsigned char... Values>
BytesHeld<Values...>::BytesHeld(const common::Line& line) {
  static_assert(sizeof...(Values) <= 8);
  ((bits_ |= holds_byte<Values>(line.bytes.data(), line.size) ? bit_of(Values) : 0), ...);
}

// The board message loop's tests after Time: and Subj:, which classify_board_line has asked,
// in their order, `held` telling which of the bytes looked for the line holds. The
// start-of-line tests that can apply follow from the first byte; a text searched for anywhere
// is looked for only when the line holds its byte.
BoardLine board_line_in_order(std::string_view line, const BoardBytes& held) {
  bool edit = false;
  bool next_message = false;
  switch (start_kind(line, detail::board_start_kinds)) {
    case detail::channel_star:
      if (is_channel_prompt(line)) return BoardLine::message_end;
      break;
    case detail::edit_test:
      edit = is_edit_line(line);
      break;
    case detail::message_test:
      next_message = is_message_start(line);
      break;
    case detail::digit:
      if (is_board_prompt(line)) return BoardLine::message_end;
      break;
    default:
      break;
  }
  if ((held.holds<menu_return_byte>() && is_menu_return(line)) ||
      (held.holds<read_kanji_byte>() && is_read_prompt(line)) ||
      (held.holds<pager_prompt_byte>() && is_pager_prompt(line))) {
    return BoardLine::message_end;
  }
  if (edit) return BoardLine::edit;
  if (next_message) return BoardLine::next_message;
  if (held.holds<read_kanji_byte>() && is_telegram_done(line)) return BoardLine::telegram_done;
  if (may_be_rule_line(line) && is_rule_line(line)) return BoardLine::rule;
  return BoardLine::text;
}

}  // namespace

}  // namespace morlex
