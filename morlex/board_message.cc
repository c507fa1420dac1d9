// Board messages: one board item of the PC-VAN log for each message the host showed.
#include <string_view>

#include "morlex/conversion.h"
#include "morlex/line_tests.h"
#include "morlex/records.h"

namespace morlex {

namespace {

// The fields of the board message being read, apart from the board label, which carries over
// from one message to the next.
struct BoardMessage {
  Field<5> item_number;
  Field<9> sender_id;
  Field<16> sender_name;
  Field<9> post_date;
  Field<9> post_time;
  TitleLine title_line;
};

void parse_message_line(std::string_view line, BoardMessage& message);
void parse_time_line(std::string_view line, BoardMessage& message, Field<65>& board_label);

}  // namespace

// Called with line_buf_ holding the Message line. Gathers the message up to its end and writes
// its item, or drops it at an EDIT line. Returns 0 when the message ended at the next board
// message's Message line, which stays in line_buf_; else 1, with line_buf_ holding the line
// that ended the message, or empty when the capture log ended or the table of stored lines
// filled up, since nothing of the message is to be examined again.
int Conversion::convert_board_message() {
  BoardMessage message;
  parse_message_line(line_buf_.view(), message);
  body_.clear();

  const auto write_item = [&] {
    const int line_count = body_.complete_lines() - (body_.paged() ? 5 : 2);
    write_board_header(writer_, {message.item_number.view(), board_label_.view(),
                                 message.sender_id.view(), message.post_date.view(),
                                 message.post_time.view(), line_count, message.title_line.view()});
    body_.write_item_body(writer_);
    finish_item();
  };

  // Each line meets the tests in this order: Time:, Subj:, the end of the message ("/ main menu",
  // a board prompt, the read prompt, the pager prompt, a channel prompt), EDIT, the next
  // Message line, the telegram-read note, a rule line; any other line is text.
  for (;;) {
    // Most lines are plain text: they go into the body in runs, straight from the reader.
    const PlainRun run = store_plain_run(
        [](std::string_view text) COMMON_ALWAYS_INLINE { return is_plain_board_text(text); });
    if (run == PlainRun::table_full) {
      write_item();
      line_buf_.clear();
      return 1;
    }
    if (run == PlainRun::stored) continue;
    if (!read_line()) break;
    switch (classify_board_line(line_buf_)) {
      case BoardLine::time:
        parse_time_line(line_buf_.view(), message, board_label_);
        break;
      case BoardLine::subject:
        build_title_line(line_buf_.view(), message.sender_name.view(), message.title_line);
        break;
      case BoardLine::message_end:
        write_item();
        return 1;
      case BoardLine::edit:
        body_.clear();
        return 1;
      case BoardLine::next_message:
        write_item();
        return 0;
      case BoardLine::telegram_done:
        // The host's note that a telegram was read is no part of the message.
        break;
      case BoardLine::rule:
        if (skip_telegram()) break;  // a whole telegram frame was passed over
        [[fallthrough]];             // else the rule line is text
      case BoardLine::text:
        if (body_.store_line(line_buf_)) {
          write_item();
          line_buf_.clear();
          return 1;
        }
        break;
    }
  }
  write_item();
  line_buf_.clear();
  return 1;
}

namespace {

// "Message #0101 from: ABC01234 name": the number is the "#" and the non-space bytes among the
// four after it; the ID starts two bytes after the next ":" and runs to a space, the name is
// the rest. A field whose start cannot be found is empty with every field after it; a field
// without its closing delimiter runs to the end of the text.
void parse_message_line(std::string_view line, BoardMessage& message) {
  const std::string_view text = line_text(line);
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return;
  std::array<char, 5> number;
  std::size_t length = 0;
  for (const char c : common::sjis::cut(text.substr(hash), number.size())) {
    if (c != ' ') number[length++] = c;
  }
  message.item_number.assign(std::string_view(number.data(), length));

  const std::size_t after_number = hash + number.size();
  if (after_number >= text.size()) return;
  const std::size_t colon = text.find(':', after_number);
  if (colon == std::string_view::npos) return;
  const std::size_t id = colon + 2 < text.size() ? colon + 2 : text.size();
  const std::size_t space = text.find(' ', id);
  message.sender_id.assign(text.substr(id, space - id));
  if (space == std::string_view::npos) return;
  message.sender_name.assign(text.substr(space + 1));
}

// "Time: 90/12/20 21:05:30 Board: name": the date from byte 6 to a space, the time from the
// next digit to a space with its seconds left off, and the board label from two bytes after
// the next ":". Every Time: line names the board afresh.
void parse_time_line(std::string_view line, BoardMessage& message, Field<65>& board_label) {
  board_label.clear();
  message.post_date.clear();
  message.post_time.clear();
  const std::string_view text = line_text(line);
  constexpr std::size_t date_start = 6;
  if (date_start > text.size()) return;
  const std::size_t date_end = text.find(' ', date_start);
  message.post_date.assign(text.substr(date_start, date_end - date_start));
  if (date_end == std::string_view::npos) return;

  const std::size_t digit = text.find_first_of("0123456789", date_end);
  if (digit == std::string_view::npos) return;
  const std::size_t time_end = text.find(' ', digit);
  const std::string_view time = common::sjis::cut(text.substr(digit, time_end - digit), 9);
  // Hours and minutes: 9:05 of 9:05:30, 21:05 of 21:05:30.
  message.post_time.assign(common::sjis::cut(time, time.size() > 4 && time[4] == ':' ? 4 : 5));
  if (time_end == std::string_view::npos) return;

  const std::size_t colon = text.find(':', time_end);
  if (colon == std::string_view::npos) return;
  board_label.assign(text.substr(colon + 2 < text.size() ? colon + 2 : text.size()));
}

}  // namespace

}  // namespace morlex
