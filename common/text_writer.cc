#include "common/text_writer.h"

#include <algorithm>
#include <cstring>

namespace common {

TextWriter::TextWriter(ByteSink& sink, std::size_t group_bytes)
    : sink_(sink), group_bytes_(group_bytes) {
  buffer_.reserve(group_bytes_ + 4096);
}

void TextWriter::write(std::string_view text) {
  while (!text.empty()) {
    const void* hit = std::memchr(text.data(), '\n', text.size());
    const std::size_t run =
        hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
            : text.size();
    buffer_.append(text.data(), run);
    if (!hit) return;
    buffer_.append("\r\n", 2);
    text.remove_prefix(run + 1);
  }
}

void TextWriter::end_item() {
  item_ends_.push_back(buffer_.size());
  if (buffer_.size() >= group_bytes_) flush();
}

void TextWriter::flush() {
  const std::size_t whole = item_ends_back();
  if (whole == 0) return;
  try {
    sink_.write(std::string_view(buffer_.data(), whole));
  } catch (const WriteError& error) {
    // Keep the whole items that reached the file; take back the part of the one after them.
    auto kept = std::upper_bound(item_ends_.begin(), item_ends_.end(), error.written);
    const std::size_t keep = kept == item_ends_.begin() ? 0 : *(kept - 1);
    sink_.take_back(error.written - keep);
    buffer_.clear();
    item_ends_.clear();
    throw;
  }
  buffer_.erase(0, whole);
  item_ends_.clear();
}

}  // namespace common
