// Private mails: one mail item of the PC-VAN log for each mail the host showed.
#include <string_view>

#include "morlex/conversion.h"
#include "morlex/line_tests.h"
#include "morlex/records.h"

namespace morlex {

namespace {

using namespace std::string_view_literals;

// The fields of the mail being read.
struct PrivateMail {
  Field<9> sender_id;
  Field<79> sender_name;
  Field<9> receiver_id;
  Field<79> receiver_name;
  Field<9> post_date;
  Field<9> post_time;
  TitleLine title_line;
};

void parse_private_line(std::string_view line, PrivateMail& mail);
void parse_time_line(std::string_view line, PrivateMail& mail);

}  // namespace

// Called with line_buf_ holding the Private line. Gathers the mail up to the delete prompt and
// writes its item, or drops it at a "Binary" subject or an EDIT line. Always returns 1; line_buf_
// holds the line that ended the mail, or is empty when the capture log ended or the table of
// stored lines filled up, since nothing of the mail is to be examined again.
int Conversion::convert_private_mail() {
  PrivateMail mail;
  parse_private_line(line_buf_.view(), mail);
  body_.clear();

  const auto write_item = [&] {
    write_mail_header(writer_,
                      {"#00000001"sv, mail.sender_id.view(), mail.sender_name.view(),
                       mail.receiver_id.view(), mail.receiver_name.view(), mail.post_date.view(),
                       mail.post_time.view(), mail.title_line.view()});
    body_.write_item_body(writer_);
    finish_item();
  };

  // Each line meets the tests in this order: Time:, a Subj: line naming "Binary", another Subj:
  // line, the delete prompt, EDIT, the telegram-read note, a rule line; any other line is text.
  for (;;) {
    // Most lines are plain text: they go into the body in runs, straight from the reader.
    const PlainRun run = store_plain_run(
        [](std::string_view text) COMMON_ALWAYS_INLINE { return is_plain_mail_text(text); });
    if (run == PlainRun::table_full) {
      write_item();
      line_buf_.clear();
      return 1;
    }
    if (run == PlainRun::stored) continue;
    if (!read_line()) break;
    switch (classify_mail_line(line_buf_)) {
      case MailLine::time:
        parse_time_line(line_buf_.view(), mail);
        break;
      case MailLine::binary_subject:
        // A mail that carries a binary file is not converted.
        body_.clear();
        return 1;
      case MailLine::subject:
        build_title_line(line_buf_.view(), mail.sender_name.view(), mail.title_line);
        break;
      case MailLine::delete_prompt:
        write_item();
        return 1;
      case MailLine::edit:
        body_.clear();
        return 1;
      case MailLine::telegram_done:
        // The host's note that a telegram was read is no part of the mail.
        break;
      case MailLine::rule:
        if (skip_telegram()) break;  // a whole telegram frame was passed over
        [[fallthrough]];             // else the rule line is text
      case MailLine::text:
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

// "Private mail from: ABC01234 name to: DEF05678 name": the sender's ID starts two bytes after
// the first ":" and runs to a space, the sender's name runs up to "to:" less the space before
// it, the receiver's ID starts after "to: " and runs to a space, the receiver's name is the
// rest. A mail that shows no sender ID (a space where it starts, no ":" at all, or nothing
// after it) is from "SYSOP". A field whose start cannot be found is empty with every field
// after it; without "to:" the sender's name is the rest of the text.
void parse_private_line(std::string_view line, PrivateMail& mail) {
  const std::string_view text = line_text(line);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 2 > text.size()) {
    mail.sender_id.assign("SYSOP");
    return;
  }
  const std::size_t id = colon + 2;
  const std::size_t id_end = text.find(' ', id);
  const std::string_view sender_id = text.substr(id, id_end - id);
  mail.sender_id.assign(sender_id.empty() ? "SYSOP" : sender_id);
  if (id_end == std::string_view::npos) return;

  const std::size_t name = id_end + 1;
  const std::size_t to = text.find("to:", name);
  if (to == std::string_view::npos) {
    mail.sender_name.assign(text.substr(name));
    return;
  }
  // Less the byte before "to:", normally a space; a double-byte character there goes whole.
  std::string_view sender_name = text.substr(name, to - name);
  std::size_t last = 0;
  for (std::size_t i = 0; i < sender_name.size(); i += common::sjis::char_length(sender_name, i)) {
    last = i;
  }
  mail.sender_name.assign(sender_name.substr(0, last));

  const std::size_t receiver = to + 4;
  if (receiver > text.size()) return;
  const std::size_t receiver_end = text.find(' ', receiver);
  mail.receiver_id.assign(text.substr(receiver, receiver_end - receiver));
  if (receiver_end == std::string_view::npos) return;
  mail.receiver_name.assign(text.substr(receiver_end + 1));
}

// "Time: 90/12/20 21:05:30": the date from byte 6 to a space, the time from the next digit to
// the end of the line.
void parse_time_line(std::string_view line, PrivateMail& mail) {
  mail.post_date.clear();
  mail.post_time.clear();
  const std::string_view text = line_text(line);
  constexpr std::size_t date_start = 6;
  if (date_start > text.size()) return;
  const std::size_t date_end = text.find(' ', date_start);
  mail.post_date.assign(text.substr(date_start, date_end - date_start));
  if (date_end == std::string_view::npos) return;
  const std::size_t digit = text.find_first_of("0123456789", date_end);
  if (digit == std::string_view::npos) return;
  mail.post_time.assign(text.substr(digit));
}

}  // namespace

}  // namespace morlex
