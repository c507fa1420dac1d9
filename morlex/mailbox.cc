#include "morlex/mailbox.h"

#include <array>
#include <cstring>

#include "morlex/mail_message.h"

namespace morlex {

namespace {

// The longest line a message may have, less its line end (RFC 5322, section 2.1.1).
constexpr std::size_t max_line_octets = 998;
// The longest line in code page 932 that cannot pass it in UTF-8, with a ">" before it.
constexpr std::size_t fast_line_bytes = (max_line_octets - 1) / Utf8Text::max_growth;
// The bytes of code page 932 whose UTF-8, and three bytes more, one room of the writer holds.
constexpr std::size_t room_bytes = (common::TextWriter::max_room - 3) / Utf8Text::max_growth;
static_assert(room_bytes >= fast_line_bytes);

// The body of a message as it goes to the writer: the stored lines of the item, in file form,
// each in UTF-8 with an LF. A line that begins with "From " after any number of ">" gets one ">"
// more (mboxrd), and one longer than max_line_octets goes on on the next line, which is quoted
// the same way.
class MailBody {
 public:
  MailBody(const Utf8Text& utf8, common::TextWriter& writer) : utf8_(utf8), writer_(writer) {}

  // The lines come in blocks, each line in file form (ending in CR LF; a CR stands nowhere
  // else), the last maybe only the start of one that the next block goes on with, which is
  // joined first. The lines of up to fast_line_bytes go straight into the writer's room, as
  // many at a time as its room holds: one room for every few lines, not one for each.
  void write_file_form(std::string_view bytes) {
    if (!pending_.empty() && !end_pending(bytes)) return;
    while (!bytes.empty()) {
      const std::size_t window = std::min(bytes.size(), room_bytes);
      char* const to = writer_.room_for(window * Utf8Text::max_growth + 3);
      std::size_t taken = 0;
      std::size_t put = 0;
      for (;;) {
        const std::string_view line =
            bytes.substr(taken, std::min(window - taken, fast_line_bytes));
        std::size_t n = put;
        if (needs_quote(line)) to[n++] = '>';
        const Utf8Text::Put converted = utf8_.put_to_cr(line, to + n);
        const std::size_t cr = taken + converted.taken;
        // The line ends past the window, or it is longer than fast_line_bytes.
        if (converted.taken == line.size()) break;
        n += converted.put;
        to[n++] = '\n';
        put = n;
        const bool lf = cr + 1 < bytes.size() && bytes[cr + 1] == '\n';
        taken = cr + (lf ? 2 : 1);
        if (taken >= window) break;
      }
      writer_.add_written(put);
      bytes.remove_prefix(taken);
      // A line that starts the window and does not end in it: the block ends inside the line,
      // or the line is longer than the window.
      if (taken == 0 && !end_pending(bytes)) return;
    }
  }
  // A last line without a newline (the capture log ended inside it) gets one.
  void finish() {
    if (!pending_.empty()) line(pending_);
    pending_.clear();
  }

 private:
  // Adds to the line held the bytes up to the next LF and converts it; false, with all of
  // `bytes` held, when there is none.
  bool end_pending(std::string_view& bytes) {
    const auto* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    if (lf == nullptr) {
      pending_.append(bytes);
      return false;
    }
    const std::size_t length = static_cast<std::size_t>(lf - bytes.data());
    pending_.append(bytes.substr(0, length));
    line(without_cr(pending_));
    pending_.clear();
    bytes.remove_prefix(length + 1);
    return true;
  }
  static std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  static bool needs_quote(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && line[at] == '>') ++at;
    return line.substr(at, 5) == "From ";
  }

