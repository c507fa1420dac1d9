#include "common/fast/read_ahead.h"

#include <algorithm>
#include <utility>

namespace common {

std::size_t ReadAhead::read_block(std::unique_ptr<char[]>& block, std::size_t capacity,
                                  std::size_t room, std::uint64_t offset,
                                  const byte_map::BlockMaps* maps, bool& mapped) {
  mapped = false;
  if (!thread_ && (alone_ || !start(capacity, room, offset, maps))) {
    return file_.read_at(block.get(), capacity, offset);
  }
  if (capacity != capacity_ || room != room_ || !maps_are(maps)) {
    stop();
    return file_.read_at(block.get(), capacity, offset);
  }
  const std::uint64_t filled = filled_.load(std::memory_order_acquire);
  while (taken_ != filled) {
    Slot& slot = ring_[taken_ % ring_blocks];
    if (slot.offset > offset) break;
    // A block before the reader's offset is one the reader read itself meanwhile.
    const bool wanted = slot.offset == offset;
    if (wanted) std::swap(block, slot.bytes);
    const std::size_t size = slot.size;
    const bool failed = slot.failed;
    const bool slot_mapped = slot.mapped;
    release_slot();
    if (wanted) {
      mapped = slot_mapped && !failed;
      return failed ? PositionalFile::read_failed : size;
    }
  }
  // Not read yet: read it now, and send the thread on past it.
  const std::size_t n = file_.read_at(block.get(), capacity, offset);
  if (n != PositionalFile::read_failed) skip_to_.store(offset + n, std::memory_order_relaxed);
  return n;
}

bool ReadAhead::start(std::size_t capacity, std::size_t room, std::uint64_t offset,
                      const byte_map::BlockMaps* maps) {
  alone_ =
      offset >= file_size_ || file_size_ - offset < thread_from_ || !program_has_several_cores();
  if (alone_) return false;
  if (room != room_) {
    for (Slot& slot : ring_) slot.bytes.reset();
  }
  capacity_ = capacity;
  room_ = room;
  if (maps != nullptr) {
    maps_.emplace(*maps);
  } else {
    maps_.reset();
  }
  for (Slot& slot : ring_) {
    // Never zero-filled: the thread writes every byte a reader looks at (the maps' pass clears
    // the bytes after what a read gave, on whichever side it runs).
    if (!slot.bytes) slot.bytes = std::make_unique_for_overwrite<char[]>(room);
  }
  taken_ = 0;
  filled_.store(0, std::memory_order_relaxed);
  taken_shared_.store(0, std::memory_order_relaxed);
  skip_to_.store(offset + capacity, std::memory_order_relaxed);
  stopping_.store(false, std::memory_order_relaxed);
  thread_ = start_thread(&ReadAhead::run, this);
  alone_ = thread_ == nullptr;
  return !alone_;
}

// Reads the blocks after the reader's into the ring, in order, until the end of the file, an
// error or a stop. Its sleep when the ring is full follows the reader's pace: it grows by half
// when the thread wakes to find most of the ring still full, is halved when it finds most of it
// used, and quartered when it finds all of it used, the reader then reading blocks itself,
// which costs the reader the most.
void ReadAhead::read_ahead() {
  std::uint64_t filled = 0;
  std::uint64_t next = 0;
  std::chrono::microseconds pause = first_pause;
  for (;;) {
    if (filled - taken_shared_.load(std::memory_order_acquire) == ring_blocks) {
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, pause,
                            [&] { return stopping_.load(std::memory_order_relaxed); })) {
        return;
      }
      lock.unlock();
      const std::uint64_t held = filled - taken_shared_.load(std::memory_order_acquire);
      if (held > ring_blocks * 3 / 4) {
        pause = std::min(pause * 3 / 2, longest_pause);
      } else if (held == 0) {
        pause = std::max(pause / 4, shortest_pause);
      } else if (held <= ring_blocks / 4) {
        pause = std::max(pause / 2, shortest_pause);
      }
      continue;
    }
    if (stopping_.load(std::memory_order_relaxed)) return;
    Slot& slot = ring_[filled % ring_blocks];
    next = std::max(next, skip_to_.load(std::memory_order_relaxed));
    slot.offset = next;
    slot.size = file_.read_at(slot.bytes.get(), capacity_, next);
    slot.failed = slot.size == PositionalFile::read_failed;
    if (slot.failed) slot.size = 0;
    // The maps too, here rather than on the reader's thread, which has the conversion to do.
    slot.mapped = maps_ && !slot.failed;
    if (slot.mapped) maps_->map(slot.bytes.get(), slot.size);
    filled_.store(++filled, std::memory_order_release);
    if (slot.failed || slot.size < capacity_) return;  // the end of the file, or an error
    next += capacity_;
  }
}

void ReadAhead::stop() {
  alone_ = false;
  if (!thread_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_.store(true, std::memory_order_relaxed);
  }
  changed_.notify_one();
  thread_.reset();
}

}  // namespace common
