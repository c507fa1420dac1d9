// New-message lists: one board item, with a title line and no body, for each headline that the
// host listed under a board's prompt.
#include <string_view>

#include "morlex/conversion.h"
#include "morlex/line_tests.h"
#include "morlex/records.h"
#include "morlex/texts.h"

namespace morlex {

namespace {

using namespace std::string_view_literals;

// Where the board's name starts on its prompt line.
constexpr std::size_t name_start = 11;

void take_board_name(std::string_view prompt_line, BoardLabel& name);
bool is_ascii_space(char c);

}  // namespace

// Called with line_buf_ holding a board's prompt line. Looks for the heading of the board's
// new-message list and writes one item for each headline under it. The search ends with nothing
// converted at the board-number prompt or at a heading that says the list is empty; it also
// ends at a line that starts a board message, a private mail or another board's list, which is
// handed back so the scan loop reads it next. The board or channel prompt that ends the list is
// handed back too.
void Conversion::convert_headline_list() {
  BoardLabel board_name;
  take_board_name(line_buf_.view(), board_name);
  const std::uint64_t prompt_line = line_number_;
  // The board's number: the prompt line's first four bytes, its ASCII digits.
  const common::Line prompt = line_buf_;

  for (;;) {
    if (!read_line()) return;
    const std::string_view line = line_buf_.view();
    if (is_board_number_prompt(line)) return;
    if (is_message_start(line) || is_private_start(line) || is_headline_start(line)) {
      push_back(line_buf_);
      return;
    }
    if (!is_new_message_heading(line)) continue;
    if (is_none_notice(line)) return;
    break;
  }

  // Every headline's item has the number "#9999", the board's name, no sender, the date
  // "01/01/01", the time "00:00" and no lines.
  const HeadlineHeaders headers(board_name);
  while (read_line()) {
    const std::string_view line = line_buf_.view();
    if (is_blank_line(line) || is_pager_line(line)) continue;
    if (is_board_prompt(line) || is_channel_prompt(line)) {
      push_back(line_buf_);
      return;
    }
    const std::string_view title_line = common::without_newline(line);
    if (write_through(items_,
                      [&](auto& sink) { return sink.headline(writer_, headers, title_line); })) {
      finish_item();
    } else {
      ++left_out_count_;
    }
    if (stopped()) return;
  }
  if (reporting() && !stopped()) {
    report(prompt_line, {"new-message list of board ", prompt.view().substr(0, 4),
                         " cut off: the capture log ends inside it"});
  }
}

namespace {

// The board's name: from byte 11, after white space, up to the mark that follows it ("▼", or a
// half-width middle dot) or to the end of the line's text. The line is walked by whole
// characters, so a character whose second byte happens to be the mark's byte belongs to the
// name.
void take_board_name(std::string_view prompt_line, BoardLabel& name) {
  const std::string_view text = common::without_newline(prompt_line);
  std::size_t start = name_start;
  while (start < prompt_line.size() && is_ascii_space(prompt_line[start])) ++start;
  if (start >= text.size()) return;
  const std::string_view rest = text.substr(start);
  std::size_t i = 0;
  while (i < rest.size()) {
    const std::size_t n = common::sjis::char_length(rest, i);
    const std::string_view c = rest.substr(i, n);
    if (c == texts::down_triangle.cp932 || c == texts::middle_dot.cp932) break;
    i += n;
  }
  name.assign(rest.substr(0, i));
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

}  // namespace morlex