  // Most lines are converted straight into the writer's room.
  void line(std::string_view text) {
    if (text.size() * Utf8Text::max_growth + 2 <= max_line_octets) {
      char* const to = writer_.room_for(text.size() * Utf8Text::max_growth + 3);
      std::size_t n = 0;
      if (needs_quote(text)) to[n++] = '>';
      n += utf8_.put(text, to + n);
      to[n++] = '\n';
      writer_.add_written(n);
      return;
    }
    utf8_line_.clear();
    utf8_.append(text, utf8_line_);
    std::string_view rest = utf8_line_;
    do {
      const bool quote = needs_quote(rest);
      const std::size_t take = mail::utf8_cut(rest, max_line_octets - (quote ? 1 : 0));
      if (quote) writer_.write_file_form(">");
      writer_.write_file_form(rest.substr(0, take));
      writer_.write_file_form("\n");
      rest.remove_prefix(take);
    } while (!rest.empty());
  }

  const Utf8Text& utf8_;
  common::TextWriter& writer_;
  std::string pending_;
  std::string utf8_line_;
};

}  // namespace

std::string_view MailItems::utf8(std::string_view text) {
  text_.clear();
  utf8_.append(text, text_);
  return text_;
}

// The mbox's "From " line carries the sender's address and the message's date in UTC, or the
// time of the run for a message without one.
bool MailItems::start(const ItemKey& key, std::string_view date, std::string_view time,
                      std::string_view sender_id, std::string_view sender_name, ItemBody& body) {
  id_.clear();
  mail::append_message_id(key, id_);
  if (seen_ != nullptr && !seen_->insert(message_id_key(id_))) {
    body.clear();
    return false;
  }
  const std::optional<mail::HostTime> host_time = mail::parse_host_time(date, time);
  date_.clear();
  if (host_time) mail::append_date(*host_time, date_);
  // The message's text keeps its memory from one message to the next.
  message_.clear();
  message_ += first_;
  first_.clear();
  sender_.clear();
  mail::append_address(sender_id, sender_);
  if (mbox_) {
    message_ += "From ";
    message_ += sender_;
    message_ += ' ';
    mail::append_asctime(host_time ? mail::utc_seconds(*host_time) : run_time_, message_);
    message_ += '\n';
  }
  const std::string& from = from_.line(sender_id, sender_name, [&](std::string& line) {
    mail::Headers(line).mailbox("From", utf8(sender_name), sender_);
  });
  message_ += from;
  return true;
}

void MailItems::finish(common::TextWriter& writer, std::string_view subject, ItemBody& body) {
  mail::Headers headers(message_);
  if (!subject.empty()) headers.text("Subject", utf8(subject));
  if (!date_.empty()) headers.plain("Date", date_);
  headers.plain("Message-ID", id_);
  message_ +=
      "MIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: 8bit\n"
      "\n";
  writer.write_file_form(message_);
  MailBody mail_body(utf8_, writer);
  body.hand_out(mail_body);
  mail_body.finish();
  if (mbox_) writer.write_file_form("\n");
}

// The board is named in To:, as a group without members: the readers of the board it was
// posted on.
bool MailItems::board_message(common::TextWriter& writer, const BoardMessageFields& fields,
                              ItemBody& body) {
  const BoardHeader& header = fields.header;
  const ItemKey key = mail::board_message_key(header.board_label, fields.number, header.sender_id,
                                              header.post_date, fields.time);
  if (!start(key, header.post_date, fields.time, header.sender_id, fields.sender_name, body)) {
    return false;
  }
  if (!header.board_label.empty()) {
    message_ += to_.line(header.board_label, {}, [&](std::string& line) {
      mail::Headers(line).group("To", utf8(header.board_label));
    });
  }
  finish(writer, fields.subject, body);
  return true;
}

bool MailItems::private_mail(common::TextWriter& writer, const PrivateMailFields& fields,
                             ItemBody& body) {
  const MailHeader& header = fields.header;
  const ItemKey key = mail::private_mail_key(header.sender_id, header.receiver_id, header.post_date,
                                             header.post_time, fields.subject);
  if (!start(key, header.post_date, header.post_time, header.sender_id, header.sender_name, body)) {
    return false;
  }
  if (!header.receiver_id.empty()) {
    message_ += to_.line(header.receiver_id, header.receiver_name, [&](std::string& line) {
      receiver_.clear();
      mail::append_address(header.receiver_id, receiver_);
      mail::Headers(line).mailbox("To", utf8(header.receiver_name), receiver_);
    });
  }
  finish(writer, fields.subject, body);
  return true;
}

