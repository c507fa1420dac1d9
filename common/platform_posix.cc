#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/command_line.h"
#include "common/ending_signals.h"
#include "common/platform.h"

namespace common {

namespace {

void enter_write();
void leave_write();
void ending_signal_set(sigset_t& set);
bool ending_signal_came(const sigset_t& ending);
void ignore_ending_signals();

// The directory that holds `path`, as the system names it.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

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

  bool can_seek() const override { return regular_ || ::lseek(fd_, 0, SEEK_CUR) >= 0; }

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

// The PC-VAN log or command script. A regular file is locked for each write of whole items with
// a lock of the open file (so two runs, or two opens in one process, exclude each other), on
// systems without those with a lock of the process. The lock is advisory: it keeps out the
// other runs, which take it too, and nothing else.
class PosixAppend final : public AppendFile {
 public:
  PosixAppend(int fd, bool regular) : fd_(fd), regular_(regular) {}
  // A missing file, made by create().
  explicit PosixAppend(std::string path) : fd_(-1), regular_(true), path_(std::move(path)) {}
  ~PosixAppend() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // A file the system cannot lock (a file system without locks) is written without one; the
  // take-back still checks that the file ends where this run's bytes end.
  void begin_write() override {
    if (regular_) {
      locked_ = lock_saying_when_long();
      struct stat st;
      start_known_ = ::fstat(fd_, &st) == 0;
      start_ = start_known_ ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    written_ = 0;
    // A signal that comes while the lock is awaited ends the run at once: nothing is written yet.
    enter_write();
  }

  // For a write that is one unit, the ending signals are held back while it is decided
  // whether one came (and waits, or is pending), so none can slip in between.
  void end_write() override {
    if (!one_unit_) {
      if (locked_) set_lock(F_UNLCK);
      locked_ = false;
      leave_write();
      return;
    }
    sigset_t ending, before;
    ending_signal_set(ending);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    const bool signalled = ending_signal_came(ending);
    if (signalled) {
      take_back(written_);  // what stays when that cannot be done is the run's whole unit
    } else {
      ignore_ending_signals();  // the unit is whole: the run finishes as a normal one
    }
    if (locked_) set_lock(F_UNLCK);
    locked_ = false;
    // A signal that was pending reaches the handler now, and waits for leave_write(), which
    // ends the program by it.
    if (signalled) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    leave_write();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void write_as_one_unit() override { one_unit_ = true; }
  void on_long_wait(std::function<void()> waiting) override { waiting_ = std::move(waiting); }

  bool create(std::string* why) override {
    if (fd_ >= 0) return true;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (why != nullptr) *why = std::strerror(errno);
      return false;
    }
    struct stat st;
    fd_ = fd;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return true;
  }

  void write(std::string_view data) override {
    std::uint64_t written = 0;
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw WriteError{written};
      written += static_cast<std::uint64_t>(n);
      written_ += static_cast<std::uint64_t>(n);
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Appending puts every byte of this run at the end, so under the lock the file ends at
  // start_ + written_ unless something else wrote to it or cut it; then it is left alone.
  bool take_back(std::uint64_t count) override {
    if (count == 0) return true;
    if (!regular_ || !start_known_ || count > written_) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != start_ + written_) {
      return false;
    }
    if (::ftruncate(fd_, static_cast<off_t>(start_ + written_ - count)) != 0) return false;
    written_ -= count;
    return true;
  }

  // A file not made yet is asked of its directory, where it will be a regular file.
  std::optional<std::uint64_t> free_bytes() const override {
    struct statvfs vfs;
    if (fd_ < 0) {
      if (::statvfs(directory_of(path_).c_str(), &vfs) != 0) return std::nullopt;
      return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (::fstatvfs(fd_, &vfs) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
  }

  bool close() override {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

  int fd() const { return fd_; }

 private:
  // Locks the file as set_lock(F_WRLCK) does; when another run holds it, tries again every
  // 50 ms for a second, then says it waits, once, and waits for it.
  bool lock_saying_when_long() {
    if (waiting_) {
      for (int tries = 0; tries < 20; ++tries) {
        const int got = try_lock();
        if (got >= 0) return got == 1;
        ::usleep(50 * 1000);
      }
      waiting_();
      waiting_ = nullptr;
    }
    return set_lock(F_WRLCK);
  }

  // 1 when the lock is had at once, -1 when another run holds it, 0 when the system cannot
  // lock the file (it is then written without a lock).
  int try_lock() {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (use_open_file_lock_) {
      if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return 1;
      if (errno == EAGAIN || errno == EACCES) return -1;
      if (errno != EINVAL) return 0;
      use_open_file_lock_ = false;
    }
#endif
    if (::fcntl(fd_, F_SETLK, &lock) == 0) return 1;
    return errno == EAGAIN || errno == EACCES ? -1 : 0;
  }

  // Locks (F_WRLCK, waiting for another run to let go) or unlocks the whole file; false when
  // the system cannot.
  bool set_lock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however far it grows
#ifdef F_OFD_SETLKW
    if (use_open_file_lock_) {
      for (;;) {
        if (::fcntl(fd_, F_OFD_SETLKW, &lock) == 0) return true;
        if (errno != EINTR) break;
      }
      if (errno != EINVAL) return false;
      use_open_file_lock_ = false;  // a system too old for them
    }
#endif
    for (;;) {
      if (::fcntl(fd_, F_SETLKW, &lock) == 0) return true;
      if (errno != EINTR) return false;
    }
  }

  int fd_;
  bool regular_;
  std::string path_;  // of a file not made yet
  bool one_unit_ = false;
  std::function<void()> waiting_;
  bool use_open_file_lock_ = true;
  bool locked_ = false;
  // Where the file ended when the write began, and the bytes written since.
  bool start_known_ = false;
  std::uint64_t start_ = 0;
  std::uint64_t written_ = 0;
};

// The temporary file that keeps what a reader of a pipe may read again.
class PosixScratch final : public ScratchFile {
 public:
  explicit PosixScratch(int fd) : fd_(fd) {}
  ~PosixScratch() override { ::close(fd_); }

  void write_at(std::uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw ReadError{};
      offset += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void read_at(std::uint64_t offset, char* to, std::size_t count) override {
    while (count != 0) {
      const ssize_t n = ::pread(fd_, to, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw ReadError{};
      offset += static_cast<std::uint64_t>(n);
      to += n;
      count -= static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};

bool is_shift_jis(const char* codeset);
bool names_standard_output(const std::string& path);

bool same_inode(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::unique_ptr<InputFile> open_input(const std::string& path, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  const bool opened = fd >= 0 && ::fstat(fd, &st) == 0;
  const int error = !opened ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    if (why != nullptr) *why = std::strerror(error);
    return nullptr;
  }
  return std::make_unique<PosixInput>(fd, S_ISREG(st.st_mode));
}

// Standard output is opened afresh by its name in /dev/fd where the system allows it, as
// /dev/stdout would be, so that a regular file is appended to at its end; else it is a copy of
// its descriptor.
// A missing file that is made later needs a directory that takes new files: one that exists
// and that this user may write, on a file system that is not read-only.
std::unique_ptr<AppendFile> open_append(const std::string& path, std::string* why,
                                        Creation creation) {
  int fd = -1;
  if (path == standard_output_name) {
    fd = ::open("/dev/fd/1", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) fd = ::fcntl(1, F_DUPFD_CLOEXEC, 0);
  } else {
    const int create = creation == Creation::at_open ? O_CREAT : 0;
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | create | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT && creation == Creation::when_checked &&
        ::access(directory_of(path).c_str(), W_OK | X_OK) == 0) {
      return std::make_unique<PosixAppend>(path);
    }
  }
  if (fd < 0) {
    if (why != nullptr) *why = std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return std::make_unique<PosixAppend>(fd, regular);
}

bool same_file(const InputFile& input, const AppendFile& output) {
  return same_inode(static_cast<const PosixInput&>(input).fd(),
                    static_cast<const PosixAppend&>(output).fd());
}

// A file without a name where the system allows one, else a named one removed at once; only
// this process can reach it, and it is gone when closed.
std::unique_ptr<ScratchFile> open_scratch_file(ScratchFailure& failure) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
#ifdef O_TMPFILE
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return std::make_unique<PosixScratch>(fd);
#endif
  std::string name = dir + "/morlex-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) {
    failure = {dir, std::strerror(errno)};
    return nullptr;
  }
  ::unlink(name.c_str());
  return std::make_unique<PosixScratch>(named);
}

std::unique_ptr<ScratchFile> open_scratch_file() {
  ScratchFailure failure;
  return open_scratch_file(failure);
}

namespace {

// Shared with the signal handler, which may run on any thread.
EndingSignals ending_signals;

constexpr int signals_that_end[] = {SIGINT, SIGTERM, SIGHUP};

// Ends the program by `sig` with its default action, so that its parent sees it killed by that
// signal. In the handler the signal is blocked until the handler returns, and then ends the
// program; elsewhere it ends it at once.
void end_by_signal(int sig) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(sig, &default_action, nullptr);
  ::raise(sig);
}

void on_ending_signal(int sig) {
  if (ending_signals.end_now(sig)) end_by_signal(sig);
}

void enter_write() {
  if (!ending_signals.begin_write()) {
    for (;;) ::pause();
  }
}

void leave_write() {
  if (const int sig = ending_signals.end_write(); sig != 0) {
    end_by_signal(sig);
    ::_exit(128 + sig);  // not reached: the signal has ended the program
  }
}

void ending_signal_set(sigset_t& set) {
  sigemptyset(&set);
  for (const int sig : signals_that_end) sigaddset(&set, sig);
}

// With the ending signals blocked: one waits for the write's end, or is pending.
bool ending_signal_came(const sigset_t& ending) {
  if (ending_signals.signal_waits()) return true;
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (const int sig : signals_that_end) {
    if (sigismember(&ending, sig) && sigismember(&pending, sig)) return true;
  }
  return false;
}

void ignore_ending_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int sig : signals_that_end) ::sigaction(sig, &ignore, nullptr);
}

}  // namespace

void handle_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  ::sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction handler {};
  handler.sa_handler = on_ending_signal;
  handler.sa_flags = SA_RESTART;
  sigemptyset(&handler.sa_mask);
  for (const int sig : signals_that_end) sigaddset(&handler.sa_mask, sig);
  for (const int sig : signals_that_end) {
    struct sigaction old {};
    // As under nohup, or for a job started in the background by a shell without job control.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &handler, nullptr);
  }
}

// Most writes are one progress dot, which goes in as one byte: a call to fwrite for it cost a
// few per cent of a conversion. Only the program's one thread writes the console, so the
// streams are not locked for it. Buffering, and so what a terminal shows when, stays that of
// stdio.
void ConsoleSink::write(std::string_view data) {
  FILE* const stream = error_ ? stderr : stdout;
  if (error_) std::fflush(stdout);
  if (data.size() == 1) {
    putc_unlocked(data[0], stream);
  } else {
    std::fwrite(data.data(), 1, data.size(), stream);
  }
}

// A terminal obeys escape sequences as it is, and both streams pass bytes unchanged.
StandardStreams::StandardStreams() {
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  const char* no_color = std::getenv("NO_COLOR");
  colours_ = no_color == nullptr || *no_color == '\0';
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = !is_shift_jis(nl_langinfo(CODESET));
  out_stream_ = {!dumb && ::isatty(1) == 1, utf8};
  err_stream_ = {!dumb && ::isatty(2) == 1, utf8};
  one_file_ = same_inode(1, 2);
}

StandardStreams::~StandardStreams() { flush(); }

ConsoleSetup StandardStreams::setup(const std::string& outfile) {
  const auto stream = [this](ConsoleSink& sink, const Stream& s) {
    return ConsoleStream{&sink, s.terminal, s.terminal && colours_, s.utf8};
  };
  ConsoleSetup setup;
  setup.errors = stream(err_, err_stream_);
  if (!outfile.empty() && (outfile == standard_output_name || names_standard_output(outfile))) {
    // Unbuffered, standard error would take one system call for every progress dot; with
    // the texts it gets the buffering that standard output would have had.
    std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
    setup.texts = setup.errors;
  } else {
    setup.texts = stream(out_, out_stream_);
    setup.apart = !one_file_;
  }
  // On a terminal the banner and the converting line end without a line end, which a line
  // buffer would hold back while the run reads or waits; the dots come in a few writes a second.
  if (setup.texts.terminal) std::setvbuf(setup.texts.sink == &err_ ? stderr : stdout, nullptr, _IONBF, 0);
  return setup;
}

void StandardStreams::flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

std::uint64_t steady_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

bool slash_separates_directories() { return true; }

namespace {

// Codesets whose console shows Shift-JIS; any other shows UTF-8, the C locale's too.
bool is_shift_jis(const char* codeset) {
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* c = codeset; *c != '\0'; ++c) {
    if (*c == '-' || *c == '_') continue;
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J";
}

// True when `path` names standard output: the very file (a regular file, a pipe or a
// terminal; not /dev/null or another device, which keeps nothing apart), or, where standard
// output is a pipe or a terminal, the names /dev/stdout and /dev/fd/1 that stand for it.
bool names_standard_output(const std::string& path) {
  struct stat out;
  if (::fstat(1, &out) != 0) return false;
  const bool stream = S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode) || ::isatty(1) == 1;
  if (!stream && !S_ISREG(out.st_mode)) return false;
  struct stat named;
  if (::stat(path.c_str(), &named) == 0 && named.st_dev == out.st_dev &&
      named.st_ino == out.st_ino) {
    return true;
  }
  return stream && (path == "/dev/stdout" || path == "/dev/fd/1");
}

}  // namespace

}  // namespace common
