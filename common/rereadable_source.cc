#include "common/rereadable_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace common {

RereadableSource::RereadableSource(ByteSource& input, ScratchOpener open_scratch,
                                   std::size_t memory_bound)
    : input_(input), open_scratch_(open_scratch), memory_bound_(memory_bound) {}

// Bytes that a seek went back to come from what is kept, the others from the input; a read
// never mixes the two. Once the end of the input has been met it is not asked again, so a
// terminal is not waited on a second time.
std::size_t RereadableSource::read(char* buffer, std::size_t capacity) {
  if (failed()) return 0;
  if (offset_ < input_offset_) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, input_offset_ - offset_));
    if (!copy_kept(offset_, buffer, n)) return fail();
    offset_ += n;
    if (!keeping_ && offset_ == input_offset_) drop_all_kept();
    return n;
  }
  if (input_done_ || capacity == 0) return 0;
  const std::size_t n = input_.read(buffer, capacity);
  if (n == 0) {
    if (input_.failed()) return fail();
    input_done_ = true;
    return 0;
  }
  if (keeping_ && !append_kept(input_offset_, buffer, n)) return fail();
  input_offset_ += n;
  offset_ = input_offset_;
  if (!keeping_) kept_start_ = input_offset_;
  return n;
}

void RereadableSource::seek(std::uint64_t offset) {
  if (offset < kept_start_ || offset > input_offset_) {
    fail();
    return;
  }
  offset_ = offset;
}

// A reader marks where it stands, which is at or after the last mark: while something is kept,
// from that mark on, the new one lies within it. With nothing kept the reader is reading the
// input as it comes, and the bytes it holds are the last ones read.
void RereadableSource::keep_from(std::uint64_t offset, std::string_view held) {
  keeping_ = true;
  if (!nothing_kept() && offset >= kept_start_) {
    drop_kept_before(offset);
    return;
  }
  drop_all_kept();
  kept_start_ = offset;
  if (!append_kept(offset, held.data(), held.size())) fail();
}

void RereadableSource::stop_keeping() {
  keeping_ = false;
  if (offset_ == input_offset_) drop_all_kept();
}

// The bytes go at `at`, the end of what is kept. In memory, room grows by doubling up to the
// bound, and bytes no longer kept at its front are moved out of the way before it grows. Past
// the bound, everything kept moves to the temporary file, where later bytes follow it.
bool RereadableSource::append_kept(std::uint64_t at, const char* bytes, std::size_t count) {
  if (!scratch_) {
    const std::size_t kept = memory_.size() - memory_front_;
    if (count <= memory_bound_ - kept) {
      if (memory_.size() + count > memory_.capacity()) {
        memory_.erase(memory_.begin(),
                      memory_.begin() + static_cast<std::ptrdiff_t>(memory_front_));
        memory_front_ = 0;
        const std::size_t wanted = std::max(kept + count, 2 * memory_.capacity());
        memory_.reserve(std::min(memory_bound_, std::max<std::size_t>(wanted, 1 << 16)));
      }
      memory_.insert(memory_.end(), bytes, bytes + count);
      return true;
    }
    scratch_ = open_scratch_();
    if (!scratch_) return false;
    scratch_base_ = kept_start_;
    if (!scratch_->write_at(0, std::string_view(memory_.data() + memory_front_, kept))) {
      return false;
    }
    memory_.clear();
    memory_front_ = 0;
  }
  return scratch_->write_at(at - scratch_base_, std::string_view(bytes, count));
}

bool RereadableSource::copy_kept(std::uint64_t offset, char* to, std::size_t count) {
  if (scratch_) return scratch_->read_at(offset - scratch_base_, to, count);
  std::memcpy(to, memory_.data() + memory_front_ + (offset - kept_start_), count);
  return true;
}

void RereadableSource::drop_kept_before(std::uint64_t offset) {
  if (!scratch_) memory_front_ += static_cast<std::size_t>(offset - kept_start_);
  kept_start_ = offset;
  if (nothing_kept()) drop_all_kept();
}

// The temporary file is closed, which frees its room on disk; the memory stays for the next
// mark.
void RereadableSource::drop_all_kept() {
  memory_.clear();
  memory_front_ = 0;
  scratch_.reset();
  kept_start_ = input_offset_;
}

}  // namespace common
