#include "common/byte_io.h"

#include <algorithm>
#include <cstring>

namespace common {

std::size_t MemorySource::read(char* buffer, std::size_t capacity) {
  const std::size_t n = std::min(capacity, bytes_.size() - offset_);
  if (n != 0) std::memcpy(buffer, bytes_.data() + offset_, n);
  offset_ += n;
  return n;
}

void MemorySource::seek(std::uint64_t offset) {
  offset_ = offset < bytes_.size() ? static_cast<std::size_t>(offset) : bytes_.size();
}

}  // namespace common
