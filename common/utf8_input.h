// Capture logs and reply files saved in UTF-8 or UTF-16, read as their code page 932 form, so
// that every line test and every byte written sees the same bytes whichever encoding the file
// was saved in. The encoding is told from the file's bytes, unless the user names it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/rereadable_source.h"
#include "common/texts.h"
#include "common/transcode.h"

namespace common {

// How an input file's encoding is found: from its bytes, or as the user named it.
enum class InputEncoding { detect, utf8, cp932 };

// The value of the environment variable ZEMRA_INPUT_ENCODING: unset or empty is detect,
// "utf-8" (or "utf8") and "cp932" (or "shift_jis", "sjis") in any case name the encoding;
// any other value is none.
inline constexpr const char* input_encoding_variable = "ZEMRA_INPUT_ENCODING";
std::optional<InputEncoding> parse_input_encoding(const char* value);

// Bytes looked at from the first byte that is not ASCII, to tell UTF-8 from Shift-JIS.
inline constexpr std::size_t detection_window = 4096;

// How the bytes from an input's first byte that is not ASCII read. UTF-8 when every byte from
// 0x80 up in `bytes` belongs to a valid UTF-8 sequence; a sequence cut off at the end of
// `bytes` counts as valid unless `complete` says nothing follows them. Shift-JIS text almost
// never passes: its lead bytes 0x81 to 0x9F are UTF-8 continuation bytes, and its second bytes
// rarely continue what a lead byte from 0xE0 up began.
bool reads_as_utf8(std::string_view bytes, bool complete);

// UTF-16, which editors on Windows save as "Unicode", in either byte order.
enum class Utf16 : unsigned char { none, little_endian, big_endian };
// What an input whose first bytes are `start` (detection_window of them, or all the input when
// it holds fewer) is: UTF-16 by its byte order mark (FF FE little-endian, FE FF big-endian); or,
// without one, UTF-16 when its line ends are UTF-16's, U+000A and U+000D, each a NUL beside
// its byte: every 0x0A and 0x0D byte of `start` stands in one, at least one U+000A is there,
// and no two bytes of a unit are NULs. A line without a line end is UTF-16 when every unit of
// it is an ASCII character beside a NUL. A text of any other encoding holds no NUL, and one
// that holds a stray NUL almost never has it beside each of its line ends.
Utf16 utf16_form(std::string_view start);

// Reads `input`, saved in UTF-8 or UTF-16, and gives its code page 932 form; it cannot seek.
// Told to detect, it first looks at the input's start for UTF-16 (utf16_form): its first
// detection_window bytes, or fewer when they show a mark or a line end and the byte after it.
// Else the bytes pass as they are up to the first byte that is not ASCII, and from there the
// next detection_window bytes decide: UTF-8 is converted from there on, anything else passes
// as it is to the end. A byte order mark at the very start is dropped. A
// character that code page 932 cannot hold becomes "〓" (unmappable()), and so does each
// stretch of bytes that is no UTF-8 character, and each half of a UTF-16 pair without its
// other half (invalid()): the rest of the line and the file is still read. Without an encoder
// everything passes as it is.
class Cp932Source final : public ByteSource {
 public:
  enum class From : unsigned char { detect, utf8, utf16_little_endian, utf16_big_endian };
  Cp932Source(ByteSource& input, std::unique_ptr<Cp932Encoder> encoder, From from);

  std::size_t read(char* buffer, std::size_t capacity) override;
  void seek(std::uint64_t offset) override;

  // The input was taken as UTF-8 or UTF-16.
  bool converting() const { return mode_ != Mode::undecided && mode_ != Mode::as_is; }
  std::uint64_t unmappable() const { return unmappable_; }
  std::uint64_t invalid() const { return invalid_; }

 private:
  enum class Mode { undecided, utf8, utf16_little_endian, utf16_big_endian, as_is };
  bool utf16() const {
    return mode_ == Mode::utf16_little_endian || mode_ == Mode::utf16_big_endian;
  }
  // Reads more of the input onto in_ (for UTF-16, onto units_); false at its end or on a
  // failure.
  bool read_more();
  // Looks at the start of the input: UTF-16, or a byte order mark to drop.
  void take_start();
  // Turns the whole UTF-16 characters of units_ into UTF-8 on in_; with `complete`, what is
  // left of a character too, as invalid bytes.
  void decode_utf16(bool complete);
  // Turns what in_ holds into out_ bytes, as far as the mode allows.
  void process();
  void convert_held(bool complete);

  ByteSource& input_;
  std::unique_ptr<Cp932Encoder> encoder_;
  Mode mode_;
  bool at_start_ = true;
  bool input_done_ = false;
  std::string units_;  // UTF-16 bytes not yet turned into UTF-8
  std::string in_;
  std::string out_;
  std::size_t out_front_ = 0;
  std::uint64_t unmappable_ = 0;
  std::uint64_t invalid_ = 0;
};

// The closing lines that say how many characters of a UTF-8 input became "〓", after their
// count, in each console encoding.
struct ReplacedTexts {
  std::string_view unmappable;
  std::string_view invalid;
};

inline constexpr ReplacedTexts shift_jis_replaced{texts::unmappable_replaced.cp932,
                                                  texts::invalid_replaced.cp932};
inline constexpr ReplacedTexts utf8_replaced{texts::unmappable_replaced.utf8,
                                             texts::invalid_replaced.utf8};

// The closing lines for a UTF-8 input of which `unmappable` characters had no code page 932
// form and `invalid` stretches of bytes were no UTF-8 at all: four blanks, the count and the
// text, one line for each count that is not 0; nothing when both are.
std::string replaced_lines(const ReplacedTexts& texts, std::uint64_t unmappable,
                           std::uint64_t invalid);

}  // namespace common
