#include "common/text_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace common {

namespace {

// Texts up to this length are copied a byte at a time.
constexpr std::size_t short_text = 16;

}  // namespace

// Room for a group and a few lines more, so the usual item needs no growing.
// Without even that memory, the writer has failed from the start.
TextWriter::TextWriter(ByteSink& sink, std::size_t group_bytes)
    : sink_(sink),
      group_bytes_(group_bytes),
      buffer_(allocate(group_bytes + 4096)),
      capacity_(buffer_ ? group_bytes + 4096 : 0) {
  if (!buffer_) failure_ = Failure::out_of_memory;
}

TextWriter::~TextWriter() { end_write(); }

// A short text, as the fields of a header are, is copied byte by byte; in a longer one the runs
// between newlines are found with memchr and copied whole. Either way each newline is stored as
// CR LF, into room made once for the whole text.
void TextWriter::write(std::string_view text) {
  // Room for the text with every byte a newline.
  if (text.size() > SIZE_MAX / 2 || !reserve(2 * text.size())) return;
  char* out = buffer_.get() + size_;
  if (text.size() <= short_text) {
    for (const char c : text) {
      if (c == '\n') *out++ = '\r';
      *out++ = c;
    }
    size_ = static_cast<std::size_t>(out - buffer_.get());
    return;
  }
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in != end) {
    const auto* newline =
        static_cast<const char*>(std::memchr(in, '\n', static_cast<std::size_t>(end - in)));
    const char* const stop = newline != nullptr ? newline : end;
    std::memcpy(out, in, static_cast<std::size_t>(stop - in));
    out += stop - in;
    if (newline == nullptr) break;
    out[0] = '\r';
    out[1] = '\n';
    out += 2;
    in = newline + 1;
  }
  size_ = static_cast<std::size_t>(out - buffer_.get());
}

// All 80 bytes of the line go in one fixed-size copy; then its end is set.
void TextWriter::write_line(const Line& line) {
  if (!reserve(max_line_bytes + 1)) return;
  char* const out = buffer_.get() + size_;
  std::memcpy(out, line.bytes.data(), max_line_bytes);
  if (line.has_newline()) {
    out[line.size - 1] = '\r';
    out[line.size] = '\n';
    size_ += line.size + 1;
  } else {
    size_ += line.size;
  }
}

void TextWriter::write_file_form(std::string_view bytes) {
  if (bytes.empty() || !reserve(bytes.size())) return;
  std::memcpy(buffer_.get() + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

void TextWriter::make_room(std::size_t bytes) {
  if (failure_ != Failure::none || capacity_ - size_ >= bytes || bytes > SIZE_MAX - size_) return;
  Buffer bigger = allocate(size_ + bytes);
  if (!bigger) return;
  std::memcpy(bigger.get(), buffer_.get(), size_);
  buffer_ = std::move(bigger);
  capacity_ = size_ + bytes;
}

void TextWriter::take_back_item() {
  if (failure_ != Failure::none) return;
  const std::size_t whole = item_ends_back();
  size_ = whole;
  item_in_groups_ = false;
  // Only the first item held can have gone out in part.
  if (whole != 0 || item_sent_ == 0) return;
  const bool taken_back = sink_.take_back(item_sent_);
  item_sent_ = 0;
  end_write();
  if (!taken_back) fail(Failure::write_part_left);
}

void TextWriter::end_item() {
  if (failure_ != Failure::none) return;
  item_ends_.push_back(size_);
  item_in_groups_ = false;
  if (size_ >= group_bytes_) flush();
}

void TextWriter::flush() {
  if (failure_ != Failure::none) return;
  const std::size_t whole = item_ends_back();
  if (whole != 0) send(whole);
}

// The sink's write begins with the first group and ends once no item is out in part, so every
// group of an item written in groups goes out within one write.
void TextWriter::send(std::size_t bytes) {
  if (!writing_) {
    sink_.begin_write();
    writing_ = true;
  }
  const std::size_t written = sink_.write(std::string_view(buffer_.get(), bytes));
  if (written < bytes) {
    // Keep the whole items that reached the file; take back the part of the one after them,
    // and what of it went out in earlier groups.
    auto kept = std::upper_bound(item_ends_.begin(), item_ends_.end(), written);
    const std::size_t keep = kept == item_ends_.begin() ? 0 : *(kept - 1);
    const bool taken_back = sink_.take_back(written - keep + (keep == 0 ? item_sent_ : 0));
    item_sent_ = 0;
    end_write();
    fail(taken_back ? Failure::write : Failure::write_part_left);
    return;
  }
  // What went out of the item being written, beyond the whole items, counts as sent; it adds
  // to an earlier group's part when it is the first item held.
  const std::size_t whole = item_ends_back();
  item_sent_ = bytes == whole ? 0 : (whole == 0 ? item_sent_ : 0) + (bytes - whole);
  // The rest of the item being written moves to the front.
  std::memmove(buffer_.get(), buffer_.get() + bytes, size_ - bytes);
  size_ -= bytes;
  item_ends_.clear();
  if (item_sent_ == 0) end_write();
}

void TextWriter::end_write() {
  if (!writing_) return;
  writing_ = false;
  sink_.end_write();
}

bool TextWriter::reserve(std::size_t more) {
  if (failure_ != Failure::none) return false;
  if (item_in_groups_ && size_ >= group_bytes_) {
    send(size_);
    if (failure_ != Failure::none) return false;
  }
  if (capacity_ - size_ >= more) return true;
  const std::size_t wanted =
      more > SIZE_MAX - size_ ? SIZE_MAX : std::max(size_ + more, 2 * capacity_);
  Buffer bigger = wanted == SIZE_MAX ? Buffer() : allocate(wanted);
  if (!bigger) {
    run_out_of_memory();
    return false;
  }
  std::memcpy(bigger.get(), buffer_.get(), size_);
  buffer_ = std::move(bigger);
  capacity_ = wanted;
  return true;
}

// As when the conversion stops there: the whole items before the one being written still
// reach the file; the part of that one that went out in groups is taken back.
void TextWriter::run_out_of_memory() {
  const std::size_t whole = item_ends_back();
  if (whole != 0) {
    size_ = whole;
    item_in_groups_ = false;
    send(whole);
    if (failure_ != Failure::none) return;
  }
  take_back_item();
  if (failure_ != Failure::none) return;
  fail(Failure::out_of_memory);
}

void TextWriter::fail(Failure failure) {
  if (failure_ == Failure::none) failure_ = failure;
  size_ = 0;
  item_ends_.clear();
  item_in_groups_ = false;
  item_sent_ = 0;
  end_write();
}

}  // namespace common
