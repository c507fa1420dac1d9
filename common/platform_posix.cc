#include <fcntl.h>
#include <langinfo.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/platform.h"

namespace common {

namespace {

// An input file. A regular file is read with pread at an offset of its own; one that a TextReader
// reads block by block is also read ahead on a thread, where the program may run on more than
// one core, so that the system's copy of the file into memory overlaps the conversion of what
// came before. The thread fills a ring of blocks ahead of the reader and sleeps only when the
// ring is full, for about as long as the reader takes to use up half of it. Nobody wakes it: a
// wake-up costs the waker a system call and, on a virtual machine, far more than the copy of a
// block, and it would fall on the reader. The reader never waits for the thread either: a block
// that is ready is taken from the ring in exchange for the one the reader has used up, and one
// that is not is read at once as without the thread, which is then sent on past it and whose
// copy is dropped when it comes.
// So every block holds what a read at its offset gave, and an error reaches the reader at the
// block where it happened. On one core the thread could only take turns with the reader, so
// there the reader reads alone.
class PosixInput final : public InputFile {
 public:
  PosixInput(int fd, bool regular) : fd_(fd), regular_(regular) {}
  ~PosixInput() override {
    stop_reading_ahead();
    ::close(fd_);
  }

  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t n = read_at(buffer, capacity, offset_);
    offset_ += n;
    return n;
  }

  std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity,
                         std::size_t room) override {
    if (!ahead_.joinable() && (!regular_ || !start_reading_ahead(capacity, room))) {
      return read(block.get(), capacity);
    }
    if (capacity != capacity_ || room != room_) {
      stop_reading_ahead();
      return read(block.get(), capacity);
    }
    const std::uint64_t filled = filled_.load(std::memory_order_acquire);
    while (taken_ != filled) {
      Slot& slot = ring_[taken_ % ring_blocks];
      if (slot.offset > offset_) break;
      // A block before the reader's offset is one the reader read itself meanwhile.
      const bool wanted = slot.offset == offset_;
      if (wanted) std::swap(block, slot.bytes);
      const std::size_t size = slot.size;
      const bool failed = slot.failed;
      release_slot();
      if (wanted) {
        if (failed) throw ReadError{};
        offset_ += size;
        return size;
      }
    }
    // Not read yet: read it now, and send the thread on past it.
    const std::size_t n = read(block.get(), capacity);
    skip_to_.store(offset_, std::memory_order_relaxed);
    return n;
  }

