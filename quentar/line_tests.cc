#include "quentar/line_tests.h"

namespace quentar {

namespace {
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool is_reply_title(std::string_view line) {
  return line.size() >= 3 && upper(line[0]) == 'R' && upper(line[1]) == 'E' && line[2] == ':';
}

bool is_short_letterless_line(std::string_view line) {
  if (line.empty() || line.size() > 9) return false;
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) return false;
  }
  // A time of day such as "12:30" is a title, not a member's number.
  return line.size() < 3 || line[2] != ':';
}

}  // namespace quentar
