// Reading a regular input file (a capture log) ahead of its reader on a second thread, so that
// the system's copy of the file into memory, and the bit maps of each block that the reader
// walks, overlap the conversion of what came before. Policy
// only: the platform gives a read at an offset, a thread, and whether there is more than one
// core to run it on.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "common/fast/byte_map.h"

namespace common {

// A file that can be read at any offset in one call, from any thread.
class PositionalFile {
 public:
  static constexpr std::size_t read_failed = SIZE_MAX;
  virtual ~PositionalFile() = default;
  // Reads up to `capacity` bytes at `offset` into `to`: how many (0 at the end), or
  // read_failed when the system reports an error.
  virtual std::size_t read_at(char* to, std::size_t capacity, std::uint64_t offset) const = 0;
};

// A second thread of the program, running from its start until its body returns; the object's
// end waits for that.
class Thread {
 public:
  virtual ~Thread() = default;
};

// Given by the platform file of a system with threads. start_thread answers null when no thread
// can be had; program_has_several_cores is asked each time a thread would start, as the answer
// can change while the program runs.
std::unique_ptr<Thread> start_thread(void (*body)(void* context), void* context);
bool program_has_several_cores();

// The thread fills a ring of blocks ahead of the reader and sleeps only when the ring is full,
// for about as long as the reader takes to use up half of it. Nobody wakes it: a wake-up costs
// the waker a system call and, on a virtual machine, far more than the copy of a block, and it
// would fall on the reader. The reader never waits for the thread either: a block that is ready
// is taken from the ring in exchange for the one the reader has used up, and one that is not is
// read at once as without the thread, which is then sent on past it and whose copy is dropped
// when it comes. So every block holds what a read at its offset gave, and an error reaches the
// reader at the block where it happened. On one core the thread could only take turns with the
// reader, so there the reader reads alone, and so it does in a file too small for the thread to
// pay: starting one costs more than the reads it would take over.
class ReadAhead {
 public:
  // Below this many bytes from where reading starts, a file is read without the thread: the
  // cross-over that bench/run.sh shows on capture logs of real text.
  static constexpr std::uint64_t default_thread_from = std::uint64_t{16} << 20;

  // `file_size` is the file's size when it was opened: the choice is made by it, and a file
  // that grows after that is still read whole.
  ReadAhead(const PositionalFile& file, std::uint64_t file_size,
            std::uint64_t thread_from = default_thread_from)
      : file_(file), file_size_(file_size), thread_from_(thread_from) {}
  ~ReadAhead() { stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The block of up to `capacity` bytes at `offset`, for a reader that uses up whole blocks of
  // `room` bytes: `block` may be exchanged for one of the ring's. Its size, 0 at the end, or
  // PositionalFile::read_failed. The reader's next block is the one after it; another offset
  // (after a seek) needs a stop() first. Given `maps`, the thread also makes the maps of each
  // block it reads, off the reader's thread, and `mapped` says whether the block handed over
  // has them; a block the reader's call reads itself has none.
  std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity, std::size_t room,
                         std::uint64_t offset, const byte_map::BlockMaps* maps, bool& mapped);
  std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity, std::size_t room,
                         std::uint64_t offset) {
    bool mapped = false;
    return read_block(block, capacity, room, offset, nullptr, mapped);
  }
  // Ends the thread and drops the blocks it read; the next read_block may start one again.
  void stop();

 private:
  // A block of the ring: where it starts in the file, its bytes, how many, or that the read
  // failed. The thread fills the slots in turn, the reader takes them in the same order.
  struct Slot {
    std::uint64_t offset = 0;
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool failed = false;
    bool mapped = false;
  };
  // Six blocks, which with their maps take about 0.5 MiB: enough for the thread to stay ahead
  // (bench/README.md has the figures).
  static constexpr std::size_t ring_blocks = 6;
  // The thread's sleep when the ring is full: at first, and at least and at most. The longest
  // is about the time a slow reader (100 MB/s) takes to use half the ring: a reader that stopped
  // for a while, and then goes on at its pace, must not find the thread asleep for long.
  static constexpr std::chrono::microseconds first_pause{200};
  static constexpr std::chrono::microseconds shortest_pause{25};
  static constexpr std::chrono::microseconds longest_pause{2000};

  // False for a file too small, on one core, or when no thread could be had; the reader then
  // reads without one until the next stop(). The reader reads the block at its offset itself,
  // so the thread starts after it.
  bool start(std::size_t capacity, std::size_t room, std::uint64_t offset,
             const byte_map::BlockMaps* maps);
  // Whether `maps` is what the thread was started with (both none, or the same layout).
  bool maps_are(const byte_map::BlockMaps* maps) const {
    return maps == nullptr ? !maps_ : maps_ && *maps == *maps_;
  }
  // The thread's body.
  void read_ahead();
  static void run(void* self) { static_cast<ReadAhead*>(self)->read_ahead(); }
  // Gives the reader's oldest slot back to the thread.
  void release_slot() {
    ++taken_;
    taken_shared_.store(taken_, std::memory_order_release);
  }

  const PositionalFile& file_;
  std::uint64_t file_size_;
  std::uint64_t thread_from_;
  std::unique_ptr<Thread> thread_;
  // start() said no, and is not asked again before a stop().
  bool alone_ = false;
  std::array<Slot, ring_blocks> ring_;
  std::size_t capacity_ = 0;
  std::size_t room_ = 0;
  // The layout whose maps the thread makes of each block it reads; none for plain blocks. A
  // copy, so the thread never looks at the reader's memory.
  std::optional<byte_map::BlockMaps> maps_;
  // Slots the reader has taken, its own count and the one the thread sees; slots the thread
  // has filled; where the thread is to read next at the earliest.
  std::uint64_t taken_ = 0;
  std::atomic<std::uint64_t> taken_shared_{0};
  std::atomic<std::uint64_t> filled_{0};
  std::atomic<std::uint64_t> skip_to_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace common
