// DOS text-mode reading of a capture log or reply file, one line of at most 80 bytes a read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/byte_io.h"
#include "common/byte_scan.h"
#include "common/line.h"

namespace common {

// Reads a file as DOS text: every carriage return is dropped wherever it stands, a Ctrl-Z byte
// ends the file, and a physical line longer than 80 bytes arrives as several pieces. One line
// can be pushed back, and a mark lets a reader that looked ahead go back.
class TextReader {
 public:
  // Where reading stood; taken by mark(), returned to by reset().
  struct Mark {
    std::uint64_t offset = 0;
    bool pushed = false;
    Line pushback;
  };

  explicit TextReader(ByteSource& source);

  // Reads the next line into `line`: bytes up to and including a newline, or 80 bytes,
  // whichever comes first. Answers false when the end came before any byte; `line` is then
  // unchanged and the reader is at its end. A read that meets the end after some bytes
  // delivers them as a last line without a newline and also leaves the reader at its end.
  // Throws ReadError.
  bool read_line(Line& line) {
    if (!pushed_ && stop_ - pos_ > max_line_bytes && take_held_line(line)) return true;
    return read_line_in_parts(line);
  }

  // The next line without reading it, when it is the usual kind: whole in the buffer, at most
  // 79 bytes of text, ending in CR LF, with no other carriage return and no Ctrl-Z in it. The
  // view holds the text and its CR LF as they stand in the file, which is what read_line would
  // deliver with its newline stored as CR LF, and at least 80 bytes are readable from its
  // start. Empty when the next line is of another kind or a line was pushed back; the line is
  // then read with read_line. The view lasts until the next call of the reader.
  std::string_view peek_crlf_line() const;
  // Passes over the line that peek_crlf_line() showed, as a read of it would.
  void skip_peeked(std::string_view line) { pos_ += line.size(); }

  // True once a read has met the end of the file and no pushed-back line is pending. A read
  // that stops at a newline never sets it, even at the last byte of the file.
  bool at_end() const { return met_end_ && !pushed_; }

  // Hands a line back: the next read returns it, and until then the reader is not at its end.
  void push_back(const Line& line);

  Mark mark() const;
  // Goes back to a mark: the reads after it deliver again what they delivered after mark().
  void reset(const Mark& mark);

 private:
  bool take_held_line(Line& line);
  bool read_line_in_parts(Line& line);
  bool fill();

  static constexpr std::size_t buffer_bytes = 1 << 16;

  ByteSource& source_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t stop_ = 0;             // where reading stops: the first Ctrl-Z held, else end_
  std::uint64_t buffer_offset_ = 0;  // offset in the file of buffer_[0]
  bool source_done_ = false;         // the source has no more bytes
  bool met_end_ = false;
  bool pushed_ = false;
  Line pushback_;
};

inline std::string_view TextReader::peek_crlf_line() const {
  if (pushed_ || stop_ - pos_ <= max_line_bytes) return {};
  const char* const p = buffer_.get() + pos_;
  const byte_scan::Places80 ends = byte_scan::places80<'\n', '\r'>(p);
  if (ends.low == 0 && ends.high == 0) return {};
  const std::size_t k = ends.low != 0 ? static_cast<std::size_t>(std::countr_zero(ends.low))
                                      : 64 + static_cast<std::size_t>(std::countr_zero(ends.high));
  // Held: k is at most 79, and more than 80 bytes are held.
  if (p[k] != '\r' || p[k + 1] != '\n') return {};
  return {p, k + 2};
}

// The usual line: more than 80 bytes are held before the end of the buffer or a Ctrl-Z, so the
// whole line lies in the buffer, and it ends in CR LF or LF, or runs on past 80 bytes. Its bytes
// are copied and its end found in one look at 80 bytes. False, with nothing taken, at a carriage
// return without a newline after it, which the careful way drops.
inline bool TextReader::take_held_line(Line& line) {
  const char* const p = buffer_.get() + pos_;
  std::memcpy(line.bytes.data(), p, max_line_bytes);
  const byte_scan::Places80 ends = byte_scan::places80<'\n', '\r'>(p);
  std::size_t k = 0;
  if (ends.low != 0) {
    k = static_cast<std::size_t>(std::countr_zero(ends.low));
  } else if (ends.high != 0) {
    k = 64 + static_cast<std::size_t>(std::countr_zero(ends.high));
  } else {
    line.size = max_line_bytes;
    pos_ += max_line_bytes;
    return true;
  }
  std::size_t used = k + 1;
  if (p[k] == '\r') {
    if (p[k + 1] != '\n') return false;  // held: k is at most 79
    line.bytes[k] = '\n';
    ++used;
  }
  line.size = k + 1;
  pos_ += used;
  return true;
}

}  // namespace common
