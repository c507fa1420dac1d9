#include "morlex/line_tests.h"

#include "morlex/texts.h"

namespace morlex {

namespace {

using namespace std::string_view_literals;

constexpr auto pager_prompt = "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >"sv;
constexpr auto rule = "============================================================"sv;
static_assert(rule.size() == 60);
static_assert(pager_prompt.size() == 52);

bool begins(std::string_view line, std::string_view text) { return line.starts_with(text); }
bool holds(std::string_view line, std::string_view text) {
  return line.find(text) != std::string_view::npos;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_message_start(std::string_view line) { return begins(line, "Message"); }
bool is_private_start(std::string_view line) { return begins(line, "Private"); }
bool is_time_line(std::string_view line) { return begins(line, "Time:"); }
bool is_subject_line(std::string_view line) { return begins(line, "Subj:"); }
bool is_edit_line(std::string_view line) { return begins(line, "EDIT"); }
bool is_pager_line(std::string_view line) { return begins(line, "[RET]:"); }

bool is_board_prompt(std::string_view line) {
  return line.size() >= 5 && is_digit(line[0]) && is_digit(line[1]) && is_digit(line[2]) &&
         is_digit(line[3]) && line[4] == ':';
}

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
bool is_rule_line(std::string_view line) { return holds(line, rule); }
bool is_telegram_done(std::string_view line) { return holds(line, texts::telegram_done); }
bool is_telegram_notice_text(std::string_view line) {
  return holds(line, texts::telegram_notice);
}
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

}  // namespace morlex
