// The writer of a PC-VAN log item's header: its text put in file form straight into memory,
// piece by piece, after a layout made of fixed texts, fields, fields padded to a width and line
// ends. records.cc holds the layouts of the board item and the mail item and includes this; so
// does its test, with layouts of its own. What is here is in an unnamed namespace: the compiler
// may then call these small functions as suits it best, which keeps MORLEX.EXE's code small.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

namespace morlex::header {
namespace {

// Copies of a fixed size, the last overlapping the one before as far as needed. The header
// writer's copies are made here, in its pieces' code; the fields' through copy_field_bytes.
inline void copy_bytes(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The text of a header, put in file form straight into memory that has room for it: the
// writer's room, or the top of a headline's header. A write of its own for every field cost
// more than the fields themselves. A field holds no newline (each is cut from the text of one
// line), so only end_line() makes one, already as CR LF.
class HeaderText {
 public:
  // `to` has room for what is written and `padding_slack` bytes after it: the last piece of
  // padding may reach up to 15 bytes past what its width counts.
  explicit HeaderText(char* to) : to_(to) {}
  // Most pieces are a few bytes.
  void write(std::string_view text) {
    copy_bytes(to_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  // Padding goes in as pieces of 16 spaces, as many as cover `count`, and what follows writes
  // over those past it; padding of the items' widths is one piece.
  void spaces(std::size_t count) {
    std::size_t at = 0;
    do {
      std::memset(to_ + size_ + at, ' ', padding_slack);
      at += padding_slack;
    } while (at < count);
    size_ += count;
  }
  void end_line() { write("\r\n"); }
  std::size_t size() const { return size_; }

  static constexpr std::size_t padding_slack = 16;

 private:
  char* to_;
  std::size_t size_ = 0;
};

// One piece of a header's layout: a fixed text, a field as it is, a field padded with spaces
// to a width on its right (left) or on its left (right), or a line end.
struct Piece {
  enum Kind : unsigned char { fixed_text, field_text, padded_left, padded_right, end_of_line };
  Kind kind;
  std::string_view text = {};
  std::size_t field = 0;
  std::size_t width = 0;
};
constexpr Piece fixed(std::string_view text) { return {Piece::fixed_text, text}; }
constexpr Piece field(std::size_t f) { return {Piece::field_text, {}, f}; }
constexpr Piece left(std::size_t f, std::size_t width) {
  return {Piece::padded_left, {}, f, width};
}
constexpr Piece right(std::size_t f, std::size_t width) {
  return {Piece::padded_right, {}, f, width};
}
constexpr Piece line_end{Piece::end_of_line};

// What a layout writes besides its fields: each fixed text, each line end, and at most the
// whole width of a padded field in spaces. A header's room is this, its fields and the padding
// slack.
template <std::size_t N>
constexpr std::size_t layout_bytes(const Piece (&layout)[N]) {
  std::size_t bytes = 0;
  for (const Piece& piece : layout) {
    switch (piece.kind) {
      case Piece::fixed_text:
        bytes += piece.text.size();
        break;
      case Piece::end_of_line:
        bytes += 2;
        break;
      case Piece::padded_left:
      case Piece::padded_right:
        bytes += piece.width;
        break;
      case Piece::field_text:
        break;
    }
  }
  return bytes;
}
template <std::size_t N>
std::size_t field_bytes(const std::array<std::string_view, N>& fields) {
  std::size_t bytes = 0;
  for (const std::string_view f : fields) bytes += f.size();
  return bytes;
}

// A field and the spaces after it, or before it, up to `width`.
inline void write_left(HeaderText& writer, std::string_view text, std::size_t width) {
  writer.write(text);
  if (text.size() < width) writer.spaces(width - text.size());
}

inline void write_right(HeaderText& writer, std::string_view text, std::size_t width) {
  if (text.size() < width) writer.spaces(width - text.size());
  writer.write(text);
}

// Puts the pieces of `Layout` with `fields`, each piece known when the code is made, so each
// fixed text is copied in copies of its own size.
template <const auto& Layout, std::size_t I, std::size_t N>
void put_piece(HeaderText& writer, const std::array<std::string_view, N>& fields) {
  constexpr Piece piece = Layout[I];
  if constexpr (piece.kind == Piece::fixed_text) {
    writer.write(piece.text);
  } else if constexpr (piece.kind == Piece::field_text) {
    writer.write(fields[piece.field]);
  } else if constexpr (piece.kind == Piece::padded_left) {
    write_left(writer, fields[piece.field], piece.width);
  } else if constexpr (piece.kind == Piece::padded_right) {
    write_right(writer, fields[piece.field], piece.width);
  } else {
    writer.end_line();
  }
}
template <const auto& Layout, std::size_t N, std::size_t... I>
void put_pieces(HeaderText& writer, const std::array<std::string_view, N>& fields,
                std::index_sequence<I...>) {
  (put_piece<Layout, I>(writer, fields), ...);
}
template <const auto& Layout, std::size_t N>
void put(HeaderText& writer, const std::array<std::string_view, N>& fields) {
  put_pieces<Layout>(writer, fields, std::make_index_sequence<std::size(Layout)>{});
}

}  // namespace
}  // namespace morlex::header
