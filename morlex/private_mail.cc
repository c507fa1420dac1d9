// Private mails: one mail item of the PC-VAN log for each mail the host showed.
#include <string>
#include <string_view>

#include "morlex/conversion.h"
#include "morlex/line_tests.h"
#include "morlex/records.h"

namespace morlex {

namespace {

using namespace std::string_view_literals;

// The mail being read: its fields, and what its body loop asks of it.
class PrivateMail {
 public:
  // `private_line` is the Private line that starts it. With `whole`, it keeps the whole
  // subject.
  PrivateMail(std::string_view private_line, bool whole) : whole_(whole) {
    parse_private_line(private_line);
  }

  static bool is_plain_text(std::string_view text) { return is_plain_mail_text(text); }
  BodyStep step(const common::Line& line);
  // For the report of what was left out: "private mail from DEF05678".
  std::string name() const { return "private mail from " + printable(sender_id_.view()); }
  static std::string_view why_dropped(const common::Line& line) {
    return is_edit_line(line.view()) ? "its reading ended with EDIT"sv
                                     : "its subject names a binary file"sv;
  }
  bool write_to(ItemSink& items, common::TextWriter& writer, ItemBody& body) const;

 private:
  void parse_private_line(std::string_view line);
  void parse_time_line(std::string_view line);

  bool whole_;
  Field<9> sender_id_;
  Field<79> sender_name_;
  Field<9> receiver_id_;
  Field<79> receiver_name_;
  Field<9> post_date_;
  Field<9> post_time_;
  TitleLine title_line_;
  // The whole subject, for the items that show it (mail messages).
  Field<common::max_line_bytes> subject_;
};

}  // namespace

// Called with line_buf_ holding the Private line. Gathers the mail up to the delete prompt and
// writes its item, or drops it at a "Binary" subject or an EDIT line.
Conversion::ScanStep Conversion::convert_private_mail() {
  PrivateMail mail(line_buf_.view(), whole_fields_);
  return convert_body(mail);
}

namespace {

// Each line meets the tests in this order: Time:, a Subj: line naming "Binary", another Subj:
// line, the delete prompt, EDIT, the telegram-read note, a rule line; any other line is text.
BodyStep PrivateMail::step(const common::Line& line) {
  switch (classify_mail_line(line)) {
    case MailLine::time:
      parse_time_line(line.view());
      return BodyStep::read_on;
    case MailLine::binary_subject:
      // A mail that carries a binary file is not converted.
      return BodyStep::drop;
    case MailLine::subject:
      build_title_line(line.view(), sender_name_.view(), title_line_);
      if (keeps_whole_fields && whole_) subject_.assign(subject_text(line.view()));
      return BodyStep::read_on;
    case MailLine::delete_prompt:
      return BodyStep::write_item;
    case MailLine::edit:
      return BodyStep::drop;
    case MailLine::telegram_done:
      // The host's note that a telegram was read is no part of the mail.
      return BodyStep::read_on;
    case MailLine::rule:
      return BodyStep::rule;
    case MailLine::text:
      break;
  }
  return BodyStep::store;
}

bool PrivateMail::write_to(ItemSink& items, common::TextWriter& writer, ItemBody& body) const {
  const PrivateMailFields fields{
      {"#00000001"sv, sender_id_.view(), sender_name_.view(), receiver_id_.view(),
       receiver_name_.view(), post_date_.view(), post_time_.view(), title_line_.view()},
      subject_.view()};
  return write_through(items, [&](auto& sink) { return sink.private_mail(writer, fields, body); });
}

// "Private mail from: ABC01234 name to: DEF05678 name": the sender's ID starts two bytes after
// the first ":" and runs to a space, the sender's name runs up to "to:" less the space before
// it, the receiver's ID starts after "to: " and runs to a space, the receiver's name is the
// rest. A mail that shows no sender ID (a space where it starts, no ":" at all, or nothing
// after it) is from "SYSOP". A field whose start cannot be found is empty with every field
// after it; without "to:" the sender's name is the rest of the text.
void PrivateMail::parse_private_line(std::string_view line) {
  const std::string_view text = common::without_newline(line);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 2 > text.size()) {
    sender_id_.assign("SYSOP");
    return;
  }
  const std::size_t id = colon + 2;
  const std::size_t id_end = text.find(' ', id);
  const std::string_view sender_id = text.substr(id, id_end - id);
  sender_id_.assign(sender_id.empty() ? "SYSOP" : sender_id);
  if (id_end == std::string_view::npos) return;

  const std::size_t name = id_end + 1;
  const std::size_t to = text.find("to:", name);
  if (to == std::string_view::npos) {
    sender_name_.assign(text.substr(name));
    return;
  }
  // Less the byte before "to:", normally a space; a double-byte character there goes whole.
  // A last byte that cannot be a second byte is a character of its own, so only a name that
  // ends in a possible second byte is walked from its start to find where its last one begins.
  std::string_view sender_name = text.substr(name, to - name);
  std::size_t last = 0;
  if (!sender_name.empty() &&
      !common::sjis::is_trail_byte(static_cast<unsigned char>(sender_name.back()))) {
    last = sender_name.size() - 1;
  } else {
    for (std::size_t i = 0; i < sender_name.size();
         i += common::sjis::char_length(sender_name, i)) {
      last = i;
    }
  }
  sender_name_.assign(sender_name.substr(0, last));

  const std::size_t receiver = to + 4;
  if (receiver > text.size()) return;
  const std::size_t receiver_end = text.find(' ', receiver);
  receiver_id_.assign(text.substr(receiver, receiver_end - receiver));
  if (receiver_end == std::string_view::npos) return;
  receiver_name_.assign(text.substr(receiver_end + 1));
}

// "Time: 90/12/20 21:05:30": the date, and the time to the end of the line.
void PrivateMail::parse_time_line(std::string_view line) {
  const TimeLine fields = split_time_line(line);
  post_date_.assign(fields.date);
  post_time_.assign(fields.from_time);
}

}  // namespace

}  // namespace morlex
