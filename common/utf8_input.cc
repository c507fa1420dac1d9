#include "common/utf8_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/ascii.h"

namespace common {

namespace {

constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
constexpr std::string_view utf16_little_endian_mark = "\xff\xfe";
constexpr std::string_view utf16_big_endian_mark = "\xfe\xff";
constexpr std::size_t read_bytes = 1 << 16;

// What the bytes at the start of `bytes` are as UTF-8: the length of the valid character there
// (`valid` true), or of the longest start of one there (`valid` false; at least 1 byte), which
// is a character cut off when it runs to the end of `bytes`.
struct Sequence {
  std::size_t length;
  bool valid;
};
Sequence utf8_sequence(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, true};
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;   // shorter forms of the same character
    if (lead == 0xed) high = 0x9f;  // the halves of UTF-16 pairs
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // past U+10FFFF
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {i, false};
    const unsigned char c = byte(i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xbf;
    if (c < lo || c > hi) return {i, false};
  }
  return {length, true};
}

// See utf16_form: the start read as UTF-16 of that byte order, without a mark.
bool reads_as_utf16_text(std::string_view start, bool little_endian) {
  const std::size_t units = start.size() / 2;
  bool line_end = false;
  bool all_ascii = units != 0;
  for (std::size_t i = 0; i < units; ++i) {
    const auto a = static_cast<unsigned char>(start[2 * i]);
    const auto b = static_cast<unsigned char>(start[2 * i + 1]);
    const unsigned char low = little_endian ? a : b;
    const unsigned char high = little_endian ? b : a;
    if (low == 0 && high == 0) return false;
    const bool line_end_unit = high == 0 && (low == '\n' || low == '\r');
    if (!line_end_unit && (low == '\n' || low == '\r' || high == '\n' || high == '\r')) {
      return false;
    }
    if (line_end_unit && low == '\n') line_end = true;
    if (high != 0 || low >= 0x80) all_ascii = false;
  }
  return line_end || all_ascii;
}

}  // namespace

std::optional<InputEncoding> parse_input_encoding(const char* value) {
  if (value == nullptr || *value == '\0') return InputEncoding::detect;
  const auto is = [name = std::string_view(value)](std::string_view lower_name) {
    return ascii::equals_either_case(name, lower_name);
  };
  if (is("utf-8") || is("utf8")) return InputEncoding::utf8;
  if (is("cp932") || is("shift_jis") || is("sjis")) return InputEncoding::cp932;
  return std::nullopt;
}

bool reads_as_utf8(std::string_view bytes, bool complete) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Sequence s = utf8_sequence(bytes.substr(i));
    if (!s.valid && (complete || i + s.length < bytes.size())) return false;
    i += s.length;
  }
  return true;
}

Utf16 utf16_form(std::string_view start) {
  if (start.starts_with(utf16_little_endian_mark)) return Utf16::little_endian;
  if (start.starts_with(utf16_big_endian_mark)) return Utf16::big_endian;
  if (reads_as_utf16_text(start, true)) return Utf16::little_endian;
  if (reads_as_utf16_text(start, false)) return Utf16::big_endian;
  return Utf16::none;
}

Cp932Source::Cp932Source(ByteSource& input, std::unique_ptr<Cp932Encoder> encoder, From from)
    : input_(input), encoder_(std::move(encoder)), mode_(Mode::as_is) {
  if (!encoder_) return;
  switch (from) {
    case From::detect:
      mode_ = Mode::undecided;
      break;
    case From::utf8:
      mode_ = Mode::utf8;
      break;
    case From::utf16_little_endian:
      mode_ = Mode::utf16_little_endian;
      break;
    case From::utf16_big_endian:
      mode_ = Mode::utf16_big_endian;
      break;
  }
}

void Cp932Source::seek(std::uint64_t) { fail(); }

bool Cp932Source::read_more() {
  if (input_done_) return false;
  std::string& onto = utf16() ? units_ : in_;
  const std::size_t held = onto.size();
  onto.resize(held + read_bytes);
  const std::size_t n = input_.read(onto.data() + held, read_bytes);
  onto.resize(held + n);
  if (n == 0) input_done_ = true;
  return n != 0;
}

// Once the input is known to be no UTF-8, it is read straight into the reader's buffer.
std::size_t Cp932Source::read(char* buffer, std::size_t capacity) {
  if (failed() || capacity == 0) return 0;
  while (out_front_ == out_.size()) {
    out_.clear();
    out_front_ = 0;
    if (mode_ == Mode::as_is && in_.empty()) {
      const std::size_t n = input_done_ ? 0 : input_.read(buffer, capacity);
      if (n == 0 && input_.failed()) return fail();
      return n;
    }
    if (in_.empty() && units_.empty() && !read_more()) {
      if (input_.failed()) return fail();
      return 0;
    }
    process();
    if (input_.failed()) return fail();
  }
  const std::size_t n = std::min(capacity, out_.size() - out_front_);
  std::memcpy(buffer, out_.data() + out_front_, n);
  out_front_ += n;
  return n;
}

