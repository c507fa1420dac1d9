// The input of a fuzz target as a file that reads unevenly and can fail.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/byte_io.h"

namespace fuzz {

// Delivers at most `chunk` bytes a read, as a pipe or a slow disk may, and fails every read
// from `fail_at` on.
class ChunkedSource final : public common::ByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::size_t chunk, std::size_t fail_at)
      : bytes_(bytes), chunk_(chunk), fail_at_(fail_at) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    if (offset_ >= fail_at_ && offset_ < bytes_.size()) throw common::ReadError{};
    const std::size_t n = std::min({capacity, chunk_, bytes_.size() - offset_, fail_at_ - offset_});
    bytes_.copy(buffer, n, offset_);
    offset_ += n;
    return n;
  }
  void seek(std::uint64_t offset) override {
    offset_ = std::min(static_cast<std::size_t>(offset), bytes_.size());
  }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t fail_at_;
  std::size_t offset_ = 0;
};

}  // namespace fuzz
