#include "common/guarded_append.h"

namespace common {

// A signal that comes while the lock is awaited ends the run at once: nothing is written yet.
void GuardedAppend::begin_write() {
  if (regular_) {
    locked_ = lock();
    const std::optional<std::uint64_t> size = file_size();
    start_known_ = size.has_value();
    start_ = size.value_or(0);
  }
  written_ = 0;
  enter_write();
}

void GuardedAppend::end_write() {
  if (locked_) unlock();
  locked_ = false;
  leave_write();
}

std::size_t GuardedAppend::write(std::string_view data) {
  std::size_t written = 0;
  while (written < data.size()) {
    const std::size_t n = write_at_end(data.data() + written, data.size() - written);
    if (n == 0) break;
    written += n;
    written_ += n;
  }
  return written;
}

bool GuardedAppend::take_back(std::uint64_t count) {
  if (count == 0) return true;
  if (!regular_ || !start_known_ || count > written_) return false;
  const std::optional<std::uint64_t> size = file_size();
  if (!size || *size != start_ + written_) return false;
  if (!truncate(start_ + written_ - count)) return false;
  written_ -= count;
  return true;
}

}  // namespace common
