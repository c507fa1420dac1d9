// DOS text-mode reading of a capture log or reply file, one line of at most 80 bytes a read.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "common/byte_io.h"
#include "common/fast/byte_map.h"
#include "common/line.h"
#include "common/memory_model.h"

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

  // A text that keeps every line that holds it out of take_crlf_run()'s runs, wherever it
  // stands in the line. It is found by its byte `anchor` bytes from its start and the byte
  // after that one (the anchor alone when it is the text's last byte), which the reader marks
  // in its bit maps as it fills its buffer: bytes that are common in other text make a poor
  // anchor, as every place they stand is a look at the bytes around it. The text holds no
  // carriage return, newline or Ctrl-Z, and must outlive the reader.
  struct KeyText {
    std::string_view text;
    std::size_t anchor = 0;
  };
  // Up to eight key texts (a byte of keys_of_byte_ has a bit for each) with up to
  // byte_map::max_anchors different anchors can be looked for; with more, no run is ever taken.
  static constexpr std::size_t max_key_texts = 8;

  explicit TextReader(ByteSource& source, std::span<const KeyText> key_texts = {});

  // Reads the next line into `line`: bytes up to and including a newline, or 80 bytes,
  // whichever comes first. Answers false when the end came before any byte; `line` is then
  // unchanged and the reader is at its end. A read that meets the end after some bytes
  // delivers them as a last line without a newline and also leaves the reader at its end.
  // A read of the source that fails ends the reading as the end does, but delivers none of the
  // bytes before it of the line it cut short (what `line` then holds is of no use); failed()
  // then tells it from the end.
  bool read_line(Line& line) {
    if (holds_next_line() && take_held_line(line)) return true;
    return read_line_in_parts(line);
  }

  // Lines of the usual kind taken in one go: each lies whole in the buffer, holds none of the
  // key texts, no carriage return and no Ctrl-Z, and ends in CR LF; and `plain(piece)` accepts
  // the text of each piece that read_line would deliver of it (a line of 80 bytes of text or
  // more arrives as pieces of 80 bytes and a last piece). A line whose end is not in reach
  // gives the pieces of 80 bytes of it that are, and the run ends there, inside the line.
  // `bytes` are the lines as they stand in the file, which is what read_line would deliver with
  // each newline stored as CR LF; `pieces` counts the reads they make, at most `max_pieces`,
  // and `lines` the line ends among them. None when a line was pushed back or the next line is
  // of another kind, which is then read with read_line. The view lasts until the next call of
  // the reader.
  struct CrlfRun {
    std::string_view bytes;
    std::size_t pieces = 0;
    std::size_t lines = 0;
  };
  template <typename Plain>
  CrlfRun take_crlf_run(std::size_t max_pieces, const Plain& plain);

  // True once a read has met the end of the file and no pushed-back line is pending. A read
  // that stops at a newline never sets it, even at the last byte of the file, and a failed read
  // is no end.
  bool at_end() const { return met_end_ && !pushed_ && !source_.failed(); }
  // A read of the source failed: what looked like the end was none.
  bool failed() const { return source_.failed(); }

  // Hands a line back: the next read returns it, and until then the reader is not at its end.
  void push_back(const Line& line);

  // Where reading stands. A source that cannot seek is told to keep what the reader may read
  // again from here; it then keeps only what follows the last mark taken.
  Mark mark() const;
  // Goes back to a mark: the reads after it deliver again what they delivered after mark().
  void reset(const Mark& mark);
  // No reset() will go back to a mark taken so far, so what a source kept for it may go.
  void release_marks() { source_.stop_keeping(); }

 private:
  // The reader's tests take each way of reading a line on their own through this, to show that
  // both deliver the same lines.
  friend struct TextReaderPaths;

  // Whether the next line lies whole in the buffer, for take_held_line: more than a line's 80
  // bytes are held before the end of what was read or a Ctrl-Z, and no line was pushed back.
  bool holds_next_line() const { return !pushed_ && stop_ - pos_ > max_line_bytes; }
  bool take_held_line(Line& line);
  bool read_line_in_parts(Line& line);
  bool fill();
  // Sets up keys_, keys_of_byte_, anchors_ and marked_count_, or runs_allowed_ false.
  void take_key_texts(std::span<const KeyText> key_texts);
  // The maps of the buffer held, which lie in its memory (a fill may exchange it for another).
  void point_at_maps() {
    breaks_ = maps_.breaks(buffer_.get());
    marked_ = maps_.marked(buffer_.get());
  }
  // Whether a key text anchored on the byte at `at` stands whole there, before stop_.
  bool key_text_at(std::size_t at) const;
  // The bits of `map` for at least the `window_bytes` bytes from `at`, bit 0 for `at`, and
  // zeros or the bits of the bytes that follow them above. Where a word's first byte is its
  // lowest, it is the eight bytes of the map from the one that holds the bit of `at`, in one
  // unaligned load, shifted down by at % 8: at most 7 bits go, so 64 - 7 bits from `at` are
  // sure to be there, and zeros come in above them. Elsewhere two words of the map are joined.
  static constexpr std::size_t window_bytes = 64 - 7;
  static std::uint64_t window_at(const std::uint64_t* map, std::size_t at) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t word;
      std::memcpy(&word, reinterpret_cast<const unsigned char*>(map) + at / 8, sizeof word);
      return word >> (at % 8);
    } else {
      const std::size_t shift = at % 64;
      const std::uint64_t next = map[at / 64 + 1];
      // Two shifts, so that a shift of 64 never comes up.
      return (map[at / 64] >> shift) | ((next << 1) << (63 - shift));
    }
  }
  // Where the anchor of the first key text at or after `at` stands; SIZE_MAX when none is
  // held. The answer is kept, and reading only goes forward in a buffer (a reset aside), so
  // the marked_ bits of a buffer are walked once, not once for each run.
  std::size_t next_marked_from(std::size_t at);
  std::size_t next_key_text_from(std::size_t at);
  // Where the first newline or carriage return at or after `at` stands; SIZE_MAX when the
  // buffer holds none.
  std::size_t next_break_from(std::size_t at);
  // The same, from the two windows at `at` alone: SIZE_MAX when none is within window_bytes * 2
  // bytes (114), more than the 81 that a line of 80 bytes and its newline needs.
  std::size_t next_break_near(std::size_t at) const;
  // The same beyond the windows: walks the words of the map, and keeps its answer, so that
  // a stretch of the buffer without line ends is walked once, not once for each of its pieces.
  std::size_t next_break_far(std::size_t at);
  // Whether `plain` accepts every piece of a line of `text` bytes (80 or more) at `start`.
  template <typename Plain>
  bool plain_pieces(std::size_t start, std::size_t text, const Plain& plain) const;

  static constexpr std::size_t buffer_bytes = memory_model::read_block_bytes;
  static_assert(buffer_bytes % 64 == 0, "the maps take the buffer 64 bytes a word");
  // The buffer ends in spare bytes that are never read into (BlockMaps), so that a look may
  // reach past the last byte held: a key text's first eight bytes are compared as one word from
  // where it would start, and so are the first eight of a piece that a run hands to `plain`,
  // either of which may be the last byte (7 more); the map pass reads the byte after every 64
  // (1 more). One map word's worth is more than both need. After the last word of what is held,
  // each map has words of zeros: the far window from the last byte ends in the second of them,
  // and two more are spare.
  static_assert(byte_map::BlockMaps::spare_bytes >= 8 && byte_map::BlockMaps::zero_words >= 2);

  ByteSource& source_;
  // Where the maps lie in the buffer, and for which anchors.
  byte_map::BlockMaps maps_;
  // The bytes read, and their maps in the same memory: one bit for each byte of the buffer,
  // where a newline or carriage return stands, and where a marked byte does (no marked map when
  // no key text is looked for); words of zeros after the last.
  std::unique_ptr<char[]> buffer_;
  std::uint64_t* breaks_ = nullptr;
  std::uint64_t* marked_ = nullptr;
  // A key text, and its first and last eight bytes as words (the first fewer when it is
  // shorter), so that a look at most candidates is one or two compares.
  struct Key {
    const char* text = nullptr;
    std::size_t size = 0;
    std::size_t anchor = 0;
    std::uint64_t head = 0;
    std::uint64_t head_mask = 0;
    std::uint64_t tail = 0;
  };
  std::array<Key, max_key_texts> keys_{};
  // For each byte value, a bit for each key text anchored on it.
  std::array<std::uint8_t, 256> keys_of_byte_{};
  byte_map::Anchors anchors_{};
  std::size_t marked_count_ = 0;
  bool runs_allowed_ = true;
  // The last answer of next_marked_from: the first key text's anchor from
  // marked_searched_from_ on.
  std::size_t marked_searched_from_ = SIZE_MAX;
  std::size_t marked_next_ = 0;
  // The last answer of next_break_far: the first break from break_searched_from_ on.
  std::size_t break_searched_from_ = SIZE_MAX;
  std::size_t break_next_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t stop_ = 0;             // where reading stops: the first Ctrl-Z held, else end_
  std::uint64_t buffer_offset_ = 0;  // offset in the file of buffer_[0]
  bool source_done_ = false;         // the source has no more bytes
  bool met_end_ = false;
  bool pushed_ = false;
  Line pushback_;
};

