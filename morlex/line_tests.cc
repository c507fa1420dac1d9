#include "morlex/line_tests.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "morlex/texts.h"

namespace morlex {

namespace {

bool begins(std::string_view line, std::string_view text) { return line.starts_with(text); }
bool holds(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
bool is_read_prompt(std::string_view line) { return holds(line, texts::read_prompt.cp932); }
bool is_pager_prompt(std::string_view line) { return holds(line, pager_prompt_text); }
bool is_rule_line(std::string_view line) { return holds(line, rule_text); }
bool is_telegram_done(std::string_view line) { return holds(line, texts::telegram_done.cp932); }
bool is_telegram_notice_text(std::string_view line) {
  return holds(line, texts::telegram_notice.cp932);
}
bool is_delete_prompt(std::string_view line) { return holds(line, texts::delete_prompt.cp932); }
bool is_binary_subject(std::string_view line) { return holds(line, binary_text); }
bool is_board_number_prompt(std::string_view line) {
  return holds(line, texts::board_number_prompt.cp932);
}
bool is_new_message_heading(std::string_view line) {
  return holds(line, texts::new_message_heading.cp932);
}
bool is_none_notice(std::string_view line) { return holds(line, texts::none_notice.cp932); }

bool is_skip_notice(std::string_view line) {
  return holds(line, "Skipped.") || holds(line, texts::no_unread.cp932) || holds(line, "found.") ||
         holds(line, texts::skip.cp932);
}

BoardLine classify_board_line(const common::Line& line) {
  return detail::first_rule_passed<board_rules, BoardLine>(
      line.view(), std::make_index_sequence<std::size(board_rules)>{});
}

MailLine classify_mail_line(const common::Line& line) {
  return detail::first_rule_passed<mail_rules, MailLine>(
      line.view(), std::make_index_sequence<std::size(mail_rules)>{});
}

}  // namespace morlex
