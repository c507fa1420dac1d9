// Board messages: one board item of the PC-VAN log for each message the host showed.
#include <algorithm>
#include <string>
#include <string_view>

#include "morlex/conversion.h"
#include "morlex/line_tests.h"
#include "morlex/records.h"

namespace morlex {

namespace {

// The board message being read: its fields, apart from the board label, which carries over from
// one message to the next, and what its body loop asks of it.
class BoardMessage {
 public:
  // `message_line` is the Message line that starts it. With `whole`, it keeps the fields that
  // the PC-VAN header cuts, whole.
  BoardMessage(std::string_view message_line, BoardLabel& board_label, bool whole);

  static bool is_plain_text(std::string_view text) { return is_plain_board_text(text); }
  BodyStep step(const common::Line& line);
  // For the report of what was left out: "board message #0105".
  std::string name() const { return "board message " + printable(item_number_.view()); }
  static std::string_view why_dropped(const common::Line&) { return "its reading ended with EDIT"; }
  bool write_to(ItemSink& items, common::TextWriter& writer, ItemBody& body) const;

 private:
  void parse_message_line(std::string_view line);
  void parse_whole_number(std::string_view text, std::size_t hash);
  void parse_time_line(std::string_view line);

  BoardLabel& board_label_;
  bool whole_;
  Field<5> item_number_;
  Field<9> sender_id_;
  Field<16> sender_name_;
  Field<9> post_date_;
  Field<9> post_time_;
  TitleLine title_line_;
  // What the PC-VAN header cuts, whole, for the items that show it (mail messages).
  Field<common::max_line_bytes> whole_number_;
  Field<common::max_line_bytes> whole_sender_name_;
  Field<common::max_line_bytes> subject_;
  Field<9> whole_time_;
};

}  // namespace

// Called with line_buf_ holding the Message line. Gathers the message up to its end and writes
// its item, or drops it at an EDIT line. Answers examine_line_buf when the message ended at the
// next board message's Message line, which stays in line_buf_.
Conversion::ScanStep Conversion::convert_board_message() {
  BoardMessage message(line_buf_.view(), board_label_, whole_fields_);
  return convert_body(message);
}

namespace {

BoardMessage::BoardMessage(std::string_view message_line, BoardLabel& board_label, bool whole)
    : board_label_(board_label), whole_(whole) {
  parse_message_line(message_line);
}

// Each line meets the tests in this order: Time:, Subj:, the end of the message ("/ main menu",
// a board prompt, the read prompt, the pager prompt, a channel prompt), EDIT, the next
// Message line, the telegram-read note, a rule line; any other line is text.
BodyStep BoardMessage::step(const common::Line& line) {
  switch (classify_board_line(line)) {
    case BoardLine::time:
      parse_time_line(line.view());
      return BodyStep::read_on;
    case BoardLine::subject:
      build_title_line(line.view(), sender_name_.view(), title_line_);
      if (keeps_whole_fields && whole_) subject_.assign(subject_text(line.view()));
      return BodyStep::read_on;
    case BoardLine::message_end:
      return BodyStep::write_item;
    case BoardLine::edit:
      return BodyStep::drop;
    case BoardLine::next_message:
      return BodyStep::write_before_next;
    case BoardLine::telegram_done:
      // The host's note that a telegram was read is no part of the message.
      return BodyStep::read_on;
    case BoardLine::rule:
      return BodyStep::rule;
    case BoardLine::text:
      break;
  }
  return BodyStep::store;
}

bool BoardMessage::write_to(ItemSink& items, common::TextWriter& writer, ItemBody& body) const {
  const int line_count = body.complete_lines() - (body.paged() ? 5 : 2);
  const BoardMessageFields fields{
      {item_number_.view(), board_label_.view(), sender_id_.view(), post_date_.view(),
       post_time_.view(), line_count, title_line_.view()},
      whole_number_.view(),
      whole_sender_name_.view(),
      subject_.view(),
      whole_time_.view()};
  return write_through(items, [&](auto& sink) { return sink.board_message(writer, fields, body); });
}

// "Message #0101 from: ABC01234 name": the number is the "#" and the non-space bytes among the
// four after it; the ID starts two bytes after the next ":" and runs to a space, the name is
// the rest. A field whose start cannot be found is empty with every field after it; a field
// without its closing delimiter runs to the end of the text.
void BoardMessage::parse_message_line(std::string_view line) {
  const std::string_view text = common::without_newline(line);
  const std::size_t hash = text.find('#');
  if (hash == std::string_view::npos) return;
  std::array<char, 5> number;
  std::size_t length = 0;
  for (const char c : common::sjis::cut(text.substr(hash), number.size())) {
    if (c != ' ') number[length++] = c;
  }
  item_number_.assign(std::string_view(number.data(), length));
  if (keeps_whole_fields && whole_) parse_whole_number(text, hash);

  const std::size_t after_number = hash + number.size();
  if (after_number >= text.size()) return;
  const std::size_t colon = text.find(':', after_number);
  if (colon == std::string_view::npos) return;
  const std::size_t id = colon + 2 < text.size() ? colon + 2 : text.size();
  const std::size_t space = text.find(' ', id);
  sender_id_.assign(text.substr(id, space - id));
  if (space == std::string_view::npos) return;
  sender_name_.assign(text.substr(space + 1));
  if (keeps_whole_fields && whole_) whole_sender_name_.assign(text.substr(space + 1));
}

// The whole number: "#" and, after any blanks, the bytes up to the next blank.
void BoardMessage::parse_whole_number(std::string_view text, std::size_t hash) {
  std::size_t digits = hash + 1;
  while (digits < text.size() && text[digits] == ' ') ++digits;
  const std::size_t number_end = std::min(text.find(' ', digits), text.size());
  std::array<char, common::max_line_bytes> whole;
  whole[0] = '#';
  const std::string_view rest =
      common::sjis::cut(text.substr(digits, number_end - digits), whole.size() - 1);
  std::copy(rest.begin(), rest.end(), whole.begin() + 1);
  whole_number_.assign(std::string_view(whole.data(), 1 + rest.size()));
}

// "Time: 90/12/20 21:05:30 Board: name": the date and, from the time on, the time to a space
// with its seconds left off, and the board label from two bytes after the next ":". Every
// Time: line names the board afresh.
void BoardMessage::parse_time_line(std::string_view line) {
  board_label_.clear();
  post_time_.clear();
  whole_time_.clear();
  const TimeLine fields = split_time_line(line);
  post_date_.assign(fields.date);
  const std::string_view rest = fields.from_time;
  if (rest.empty()) return;
  const std::size_t time_end = rest.find(' ');
  const std::string_view time = common::sjis::cut(rest.substr(0, time_end), 9);
  if (keeps_whole_fields && whole_) whole_time_.assign(time);
  // Hours and minutes: 9:05 of 9:05:30, 21:05 of 21:05:30.
  post_time_.assign(common::sjis::cut(time, time.size() > 4 && time[4] == ':' ? 4 : 5));
  if (time_end == std::string_view::npos) return;

  const std::size_t colon = rest.find(':', time_end);
  if (colon == std::string_view::npos) return;
  board_label_.assign(rest.substr(colon + 2 < rest.size() ? colon + 2 : rest.size()));
}

}  // namespace

}  // namespace morlex
