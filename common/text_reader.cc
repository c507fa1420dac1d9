#include "common/text_reader.h"

namespace common {

namespace {
constexpr char carriage_return = '\x0d';
constexpr char ctrl_z = '\x1a';
}  // namespace

TextReader::TextReader(ByteSource& source)
    : source_(source), buffer_(std::make_unique<char[]>(buffer_bytes)) {}

bool TextReader::read_line(Line& line) {
  if (pushed_) {
    pushed_ = false;
    line = pushback_;
    return true;
  }
  std::size_t stored = 0;
  for (;;) {
    if (pos_ == end_ && !fill()) break;
    const char* p = buffer_.get() + pos_;
    const char* const stop = buffer_.get() + end_;
    while (p != stop) {
      const char c = *p;
      if (c == carriage_return) {
        ++p;
        continue;
      }
      if (c == ctrl_z) {
        // Nothing after a Ctrl-Z is ever read: reading stays on it, so every later read
        // meets the end there, and a mark taken before it still finds it.
        pos_ = static_cast<std::size_t>(p - buffer_.get());
        met_end_ = true;
        if (stored == 0) return false;
        line.size = stored;
        return true;
      }
      ++p;
      line.bytes[stored++] = c;
      if (c == '\n' || stored == max_line_bytes) {
        pos_ = static_cast<std::size_t>(p - buffer_.get());
        line.size = stored;
        return true;
      }
    }
    pos_ = end_;
  }
  met_end_ = true;
  if (stored == 0) return false;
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
  return m;
}

void TextReader::reset(const Mark& mark) {
  if (mark.offset >= buffer_offset_ && mark.offset <= buffer_offset_ + end_) {
    pos_ = static_cast<std::size_t>(mark.offset - buffer_offset_);
  } else {
    source_.seek(mark.offset);
    buffer_offset_ = mark.offset;
    pos_ = end_ = 0;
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
  pos_ = end_ = 0;
  end_ = source_.read(buffer_.get(), buffer_bytes);
  if (end_ == 0) {
    source_done_ = true;
    return false;
  }
  return true;
}

}  // namespace common
