// The parts of a mail message (RFC 5322) that morlex -m makes of a board message or a private
// mail: the date and time of the host, the header fields in ASCII with any other text in
// RFC 2047 encoded words and their lines folded, the addresses, the Message-ID, and the "From "
// line of an mbox (RFC 4155). Every text given here is UTF-8; every line ends in LF.
//
// They are made here, not by a MIME library: what a message of morlex needs is the B encoding of
// UTF-8 in unstructured text and in names, folding at blanks and between encoded words, and one
// fixed form of date, which a few hundred lines do and two independent readers (Python's email
// package and mutt) check in the tests. A library (GMime, vmime) would bring GLib or a C++ MIME
// framework into both programs' builds, and into the Windows programs, which link nothing but
// the system's libraries; and the C library's calendar calls differ between systems (no timegm
// on Windows, day and month names from the locale in strftime), so the calendar is here too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morlex/digest.h"

namespace morlex::mail {

// The domain of every address and Message-ID: a name that can never resolve (RFC 2606).
inline constexpr std::string_view domain = "zemra.invalid";

// A date and time as the host shows it, in its own time (+0900).
struct HostTime {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool has_seconds = false;
};

// The date and time of a Time: line: `date` "YY/MM/DD" (years 80 to 99 are 19xx, 00 to 79
// 20xx) and `time` "H:MM" or "HH:MM", with ":SS" or not, up to a blank or the end. Empty when
// either is not in that form or names no day or time there is (a 30 February, a 25th hour).
std::optional<HostTime> parse_host_time(std::string_view date, std::string_view time);
// Seconds since 1970-01-01 00:00 UTC.
std::int64_t utc_seconds(const HostTime& time);
// "Thu, 20 Dec 1990 21:05:30 +0900", without ":SS" when the host gave no seconds.
void append_date(const HostTime& time, std::string& out);
// The time `utc` as asctime(3) writes it, as the "From " line of an mbox has it in UTC:
// "Thu Dec 20 12:05:30 1990".
void append_asctime(std::int64_t utc, std::string& out);

// The address of the member with ID `id`: the ID as the local part where each of its bytes may
// stand in an atom, else each byte that may not (and "=") as "=" and two hex digits; "unknown"
// for an empty ID.
std::string address(std::string_view id);
// The same appended to `out`.
void append_address(std::string_view id, std::string& out);

// The Message-ID of an item whose identity is `key`: "<32 hex digits@zemra.invalid>".
std::string message_id(const ItemKey& key);
void append_message_id(const ItemKey& key, std::string& out);
// The identity of a board message (board, number, sender, date and time) and of a private
// mail (sender, receiver, date, time and subject), from the fields as the capture log has them.
ItemKey board_message_key(std::string_view board, std::string_view number,
                          std::string_view sender_id, std::string_view date, std::string_view time);
ItemKey private_mail_key(std::string_view sender_id, std::string_view receiver_id,
                         std::string_view date, std::string_view time, std::string_view subject);

// The longest start of `text` of at most `bytes` bytes that ends where a UTF-8 character ends.
std::size_t utf8_cut(std::string_view text, std::size_t bytes);

// Header fields appended to a string, each folded so that its lines stay within 76 columns where
// a blank allows, as RFC 2047 asks of a field with encoded words.
class Headers {
 public:
  explicit Headers(std::string& out) : out_(out) {}

  // "Name: text" for an unstructured field (Subject): text of printable ASCII as it is, any
  // other in encoded words.
  void text(std::string_view name, std::string_view text);
  // "Name: display-name <address>", the display name left out when empty, as atoms, a quoted
  // string, or encoded words.
  void mailbox(std::string_view name, std::string_view display_name, std::string_view address);
  // "Name: display-name :;", a group without members, which names where a message was posted.
  void group(std::string_view name, std::string_view display_name);
  // "Name: value", for a value of ASCII that needs no folding (Date, Message-ID).
  void plain(std::string_view name, std::string_view value);

 private:
  void start(std::string_view name);
  void end() { out_ += '\n'; }
  // Puts a blank and `token` on the line, or on a new line when it would pass the limit; with
  // `before` and `after` around it, as one token.
  void token(std::string_view token, std::string_view before = {}, std::string_view after = {});
  // Each word of `text`, the blanks between them left out, as a token.
  void words(std::string_view text);
  void encoded_words(std::string_view text);
  void phrase(std::string_view text);

  std::string& out_;
  std::size_t column_ = 0;
  // Nothing follows the field's name yet: its first token never goes on a line of its own.
  bool at_name_ = false;
};

}  // namespace morlex::mail