inline std::size_t TextReader::next_marked_from(std::size_t at) {
  if (marked_count_ == 0) return SIZE_MAX;
  if (marked_searched_from_ <= at && at <= marked_next_) return marked_next_;
  return next_key_text_from(at);
}

// Two windows of the bits cover the 114 bytes from `at`, which hold the end of nearly every
// line; both are taken at once, so the length of the line costs no guess. A window's bits are
// exact as far as it reaches, so a bit of the first comes before any of the second.
inline std::size_t TextReader::next_break_near(std::size_t at) const {
  const std::uint64_t near = window_at(breaks_, at);
  const std::uint64_t far = window_at(breaks_, at + window_bytes);
  if ((near | far) == 0) return SIZE_MAX;
  const std::size_t in_near = at + static_cast<std::size_t>(std::countr_zero(near));
  const std::size_t in_far = at + window_bytes + static_cast<std::size_t>(std::countr_zero(far));
  return near != 0 ? in_near : in_far;
}

inline std::size_t TextReader::next_break_from(std::size_t at) {
  const std::size_t near = next_break_near(at);
  return near != SIZE_MAX ? near : next_break_far(at + 2 * window_bytes);
}

template <typename Plain>
bool TextReader::plain_pieces(std::size_t start, std::size_t text, const Plain& plain) const {
  const char* const bytes = buffer_.get() + start;
  std::size_t at = 0;
  for (; text - at >= max_line_bytes; at += max_line_bytes) {
    if (!plain(std::string_view(bytes + at, max_line_bytes))) return false;
  }
  return plain(std::string_view(bytes + at, text - at));
}

