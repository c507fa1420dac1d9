// Code page 932 text in UTF-8, for the mail messages of morlex -m. The system's converter
// (common/transcode.h) decides what each character of code page 932 is, once, for a table that
// every line is then converted through: one look a character, where a call of the converter for
// each line took longer than the rest of the conversion.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/transcode.h"

namespace morlex {

class Utf8Text {
 public:
  // The table, filled by `decoder`.
  explicit Utf8Text(common::Cp932Decoder& decoder);

  // The most bytes one byte of code page 932 takes in UTF-8: a half-width katakana, or a byte
  // that is no character, becomes three.
  static constexpr std::size_t max_growth = 3;

  // Puts the UTF-8 form of `text` at `to`, which has room for max_growth bytes for each byte
  // of it and one more; answers how many it put. Each character is walked whole from the start
  // of `text`; each byte, or lead byte and trail byte, that code page 932 has no character for
  // becomes U+FFFD, as do the bytes from 0x80 up that are neither a half-width katakana nor the
  // start of a double-byte character.
  std::size_t put(std::string_view text, char* to) const;
  // As put(), up to the first CR of `text` (not put) or its end: how many bytes of `text` it
  // took and how many it put.
  struct Put {
    std::size_t taken;
    std::size_t put;
  };
  Put put_to_cr(std::string_view text, char* to) const;
  // Appends the UTF-8 form of `text` to `out`.
  void append(std::string_view text, std::string& out) const;

 private:
  // A character's UTF-8 bytes and their count, copied as four bytes at once.
  struct Entry {
    char bytes[3];
    unsigned char length;
  };
  static_assert(sizeof(Entry) == 4);

  std::array<Entry, 256> single_{};
  // For each lead byte (its row in lead_index_), the entries of all 256 second bytes; those that
  // are no trail byte have no bytes, as has all of row 0, the row of every other byte.
  std::array<unsigned char, 256> lead_index_{};
  std::unique_ptr<Entry[]> double_;
};

}  // namespace morlex
