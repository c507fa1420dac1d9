#include "common/text_reader.h"

#include <algorithm>
#include <cstring>

#include "common/fast/byte_map.h"
#include "common/fast/byte_scan.h"

namespace common {

namespace {

constexpr char carriage_return = '\x0d';
constexpr char ctrl_z = '\x1a';

}  // namespace

// The buffer's maps are made for the anchors of the key texts, so the buffer is made once they
// are known; until the first fill its maps are all zero.
TextReader::TextReader(ByteSource& source, std::span<const KeyText> key_texts)
    : source_(source), maps_(buffer_bytes, {}, false) {
  take_key_texts(key_texts);
  maps_ = byte_map::BlockMaps(buffer_bytes, anchors_, marked_count_ != 0);
  buffer_ = std::make_unique_for_overwrite<char[]>(maps_.room());
  maps_.clear(buffer_.get());
  point_at_maps();
}

void TextReader::take_key_texts(std::span<const KeyText> key_texts) {
  if (key_texts.size() > keys_.size()) {
    runs_allowed_ = false;  // a key text that could not be looked for would pass unseen
    return;
  }
  for (std::size_t k = 0; k < key_texts.size(); ++k) {
    const std::string_view text = key_texts[k].text;
    Key& key = keys_[k];
    key.text = text.data();
    key.size = text.size();
    key.anchor = key_texts[k].anchor;
    std::array<char, byte_scan::word_bytes> head{};
    text.substr(0, head.size()).copy(head.data(), head.size());
    key.head = byte_scan::load_word(head.data());
    key.head_mask = text.size() >= head.size() ? ~std::uint64_t{0}
                                               : (std::uint64_t{1} << (8 * text.size())) - 1;
    if (text.size() > head.size()) key.tail = byte_scan::load_word(text.end() - head.size());
    byte_map::Anchor anchor;
    anchor.value = static_cast<unsigned char>(text[key.anchor]);
    anchor.with_next = key.anchor + 1 < text.size();
    if (anchor.with_next) anchor.next = static_cast<unsigned char>(text[key.anchor + 1]);
    const auto known = anchors_.begin() + static_cast<std::ptrdiff_t>(marked_count_);
    if (std::find(anchors_.begin(), known, anchor) == known) {
      if (marked_count_ == anchors_.size()) {
        // No map of anchors is made then, so none may be asked for.
        runs_allowed_ = false;
        marked_count_ = 0;
        return;
      }
      anchors_[marked_count_++] = anchor;
    }
    keys_of_byte_[anchor.value] =
        static_cast<std::uint8_t>(keys_of_byte_[anchor.value] | (1u << k));
  }
  // The places left over repeat the first anchor, so every look compares all six.
  for (std::size_t i = marked_count_; i < anchors_.size() && marked_count_ != 0; ++i) {
    anchors_[i] = anchors_[0];
  }
}

// The way for every line that take_held_line leaves: one that may reach past the end of the
// buffer or a Ctrl-Z, one with a lone carriage return, a pushed-back line. Its bytes are
// copied up to the next break that the map shows, at most as many as the line still has room
// for; a carriage return is dropped and the copy goes on after it, a newline ends the line. A
// Ctrl-Z was looked for once when the buffer was filled, so reading simply stops there.
bool TextReader::read_line_in_parts(Line& line) {
  if (pushed_) {
    pushed_ = false;
    line = pushback_;
    return true;
  }
  std::size_t stored = 0;
  for (;;) {
    if (pos_ == stop_) {
      // Nothing after a Ctrl-Z is ever read: reading stays on it, so every later read meets
      // the end there, and a mark taken before it still finds it.
      if (stop_ != end_ || !fill()) break;
      continue;
    }
    const std::size_t until =
        std::min({next_break_from(pos_), stop_, pos_ + (max_line_bytes - stored)});
    std::memcpy(line.bytes.data() + stored, buffer_.get() + pos_, until - pos_);
    stored += until - pos_;
    pos_ = until;
    if (stored == max_line_bytes) {
      line.size = stored;
      return true;
    }
    if (pos_ == stop_) continue;  // the buffer is used up, or a Ctrl-Z is next
    if (buffer_[pos_++] == carriage_return) continue;
    line.bytes[stored++] = '\n';
    line.size = stored;
    return true;
  }
  met_end_ = true;
  // A failed read delivers nothing of the line it cut short.
  if (stored == 0 || source_.failed()) return false;
  line.size = stored;
  return true;
}

void TextReader::push_back(const Line& line) {
  pushback_ = line;
  pushed_ = true;
}

TextReader::Mark TextReader::mark() const {
  Mark m;
  m.offset = buffer_offset_ + pos_;
  m.pushed = pushed_;
  if (pushed_) m.pushback = pushback_;
  source_.keep_from(m.offset, std::string_view(buffer_.get() + pos_, end_ - pos_));
  return m;
}

void TextReader::reset(const Mark& mark) {
  if (mark.offset >= buffer_offset_ && mark.offset <= buffer_offset_ + end_) {
    pos_ = static_cast<std::size_t>(mark.offset - buffer_offset_);
  } else {
    source_.seek(mark.offset);
    buffer_offset_ = mark.offset;
    pos_ = end_ = stop_ = 0;
    marked_searched_from_ = SIZE_MAX;
    break_searched_from_ = SIZE_MAX;
  }
  // The end lies after the mark and is met again by a later read.
  source_done_ = false;
  met_end_ = false;
  pushed_ = mark.pushed;
  if (pushed_) pushback_ = mark.pushback;
}

bool TextReader::fill() {
  if (source_done_) return false;
  buffer_offset_ += end_;
  pos_ = end_ = stop_ = 0;
  // A source that reads ahead may hand over another block, its maps made already.
  bool mapped = false;
  end_ = source_.read_block(buffer_, buffer_bytes, maps_.room(), &maps_, mapped);
  point_at_maps();
  if (end_ == 0) {
    source_done_ = true;
    return false;
  }
  stop_ = end_;
  // The looks past the last byte held see zeros (the maps' pass clears the spare bytes), not
  // what the buffer held before or memory never written: the buffer is not cleared when it is
  // made. The map pass only tells whether a Ctrl-Z may be here, and memchr finds where. Nothing
  // after a Ctrl-Z is read, so that search comes about once in a file; a place of its own in the
  // map pass would cost every buffer.
  if (!mapped) maps_.map(buffer_.get(), end_);
  if (maps_.may_hold_ctrl_z(buffer_.get())) {
    const auto* const z = static_cast<const char*>(std::memchr(buffer_.get(), ctrl_z, end_));
    if (z != nullptr) stop_ = static_cast<std::size_t>(z - buffer_.get());
  }
  marked_searched_from_ = SIZE_MAX;
  break_searched_from_ = SIZE_MAX;
  return true;
}

// Most marked bytes are bytes of other text: an anchor byte of a key text is common as the
// second byte of other characters. Each is looked at once. The maps are only read here, never
// written: a block goes back to the read-ahead thread, which writes the maps of a later block
// into the same memory, and every line of it that this thread had changed would first have to
// be fetched from this processor's cache.
std::size_t TextReader::next_key_text_from(std::size_t at) {
  const std::size_t words = (end_ + 63) / 64;
  std::size_t word = at / 64;
  std::uint64_t bits = word < words ? marked_[word] & (~std::uint64_t{0} << (at % 64)) : 0;
  std::size_t found = SIZE_MAX;
  for (;;) {
    while (bits == 0 && ++word < words) bits = marked_[word];
    if (bits == 0) break;
    const std::size_t candidate = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    if (key_text_at(candidate)) {
      found = candidate;
      break;
    }
    bits &= bits - 1;
  }
  marked_searched_from_ = at;
  marked_next_ = found;
  return found;
}

// The first and last eight bytes are compared in one go each, as 64-bit words (SWAR), which
// settles a text of up to 16 bytes; the buffer's spare bytes let the first word be read near its
// end.
inline bool TextReader::key_text_at(std::size_t at) const {
  constexpr std::size_t word = byte_scan::word_bytes;
  for (unsigned keys = keys_of_byte_[static_cast<unsigned char>(buffer_[at])]; keys != 0;
       keys &= keys - 1) {
    const Key& key = keys_[static_cast<std::size_t>(std::countr_zero(keys))];
    if (key.anchor > at) continue;
    const std::size_t start = at - key.anchor;
    if (start > stop_ || key.size > stop_ - start) continue;
    const char* const p = buffer_.get() + start;
    if ((byte_scan::load_word(p) & key.head_mask) != key.head) continue;
    if (key.size <= word) return true;
    if (byte_scan::load_word(p + key.size - word) != key.tail) continue;
    if (key.size <= 2 * word || std::memcmp(p + word, key.text + word, key.size - 2 * word) == 0) {
      return true;
    }
  }
  return false;
}

std::size_t TextReader::next_break_far(std::size_t at) {
  if (break_searched_from_ <= at && at <= break_next_) return break_next_;
  const std::size_t words = (end_ + 63) / 64;
  std::size_t word = at / 64;
  std::uint64_t bits = word < words ? breaks_[word] & (~std::uint64_t{0} << (at % 64)) : 0;
  while (bits == 0 && ++word < words) bits = breaks_[word];
  break_searched_from_ = at;
  break_next_ = bits != 0 ? word * 64 + static_cast<std::size_t>(std::countr_zero(bits)) : SIZE_MAX;
  return break_next_;
}

}  // namespace common
