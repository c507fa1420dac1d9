// Japanese texts spelt once, in UTF-8 as the sources are, and their code page 932 bytes made
// from that spelling by the compiler: a program holds the bytes as constants and converts
// nothing when it runs. The compiler converts as iconv's CP932 does, by the table of
// cp932_table.h, which no program holds. A character that code page 932 lacks, or bytes that
// are no UTF-8, stop the compilation; so does a character that iconv writes as the code of
// another one (¢ as ￠, 〜 as ～), which no code page 932 text reads as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "common/cp932_table.h"

namespace common {

// A string literal as a template argument: each text gets bytes of its own.
template <std::size_t N>
struct Utf8Literal {
  char bytes[N];
  constexpr Utf8Literal(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
  constexpr std::string_view view() const { return {bytes, N - 1}; }
};

// A Japanese text in UTF-8 and in code page 932, as a value.
struct JapaneseText {
  std::string_view utf8;
  std::string_view cp932;
};

namespace cp932_detail {

// What stands in for a character that is not there.
inline constexpr char32_t no_scalar = 0xffffffff;
inline constexpr std::uint16_t no_code = 0xffff;

struct Character {
  char32_t scalar;     // no_scalar for a byte that begins no well-formed UTF-8 character
  std::size_t length;  // of its UTF-8 form; 1 for such a byte
};

// The character whose UTF-8 form begins at byte `at` of `text`. Well formed is the shortest
// form of a scalar value: no surrogate, nothing past U+10FFFF.
constexpr Character decode(std::string_view text, std::size_t at) {
  const auto first = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  char32_t scalar = first;
  char32_t least = 0;
  if (first >= 0xf0 && first <= 0xf4) {
    length = 4, scalar = first & 0x07, least = 0x10000;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3, scalar = first & 0x0f, least = 0x800;
  } else if (first >= 0xc2 && first <= 0xdf) {
    length = 2, scalar = first & 0x1f, least = 0x80;
  } else if (first >= 0x80) {
    return {no_scalar, 1};
  }
  if (text.size() - at < length) return {no_scalar, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return {no_scalar, 1};
    scalar = (scalar << 6) | (next & 0x3f);
  }
  if (scalar < least || scalar > 0x10ffff || (scalar >= 0xd800 && scalar <= 0xdfff)) {
    return {no_scalar, 1};
  }
  return {scalar, length};
}

// The code that iconv gives the character, the first entry of the table that lists it; no_code
// for one that code page 932 lacks.
constexpr std::uint16_t code_of(char32_t scalar) {
  const auto& table = cp932_table::entries;
  std::size_t low = 0;
  std::size_t high = std::size(table);
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (table[middle].scalar < scalar) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < std::size(table) && table[low].scalar == scalar ? table[low].code : no_code;
}

// What keeps a text from being converted.
enum class Fault { none, no_utf8, not_in_code_page_932 };
constexpr Fault fault_of(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const Character c = decode(utf8, at);
    if (c.scalar == no_scalar) return Fault::no_utf8;
    if (code_of(c.scalar) == no_code) return Fault::not_in_code_page_932;
    at += c.length;
  }
  return Fault::none;
}

// The size of a faultless text in code page 932.
constexpr std::size_t cp932_size(std::string_view utf8) {
  std::size_t size = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const Character c = decode(utf8, at);
    size += code_of(c.scalar) > 0xff ? 2 : 1;
    at += c.length;
  }
  return size;
}

// The bytes of a text, with a zero after them, as a string literal has.
template <std::size_t Size>
struct Bytes {
  char bytes[Size + 1];
};

template <Utf8Literal Spelling>
constexpr auto convert() {
  constexpr std::string_view utf8 = Spelling.view();
  static_assert(fault_of(utf8) != Fault::no_utf8,
                "a Japanese text is spelt in UTF-8, as the sources are; these bytes are not");
  static_assert(fault_of(utf8) != Fault::not_in_code_page_932,
                "the text holds a character that code page 932 lacks, which the programs could "
                "not write: spell it with characters of code page 932");
  Bytes<cp932_size(utf8)> out{};
  std::size_t size = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const Character c = decode(utf8, at);
    const std::uint16_t code = code_of(c.scalar);
    if (code > 0xff) out.bytes[size++] = static_cast<char>(code >> 8);
    out.bytes[size++] = static_cast<char>(code & 0xff);
    at += c.length;
  }
  return out;
}

// Each form of a text is a variable of its own, aligned as a string literal is: the compiler
// gives an array of 32 bytes or more the alignment of 32 otherwise, which costs near data on
// DOS.
template <Utf8Literal Spelling>
alignas(1) inline constexpr auto converted = convert<Spelling>();
template <Utf8Literal Spelling>
alignas(1) inline constexpr Utf8Literal spelt = Spelling;

}  // namespace cp932_detail

// The code page 932 bytes of a text spelt in UTF-8: cp932<"何番を読みますか？">.
template <Utf8Literal Spelling>
inline constexpr std::string_view cp932{cp932_detail::converted<Spelling>.bytes,
                                        cp932_detail::cp932_size(Spelling.view())};

// A program's Japanese text, by its spelling: Japanese<" 件を変換しました"> converting; the
// program takes converting.cp932 or converting.utf8. The forms are static members, so a program
// holds only the form it uses.
template <Utf8Literal Spelling>
struct Japanese {
  static constexpr std::string_view utf8 = cp932_detail::spelt<Spelling>.view();
  static constexpr std::string_view cp932 = common::cp932<Spelling>;
  constexpr operator JapaneseText() const { return {utf8, cp932}; }
};

}  // namespace common
