// DOS text-mode reading of a capture log or reply file, one line of at most 80 bytes a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/byte_io.h"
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
  bool read_line(Line& line);

  // True once a read has met the end of the file and no pushed-back line is pending. A read
  // that stops at a newline never sets it, even at the last byte of the file.
  bool at_end() const { return met_end_ && !pushed_; }

  // Hands a line back: the next read returns it, and until then the reader is not at its end.
  void push_back(const Line& line);

  Mark mark() const;
  // Goes back to a mark: the reads after it deliver again what they delivered after mark().
  void reset(const Mark& mark);

 private:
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

}  // namespace common
