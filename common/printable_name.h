// A path as the console echoes it: a name may hold any byte, and a control byte sent to a
// terminal would move its cursor, clear its screen or set its title.
#pragma once

#include <string>
#include <string_view>

namespace common {

// `path` with every byte below 0x20 and the byte 0x7F shown as "?", on a terminal and off it.
// Shift-JIS and UTF-8 names show as typed: no byte of their characters is one of these.
inline std::string printable_name(std::string_view path) {
  std::string shown(path);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = '?';
  }
  return shown;
}

// The line under a usage text or a fatal message that names the file and gives the system's
// reason: "PROGRAM: PATH: REASON", both shown as printable_name shows them.
inline std::string reason_line(std::string_view program, std::string_view path,
                               std::string_view reason) {
  std::string s(program);
  s += ": ";
  s += printable_name(path);
  s += ": ";
  s += printable_name(reason);
  s += '\n';
  return s;
}

}  // namespace common