// Each line's CR is the first break after its start, found in the bits of breaks_; its LF
// follows. The run stops at the first line of another kind, and before a line whose CR LF does
// not lie wholly before the end of the buffer or a Ctrl-Z. Of a line whose end lies beyond
// those or beyond the pieces the run may still take, or is no CR LF, it takes the pieces of 80
// bytes that lie before that end and before the next key text: a read delivers each as it
// stands, as the line has no break there.
template <typename Plain>
TextReader::CrlfRun TextReader::take_crlf_run(std::size_t max_pieces, const Plain& plain) {
  CrlfRun run;
  if (pushed_ || !runs_allowed_) return run;
  const char* const bytes = buffer_.get();
  const std::size_t first = pos_;
  std::size_t start = pos_;
  // No key text's anchor stands before this one, and none is a CR or newline, so a line whose
  // CR comes before it holds no key text, and the next line starts before it too.
  const std::size_t marked = next_marked_from(start);
  // A line's CR must come before this: before a key text, and before the last byte held, so
  // that its LF is held too. At the last byte, or after it, the line waits for read_line.
  const std::size_t cr_limit = std::min(marked, stop_ != 0 ? stop_ - 1 : 0);
  while (run.pieces < max_pieces) {
    const std::size_t cr = next_break_from(start);
    if (cr < cr_limit && std::memcmp(bytes + cr, "\r\n", 2) == 0) {
      const std::size_t text = cr - start;
      if (text < max_line_bytes) {
        if (!plain(std::string_view(bytes + start, text))) break;
        ++run.pieces;
        start = cr + 2;
        ++run.lines;
        continue;
      }
      if (text < (max_pieces - run.pieces) * max_line_bytes) {
        if (!plain_pieces(start, text, plain)) break;
        run.pieces += text / max_line_bytes + 1;
        start = cr + 2;
        ++run.lines;
        continue;
      }
    }
    // The line's end is out of reach, or is no CR LF: its pieces up to the next break, key
    // text or the end of what is held, as many as there is room for.
    const std::size_t limit = std::min({cr, marked, stop_});
    std::size_t pieces = std::min(max_pieces - run.pieces, (limit - start) / max_line_bytes);
    for (; pieces != 0; --pieces) {
      if (!plain(std::string_view(bytes + start, max_line_bytes))) break;
      start += max_line_bytes;
      ++run.pieces;
    }
    break;
  }
  run.bytes = std::string_view(bytes + first, start - first);
  pos_ = start;
  return run;
}

// The usual line, where holds_next_line(): it ends in CR LF or LF, or runs on past 80 bytes.
// Its end is the first break the buffer's bits show, and its bytes go in one copy of 80. False,
// with the reader and `line` as they were, at a carriage return without a newline after it,
// which read_line_in_parts drops.
inline bool TextReader::take_held_line(Line& line) {
  const char* const p = buffer_.get() + pos_;
  const std::size_t k = std::min(next_break_near(pos_) - pos_, max_line_bytes);
  if (k == max_line_bytes) {
    std::memcpy(line.bytes.data(), p, max_line_bytes);
    line.size = max_line_bytes;
    pos_ += max_line_bytes;
    return true;
  }
  // p[k] is a break. Held: k is at most 79, so p[k + 1] is in the buffer.
  const bool crlf = p[k] == '\r';
  if (crlf && p[k + 1] != '\n') return false;
  std::memcpy(line.bytes.data(), p, max_line_bytes);
  line.bytes[k] = '\n';
  line.size = k + 1;
  pos_ += k + 1 + (crlf ? 1 : 0);
  return true;
}

}  // namespace common