bool UnseenPcvanItems::write_header(common::TextWriter& writer, std::string_view header) {
  if (!seen_.insert(pcvan_item_key(header))) return false;
  writer.write_file_form(header);
  return true;
}

bool UnseenPcvanItems::write_item(common::TextWriter& writer, std::string_view header,
                                  ItemBody& body) {
  if (!write_header(writer, header)) {
    body.clear();
    return false;
  }
  body.write_item_body(writer);
  return true;
}

bool UnseenPcvanItems::board_message(common::TextWriter& writer, const BoardMessageFields& fields,
                                     ItemBody& body) {
  std::array<char, max_header_bytes> bytes;
  return write_item(
      writer, std::string_view(bytes.data(), put_board_header(bytes.data(), fields.header)), body);
}

bool UnseenPcvanItems::private_mail(common::TextWriter& writer, const PrivateMailFields& fields,
                                    ItemBody& body) {
  std::array<char, max_header_bytes> bytes;
  return write_item(
      writer, std::string_view(bytes.data(), put_mail_header(bytes.data(), fields.header)), body);
}

bool UnseenPcvanItems::headline(common::TextWriter& writer, const HeadlineHeaders& headers,
                                std::string_view title_line) {
  std::array<char, max_header_bytes> bytes;
  return write_header(writer,
                      std::string_view(bytes.data(), headers.put(bytes.data(), title_line)));
}

// The machine's name stands in every file's name, with "/" and ":", which a name of the
// Maildir may not hold, written as "\057" and "\072".
MaildirSink::MaildirSink(std::string directory)
    : directory_(std::move(directory)), process_(common::process_id()) {
  for (const char c : common::host_name()) {
    if (c == '/') {
      host_ += "\\057";
    } else if (c == ':') {
      host_ += "\\072";
    } else {
      host_ += c;
    }
  }
  if (host_.empty()) host_ = "localhost";
}

void MaildirSink::begin_write() { common::begin_uninterrupted(); }
void MaildirSink::end_write() { common::end_uninterrupted(); }

// SECONDS.MMICROSECONDSPPROCESSQCOUNT.HOST, which no other delivery on this machine has made,
// or will make, in the same microsecond of the same process.
std::string MaildirSink::unique_name() {
  const common::WallClock now = common::wall_clock();
  return std::to_string(now.seconds) + ".M" + std::to_string(now.microseconds) + "P" +
         std::to_string(process_) + "Q" + std::to_string(++deliveries_) + "." + host_;
}

// A write is one whole message. What failed is noted, and nothing of it stays in tmp/.
std::size_t MaildirSink::write(std::string_view message) {
  const std::string name = unique_name();
  const std::string tmp = directory_ + "/tmp/" + name;
  const std::string delivered = directory_ + "/new/" + name;
  std::unique_ptr<common::NewFile> file = common::create_new_file(tmp, why_);
  if (!file) {
    failed_path_ = tmp;
    return 0;
  }
  why_.clear();
  const bool written = file->write(message);
  const bool closed = file->close();
  if (written && closed && common::move_new_file(tmp, delivered, why_)) return message.size();
  failed_path_ = written && closed ? delivered : tmp;
  common::remove_file(tmp);
  return 0;
}

bool make_maildir(const std::string& directory, std::string& failed_path, std::string& why) {
  for (const std::string& dir :
       {directory, directory + "/cur", directory + "/new", directory + "/tmp"}) {
    if (!common::make_directory(dir, why)) {
      failed_path = dir;
      return false;
    }
  }
  return true;
}

}  // namespace morlex