// What the first read gave may still cut a byte order mark, and UTF-16 is told from the start
// of the input, so the start is read as far as that first. Once the input is taken for UTF-16, its
// bytes go to units_.
void Cp932Source::take_start() {
  at_start_ = false;
  if (mode_ == Mode::undecided) {
    // The mark, or the first line end and the byte after it, which is a NUL in UTF-16, are
    // enough to tell: a pipe that brings a line at a time is not kept waiting for a window.
    const auto enough = [this] {
      const std::string_view held = in_;
      if (held.size() >= detection_window || held.starts_with(utf16_little_endian_mark) ||
          held.starts_with(utf16_big_endian_mark)) {
        return true;
      }
      const std::size_t newline = held.find('\n');
      return newline != std::string_view::npos && newline + 1 < held.size();
    };
    while (!enough() && read_more()) {
    }
    const Utf16 form = utf16_form(std::string_view(in_).substr(0, detection_window));
    if (form == Utf16::little_endian) mode_ = Mode::utf16_little_endian;
    if (form == Utf16::big_endian) mode_ = Mode::utf16_big_endian;
    if (utf16()) {
      units_.swap(in_);
      in_.clear();
    }
  }
  if (utf16()) {
    const std::string_view mark =
        mode_ == Mode::utf16_little_endian ? utf16_little_endian_mark : utf16_big_endian_mark;
    while (units_.size() < mark.size() && read_more()) {
    }
    if (std::string_view(units_).starts_with(mark)) units_.erase(0, mark.size());
    return;
  }
  while (in_.size() < byte_order_mark.size() && read_more()) {
  }
  if (std::string_view(in_).starts_with(byte_order_mark)) in_.erase(0, byte_order_mark.size());
}

// in_ or units_ is not empty.
void Cp932Source::process() {
  if (at_start_ && mode_ != Mode::as_is) take_start();
  if (utf16()) {
    // A character cut off by the end of a read waits for the next one.
    decode_utf16(input_done_);
    while (in_.empty() && read_more()) decode_utf16(false);
    if (in_.empty()) decode_utf16(true);
    convert_held(true);
    return;
  }
  if (mode_ == Mode::undecided) {
    const auto first = std::find_if(in_.begin(), in_.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const auto ascii = static_cast<std::size_t>(first - in_.begin());
    if (ascii == in_.size()) {
      out_.swap(in_);
      in_.clear();
      return;
    }
    while (in_.size() - ascii < detection_window && read_more()) {
    }
    const std::string_view window = std::string_view(in_).substr(ascii, detection_window);
    mode_ = reads_as_utf8(window, input_done_ && in_.size() - ascii <= detection_window)
                ? Mode::utf8
                : Mode::as_is;
  }
  if (mode_ == Mode::as_is) {
    out_.swap(in_);
    in_.clear();
    return;
  }
  convert_held(input_done_);
  // A character cut off by the end of a read waits for the next one.
  if (out_.empty() && !in_.empty()) {
    if (read_more()) {
      convert_held(input_done_);
    } else {
      convert_held(true);
    }
  }
}

// Each character becomes its UTF-8 bytes; a half of a pair without its other half becomes the
// byte 0xFF, which is no UTF-8, so that convert_held makes it "〓" and counts it, and so does
// an odd last byte.
void Cp932Source::decode_utf16(bool complete) {
  const bool little = mode_ == Mode::utf16_little_endian;
  const auto unit_at = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(units_[i]);
    const auto b = static_cast<unsigned char>(units_[i + 1]);
    return little ? static_cast<unsigned>(a | b << 8) : static_cast<unsigned>(a << 8 | b);
  };
  const auto add = [&](std::uint32_t c) {
    if (c < 0x80) {
      in_ += static_cast<char>(c);
    } else if (c < 0x800) {
      in_ += static_cast<char>(0xc0 | c >> 6);
      in_ += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      in_ += static_cast<char>(0xe0 | c >> 12);
      in_ += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      in_ += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      in_ += static_cast<char>(0xf0 | c >> 18);
      in_ += static_cast<char>(0x80 | (c >> 12 & 0x3f));
      in_ += static_cast<char>(0x80 | (c >> 6 & 0x3f));
      in_ += static_cast<char>(0x80 | (c & 0x3f));
    }
  };
  std::size_t i = 0;
  while (i + 2 <= units_.size()) {
    const unsigned unit = unit_at(i);
    if (unit < 0xd800 || unit > 0xdfff) {
      add(unit);
      i += 2;
      continue;
    }
    if (unit <= 0xdbff && i + 4 > units_.size() && !complete) break;  // its pair may follow
    const unsigned next = unit <= 0xdbff && i + 4 <= units_.size() ? unit_at(i + 2) : 0;
    if (next >= 0xdc00 && next <= 0xdfff) {
      add(0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
      i += 4;
    } else {
      in_ += '\xff';
      i += 2;
    }
  }
  if (complete && i < units_.size()) {
    in_ += '\xff';
    i = units_.size();
  }
  units_.erase(0, i);
}

// Valid characters go to the encoder in runs; each stretch of bytes that is no character is
// one "〓". A character cut off at the end of in_ stays there for the next read, unless
// `complete` says no more bytes come.
void Cp932Source::convert_held(bool complete) {
  const std::string_view held = in_;
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < held.size()) {
    const unsigned char c = static_cast<unsigned char>(held[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const Sequence s = utf8_sequence(held.substr(i));
    if (s.valid) {
      i += s.length;
      continue;
    }
    if (!complete && i + s.length == held.size()) break;
    unmappable_ += encoder_->encode(held.substr(run, i - run), out_);
    out_ += cp932_geta;
    ++invalid_;
    i += s.length;
    run = i;
  }
  unmappable_ += encoder_->encode(held.substr(run, i - run), out_);
  in_.erase(0, i);
}

}  // namespace common

namespace common {

std::string replaced_lines(const ReplacedTexts& texts, std::uint64_t unmappable,
                           std::uint64_t invalid) {
  std::string s;
  const auto add = [&](std::uint64_t count, std::string_view text) {
    if (count == 0) return;
    s += "    ";
    s += std::to_string(count);
    s += text;
    s += '\n';
  };
  add(unmappable, texts.unmappable);
  add(invalid, texts.invalid);
  return s;
}

}  // namespace common
