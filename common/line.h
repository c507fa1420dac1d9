// One text line as a single read of a capture log, reply file or settings file delivers it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace common {

// The longest piece one read delivers: a longer physical line arrives as several pieces.
inline constexpr std::size_t max_line_bytes = 80;

// A line is bytes plus a length: a zero byte is an ordinary byte. A complete line ends with
// its newline, which is part of the line; a piece of a longer line, or the last line of a file
// that lacks one, does not.
struct Line {
  std::array<char, max_line_bytes> bytes{};
  std::size_t size = 0;

  std::string_view view() const { return {bytes.data(), size}; }
  bool empty() const { return size == 0; }
  bool has_newline() const { return size != 0 && bytes[size - 1] == '\n'; }
  void clear() { size = 0; }
  // Sets the line to text, keeping at most max_line_bytes of it.
  void assign(std::string_view text);
};

// A line's text: the line less its newline, if it ends with one.
constexpr std::string_view without_newline(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  return line;
}

inline void Line::assign(std::string_view text) {
  size = text.size() < max_line_bytes ? text.size() : max_line_bytes;
  for (std::size_t i = 0; i < size; ++i) bytes[i] = text[i];
}

}  // namespace common
