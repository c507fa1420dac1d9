#include "morlex/mail_message.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace morlex::mail {

namespace {

constexpr std::string_view weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The host's time is nine hours ahead of UTC.
constexpr std::int64_t host_offset_seconds = 9 * 3600;
// The longest line of a field with encoded words (RFC 2047, section 2).
constexpr std::size_t line_limit = 76;
// "=?UTF-8?B?" and "?=".
constexpr std::string_view word_start = "=?UTF-8?B?";
constexpr std::string_view word_end = "?=";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
int two_digits(std::string_view s, std::size_t at) {
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int days_in_month(int year, int month) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to the date (the proleptic Gregorian calendar).
std::int64_t days_from_epoch(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

struct CivilTime {
  int year, month, day, hour, minute, second, weekday;
};
CivilTime civil_from_seconds(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime t{};
  t.weekday = static_cast<int>(((days % 7) + 7) % 7);
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  t.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(year_of_era + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// Two digits at `to`; answers the place after them.
char* put_two(int n, char* to) {
  to[0] = static_cast<char>('0' + n / 10);
  to[1] = static_cast<char>('0' + n % 10);
  return to + 2;
}
char* put_text(std::string_view text, char* to) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}
// "HH:MM", and ":SS" with `seconds`.
char* put_time_of_day(int hour, int minute, int second, bool seconds, char* to) {
  to = put_two(hour, to);
  *to++ = ':';
  to = put_two(minute, to);
  if (seconds) {
    *to++ = ':';
    to = put_two(second, to);
  }
  return to;
}
// The decimal digits of `n`, with a "-" before them when it is negative.
char* put_number(std::int64_t n, char* to) {
  char digits[20];
  std::size_t count = 0;
  // The last digit first, from a value that stays negative so the least value has one too.
  std::int64_t rest = n < 0 ? n : -n;
  do {
    digits[count++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (n < 0) *to++ = '-';
  while (count != 0) *to++ = digits[--count];
  return to;
}

// atext of RFC 5322: letters, digits and these; one look in a table for each byte.
constexpr std::array<bool, 256> atext_bytes = [] {
  std::array<bool, 256> bytes{};
  for (unsigned c = 'a'; c <= 'z'; ++c) bytes[c] = true;
  for (unsigned c = 'A'; c <= 'Z'; ++c) bytes[c] = true;
  for (unsigned c = '0'; c <= '9'; ++c) bytes[c] = true;
  for (const char c : std::string_view("!#$%&'*+-/=?^_`{|}~")) {
    bytes[static_cast<unsigned char>(c)] = true;
  }
  return bytes;
}();
bool is_atext(char c) { return atext_bytes[static_cast<unsigned char>(c)]; }
bool is_printable_ascii(std::string_view text) {
  for (const char c : text) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

// A text that may stand as it is in a field whose line starts with `taken` columns: printable
// ASCII that no reader would take for an encoded word, with no word too long for a line of its
// own (where an encoded word can be split, a word of ASCII cannot).
bool stays_plain(std::string_view text, std::size_t taken) {
  if (!is_printable_ascii(text) || text.find("=?") != std::string_view::npos) return false;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    if (std::max(taken, std::size_t{1}) + blank - at > line_limit) return false;
    at = blank + 1;
  }
  return true;
}

unsigned byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

std::size_t base64_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// The base64 digits of `bytes` at `to`, base64_size() of them.
void put_base64(std::string_view bytes, char* to) {
  constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = byte_at(bytes, i) << 16 | byte_at(bytes, i + 1) << 8 | byte_at(bytes, i + 2);
    to[0] = digits[v >> 18];
    to[1] = digits[(v >> 12) & 63];
    to[2] = digits[(v >> 6) & 63];
    to[3] = digits[v & 63];
    to += 4;
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = byte_at(bytes, i) << 16 | (two ? byte_at(bytes, i + 1) << 8 : 0u);
    to[0] = digits[v >> 18];
    to[1] = digits[(v >> 12) & 63];
    to[2] = two ? digits[(v >> 6) & 63] : '=';
    to[3] = '=';
  }
}

}  // namespace

std::size_t utf8_cut(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text.size();
  while (bytes != 0 && (static_cast<unsigned char>(text[bytes]) & 0xc0) == 0x80) --bytes;
  return bytes;
}

std::optional<HostTime> parse_host_time(std::string_view date, std::string_view time) {
  if (date.size() != 8 || date[2] != '/' || date[5] != '/') return std::nullopt;
  for (const std::size_t at : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (!is_digit(date[at])) return std::nullopt;
  }
  HostTime t;
  const int yy = two_digits(date, 0);
  t.year = yy >= 80 ? 1900 + yy : 2000 + yy;
  t.month = two_digits(date, 3);
  t.day = two_digits(date, 6);
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month)) {
    return std::nullopt;
  }
  time = time.substr(0, time.find(' '));
  const std::size_t colon = time.find(':');
  if (colon != 1 && colon != 2) return std::nullopt;
  const std::string_view hours = time.substr(0, colon);
  const std::string_view rest = time.substr(colon + 1);
  if (!is_digit(hours[0]) || !is_digit(hours.back())) return std::nullopt;
  if (rest.size() != 2 && (rest.size() != 5 || rest[2] != ':')) return std::nullopt;
  if (!is_digit(rest[0]) || !is_digit(rest[1])) return std::nullopt;
  t.hour = hours.size() == 1 ? hours[0] - '0' : two_digits(hours, 0);
  t.minute = two_digits(rest, 0);
  if (rest.size() == 5) {
    if (!is_digit(rest[3]) || !is_digit(rest[4])) return std::nullopt;
    t.second = two_digits(rest, 3);
    t.has_seconds = true;
  }
  if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}

std::int64_t utc_seconds(const HostTime& t) {
  return days_from_epoch(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
         t.second - host_offset_seconds;
}

// Each is made in a buffer of its own and appended in one piece.
void append_date(const HostTime& t, std::string& out) {
  char text[32];
  char* to = text;
  const std::int64_t days = days_from_epoch(t.year, t.month, t.day);
  to = put_text(weekdays[((days % 7) + 7) % 7], to);
  to = put_text(", ", to);
  if (t.day >= 10) *to++ = static_cast<char>('0' + t.day / 10);
  *to++ = static_cast<char>('0' + t.day % 10);
  *to++ = ' ';
  to = put_text(months[t.month - 1], to);
  *to++ = ' ';
  to = put_two(t.year / 100, to);
  to = put_two(t.year % 100, to);
  *to++ = ' ';
  to = put_time_of_day(t.hour, t.minute, t.second, t.has_seconds, to);
  to = put_text(" +0900", to);
  out.append(text, static_cast<std::size_t>(to - text));
}

void append_asctime(std::int64_t utc, std::string& out) {
  char text[48];
  char* to = text;
  const CivilTime t = civil_from_seconds(utc);
  to = put_text(weekdays[t.weekday], to);
  *to++ = ' ';
  to = put_text(months[t.month - 1], to);
  *to++ = ' ';
  *to++ = t.day < 10 ? ' ' : static_cast<char>('0' + t.day / 10);
  *to++ = static_cast<char>('0' + t.day % 10);
  *to++ = ' ';
  to = put_time_of_day(t.hour, t.minute, t.second, true, to);
  *to++ = ' ';
  to = put_number(t.year, to);
  out.append(text, static_cast<std::size_t>(to - text));
}

// The ID's bytes take at most three bytes each, after the room made for them once.
void append_address(std::string_view id, std::string& out) {
  constexpr std::string_view unknown = "unknown";
  std::size_t at = out.size();
  out.resize(at + std::max(unknown.size(), 3 * id.size()) + 1 + domain.size());
  char* const start = out.data();
  char* to = start + at;
  if (id.empty()) to = put_text(unknown, to);
  for (const char c : id) {
    if (is_atext(c) && c != '=') {
      *to++ = c;
    } else {
      constexpr std::string_view hex = "0123456789ABCDEF";
      to[0] = '=';
      to[1] = hex[static_cast<unsigned char>(c) >> 4];
      to[2] = hex[static_cast<unsigned char>(c) & 15];
      to += 3;
    }
  }
  *to++ = '@';
  to = put_text(domain, to);
  at = static_cast<std::size_t>(to - start);
  out.resize(at);
}

std::string address(std::string_view id) {
  std::string out;
  append_address(id, out);
  return out;
}

void append_message_id(const ItemKey& key, std::string& out) {
  constexpr std::string_view hex = "0123456789abcdef";
  char text[32 + domain.size() + 3];
  char* to = text;
  *to++ = '<';
  for (const std::uint64_t half : {key.high, key.low}) {
    for (int shift = 60; shift >= 0; shift -= 4) *to++ = hex[(half >> shift) & 15];
  }
  *to++ = '@';
  to = put_text(domain, to);
  *to++ = '>';
  out.append(text, static_cast<std::size_t>(to - text));
}

std::string message_id(const ItemKey& key) {
  std::string id;
  append_message_id(key, id);
  return id;
}

ItemKey board_message_key(std::string_view board, std::string_view number,
                          std::string_view sender_id, std::string_view date,
                          std::string_view time) {
  Sha256 sha;
  sha.add_field("b");
  for (const std::string_view field : {board, number, sender_id, date, time}) sha.add_field(field);
  return item_key(sha.finish());
}

ItemKey private_mail_key(std::string_view sender_id, std::string_view receiver_id,
                         std::string_view date, std::string_view time, std::string_view subject) {
  Sha256 sha;
  sha.add_field("m");
  for (const std::string_view field : {sender_id, receiver_id, date, time, subject}) {
    sha.add_field(field);
  }
  return item_key(sha.finish());
}

void Headers::start(std::string_view name) {
  out_ += name;
  out_ += ':';
  column_ = name.size() + 1;
  at_name_ = true;
}

void Headers::token(std::string_view token, std::string_view before, std::string_view after) {
  const std::size_t size = before.size() + token.size() + after.size();
  if (column_ + 1 + size > line_limit && column_ != 0 && !at_name_) {
    out_ += '\n';
    column_ = 0;
  }
  out_ += ' ';
  out_ += before;
  out_ += token;
  out_ += after;
  column_ += 1 + size;
  at_name_ = false;
}

void Headers::words(std::string_view text) {
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t blank = std::min(text.find(' ', at), text.size());
    token(text.substr(at, blank - at));
    at = blank + 1;
  }
}

// Each word holds as many whole characters as fit the room left on its line, so no character is
// split between two words (RFC 2047, section 5); a line with no room for one more character
// ends first. The blanks between the words are not part of the text.
void Headers::encoded_words(std::string_view text) {
  while (!text.empty()) {
    // The blank before the word, and its start and end, come first.
    const std::size_t used = column_ + 1 + word_start.size() + word_end.size();
    const std::size_t bytes = used < line_limit ? (line_limit - used) / 4 * 3 : 0;
    const std::size_t take = utf8_cut(text, bytes);
    if (take == 0 && column_ != 0) {
      out_ += '\n';
      column_ = 0;
      continue;
    }
    const std::string_view piece = text.substr(0, take == 0 ? 1 : take);
    const std::size_t word_size = word_start.size() + base64_size(piece.size()) + word_end.size();
    const std::size_t at = out_.size();
    out_.resize(at + 1 + word_size);
    char* to = out_.data() + at;
    *to++ = ' ';
    to = put_text(word_start, to);
    put_base64(piece, to);
    put_text(word_end, to + base64_size(piece.size()));
    column_ += 1 + word_size;
    at_name_ = false;
    text.remove_prefix(take == 0 ? 1 : take);
  }
}

// Atoms when the text is atoms with single blanks between them, a quoted string when it is
// other printable ASCII, encoded words when it is anything else.
void Headers::phrase(std::string_view text) {
  if (!stays_plain(text, column_ + 1)) {
    encoded_words(text);
    return;
  }
  bool atoms = !text.empty() && text.front() != ' ' && text.back() != ' ' &&
               text.find("  ") == std::string_view::npos;
  for (const char c : text) atoms = atoms && (c == ' ' || is_atext(c));
  if (atoms) {
    words(text);
    return;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // A quoted string is never folded: one too long for its line is encoded words instead.
  if (column_ + 1 + quoted.size() > line_limit) {
    encoded_words(text);
    return;
  }
  token(quoted);
}

// Printable ASCII is folded at its blanks: each goes to the start of the next line where the
// line would pass the limit, and unfolding gives the text back.
void Headers::text(std::string_view name, std::string_view text) {
  start(name);
  if (!stays_plain(text, column_ + 1)) {
    encoded_words(text);
  } else {
    words(text);
  }
  end();
}

void Headers::mailbox(std::string_view name, std::string_view display_name,
                      std::string_view address) {
  start(name);
  if (display_name.empty()) {
    token(address);
  } else {
    phrase(display_name);
    token(address, "<", ">");
  }
  end();
}

void Headers::group(std::string_view name, std::string_view display_name) {
  start(name);
  phrase(display_name);
  // The blank after the name is part of its last word; without it an encoded word would run
  // into the ":". Where the line has no room for them, they go on the next.
  if (column_ + 3 > line_limit) {
    out_ += '\n';
    column_ = 0;
  }
  out_ += " :;";
  column_ += 3;
  end();
}

void Headers::plain(std::string_view name, std::string_view value) {
  start(name);
  out_ += ' ';
  out_ += value;
  end();
}

}  // namespace morlex::mail