  void seek(std::uint64_t offset) override {
    stop_reading_ahead();
    if (!regular_ && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw ReadError{};
    offset_ = offset;
  }

  std::optional<std::uint64_t> size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  int fd() const { return fd_; }

 private:
  // A block of the ring: where it starts in the file, its bytes, how many, or that the read
  // failed. The thread fills the slots in turn, the reader takes them in the same order.
  struct Slot {
    std::uint64_t offset = 0;
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    bool failed = false;
  };
  static constexpr std::size_t ring_blocks = 8;
  // The thread's sleep when the ring is full: at first, and at least and at most. The longest
  // is about the time a slow reader (100 MB/s) takes to use half the ring: a reader that stopped
  // for a while, and then goes on at its pace, must not find the thread asleep for long.
  static constexpr std::chrono::microseconds first_pause{200};
  static constexpr std::chrono::microseconds shortest_pause{25};
  static constexpr std::chrono::microseconds longest_pause{2000};

  // Gives the reader's oldest slot back to the thread.
  void release_slot() {
    ++taken_;
    taken_shared_.store(taken_, std::memory_order_release);
  }

  // A regular file is read at the offset given; anything else (a pipe, a terminal) where it
  // stands.
  std::size_t read_at(char* buffer, std::size_t capacity, std::uint64_t offset) const {
    for (;;) {
      const ssize_t n = regular_ ? ::pread(fd_, buffer, capacity, static_cast<off_t>(offset))
                                 : ::read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw ReadError{};
    }
  }

  // False on one core, or when no thread could be had; the reader then reads without one. The
  // reader reads the block at its offset itself, so the thread starts after it.
  bool start_reading_ahead(std::size_t capacity, std::size_t room) {
    if (!program_has_several_cores()) return false;
    if (room != room_) {
      for (Slot& slot : ring_) slot.bytes.reset();
    }
    capacity_ = capacity;
    room_ = room;
    for (Slot& slot : ring_) {
      if (!slot.bytes) slot.bytes = std::make_unique<char[]>(room);
    }
    taken_ = 0;
    filled_.store(0, std::memory_order_relaxed);
    taken_shared_.store(0, std::memory_order_relaxed);
    skip_to_.store(offset_ + capacity, std::memory_order_relaxed);
    stopping_.store(false, std::memory_order_relaxed);
    try {
      ahead_ = std::thread([this] { read_ahead(); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // The thread: reads the blocks after the reader's into the ring, in order, until the end of
  // the file, an error or a stop. Its sleep when the ring is full follows the reader's pace: it
  // grows by half when the thread wakes to find most of the ring still full, is halved when it
  // finds most of it used, and quartered when it finds all of it used, the reader then reading
  // blocks itself, which costs the reader the most.
  void read_ahead() {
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
      slot.failed = false;
      try {
        slot.size = read_at(slot.bytes.get(), capacity_, next);
      } catch (const ReadError&) {
        slot.size = 0;
        slot.failed = true;
      }
      filled_.store(++filled, std::memory_order_release);
      if (slot.failed || slot.size < capacity_) return;  // the end of the file, or an error
      next += capacity_;
    }
  }

  // Ends the thread and drops the blocks it read.
  void stop_reading_ahead() {
    if (!ahead_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_.store(true, std::memory_order_relaxed);
    }
    changed_.notify_one();
    ahead_.join();
  }

  // Whether the reader may run on more than one core at once, asked each time a thread would
  // start, as the answer can change while the program runs.
  static bool program_has_several_cores() {
    cpu_set_t cores;
    return ::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1;
  }

  int fd_;
  bool regular_;
  // Offset in the file of the next byte the reader gets.
  std::uint64_t offset_ = 0;
  std::thread ahead_;
  std::array<Slot, ring_blocks> ring_;
  std::size_t capacity_ = 0;
  std::size_t room_ = 0;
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

class PosixAppend final : public AppendFile {
 public:
  explicit PosixAppend(int fd) : fd_(fd) {}
  ~PosixAppend() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void write(std::string_view data) override {
    std::uint64_t written = 0;
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw WriteError{written};
      written += static_cast<std::uint64_t>(n);
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void take_back(std::uint64_t count) override {
    if (count == 0) return;
    // Appending leaves the file offset at the end of what this process wrote last.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(count)) {
      [[maybe_unused]] const int ignored = ::ftruncate(fd_, end - static_cast<off_t>(count));
    }
  }

  std::optional<std::uint64_t> free_bytes() const override {
    struct statvfs vfs;
    if (::fstatvfs(fd_, &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
  }

  bool close() override {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

  int fd() const { return fd_; }

 private:
  int fd_;
};

bool same_inode(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::unique_ptr<InputFile> open_input(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixInput>(fd, S_ISREG(st.st_mode));
}

std::unique_ptr<AppendFile> open_append(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixAppend>(fd);
}

bool same_file(const InputFile& input, const AppendFile& output) {
  return same_inode(static_cast<const PosixInput&>(input).fd(),
                    static_cast<const PosixAppend&>(output).fd());
}

// A terminal obeys escape sequences as it is, and standard output passes bytes unchanged.
ConsoleSink::ConsoleSink() = default;
ConsoleSink::~ConsoleSink() = default;

// Most writes are one progress dot, which goes in as one byte: a call to fwrite for it cost a
// few per cent of a conversion. Only the program's one thread writes the console, so the
// stream is not locked for it. Buffering, and so what a terminal shows when, stays that of
// stdout.
void ConsoleSink::write(std::string_view data) {
  if (data.size() == 1) {
    putc_unlocked(data[0], stdout);
  } else {
    std::fwrite(data.data(), 1, data.size(), stdout);
  }
}

void ConsoleSink::flush() { std::fflush(stdout); }

bool slash_separates_directories() { return true; }

bool console_uses_utf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace common
