#include "common/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/ending_signals.h"
#include "common/fast/read_ahead.h"
#include "common/guarded_append.h"

namespace common {

namespace {

// Why the system could not open or make a file, by its errno.
OpenFailure open_failure(int error) { return {std::strerror(error), false, error == ENOENT}; }

// The directory that holds `path`, as the system names it.
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// An input file. A regular file is read with pread at an offset of its own; one that a
// TextReader reads block by block is also read ahead (ReadAhead) where the program may run on
// more than one core.
class PosixInput final : public InputFile, private PositionalFile {
 public:
  PosixInput(int fd, bool regular, std::uint64_t size)
      : fd_(fd), regular_(regular), ahead_(*this, size) {}
  ~PosixInput() override {
    ahead_.stop();
    ::close(fd_);
  }

  std::size_t read(char* buffer, std::size_t capacity) override {
    if (failed()) return 0;
    return advance(read_at(buffer, capacity, offset_));
  }

  std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity, std::size_t room,
                         const byte_map::BlockMaps* maps, bool& mapped) override {
    mapped = false;
    if (failed()) return 0;
    if (!regular_) return read(block.get(), capacity);
    return advance(ahead_.read_block(block, capacity, room, offset_, maps, mapped));
  }

  void seek(std::uint64_t offset) override {
    ahead_.stop();
    if (!regular_ && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      error_.store(errno);
      fail();
      return;
    }
    offset_ = offset;
  }

  std::optional<std::uint64_t> size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool can_seek() const override { return regular_ || ::lseek(fd_, 0, SEEK_CUR) >= 0; }

  std::string reason() const override {
    const int error = error_.load();
    return error != 0 ? std::strerror(error) : std::string();
  }

  int fd() const { return fd_; }

 private:
  // A regular file is read at the offset given; anything else (a pipe, a terminal) where it
  // stands. The thread that reads ahead calls this too, so the reason of a failure is kept
  // where either thread can see it.
  std::size_t read_at(char* buffer, std::size_t capacity, std::uint64_t offset) const override {
    for (;;) {
      const ssize_t n = regular_ ? ::pread(fd_, buffer, capacity, static_cast<off_t>(offset))
                                 : ::read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        error_.store(errno);
        return read_failed;
      }
    }
  }

  // The answer of a read: past its bytes, or the source failed.
  std::size_t advance(std::size_t n) {
    if (n == read_failed) return fail();
    offset_ += n;
    return n;
  }

  int fd_;
  bool regular_;
  mutable std::atomic<int> error_{0};
  // Offset in the file of the next byte the reader gets.
  std::uint64_t offset_ = 0;
  ReadAhead ahead_;
};

// The PC-VAN log or command script. A regular file is locked for each write of whole items with
// a lock of the open file (so two runs, or two opens in one process, exclude each other), on
// systems without those with a lock of the process. The lock is advisory: it keeps out the
// other runs, which take it too, and nothing else.
class PosixAppend final : public GuardedAppend {
 public:
  PosixAppend(int fd, bool regular) : GuardedAppend(regular), fd_(fd) {}
  // A missing file, made by create().
  explicit PosixAppend(std::string path) : GuardedAppend(true), fd_(-1), path_(std::move(path)) {}
  ~PosixAppend() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Made anew, or, when another program made it since it was found missing (another run, or
  // one that put a link there), opened as it is: the caller then looks again at what it is.
  bool make(OpenFailure& failure) override {
    if (fd_ >= 0) return true;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 3; ++tries) {
      fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 && errno != ENOENT) break;  // ENOENT: removed again before it was opened
    }
    if (fd < 0) {
      failure = open_failure(errno);
      return false;
    }
    struct stat st;
    fd_ = fd;
    made(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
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
    if (fd < 0 || ::close(fd) == 0) return true;
    error_ = errno;
    return false;
  }

  std::string reason() const override {
    return error_ != 0 ? std::strerror(error_) : std::string();
  }

  int fd() const { return fd_; }

 private:
  bool lock() override { return set_lock(F_WRLCK); }
  void unlock() override { set_lock(F_UNLCK); }

  TryLock try_lock() override {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (use_open_file_lock_) {
      if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return TryLock::had;
      if (errno != EINVAL) return try_lock_failure();
      use_open_file_lock_ = false;
    }
#endif
    if (::fcntl(fd_, F_SETLK, &lock) == 0) return TryLock::had;
    return try_lock_failure();
  }

  // What errno says of a try that failed.
  TryLock try_lock_failure() {
    if (errno == EAGAIN || errno == EACCES) return TryLock::held_by_another;
    if (errno == EINTR) return TryLock::interrupted;
    lock_refused();
    return TryLock::cannot;
  }

  // Keeps the reason of a lock that failed. No locks left (ENOLCK) and a deadlock that the
  // system saw (EDEADLK) are the system's answers of the moment; any other one comes from a
  // file that takes no locks (EINVAL, ENOSYS, EOPNOTSUPP from a file system without them).
  void lock_refused() {
    error_ = errno;
    if (errno != ENOLCK && errno != EDEADLK) takes_no_locks();
  }

  std::optional<std::uint64_t> file_size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool truncate(std::uint64_t size) override {
    for (;;) {
      if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
      if (errno != EINTR) break;
    }
    error_ = errno;
    return false;
  }

  std::size_t write_at_end(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }

  // Linux's fallocate with FALLOC_FL_KEEP_SIZE; a file system that has no such call is not
  // asked again. (posix_fallocate would make the file longer, or write zeros where the call
  // is missing.)
  void reserve(std::uint64_t offset, std::size_t size) override {
#ifdef FALLOC_FL_KEEP_SIZE
    if (!reserve_works_) return;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(size)) != 0 &&
        (errno == EOPNOTSUPP || errno == ENOSYS)) {
      reserve_works_ = false;
    }
#else
    (void)offset;
    (void)size;
#endif
  }

  void enter_write() override;
  void leave_write() override;
  void hold_ending_signals() override;
  void release_ending_signals() override;
  bool ending_signal_came() override;
  void ignore_ending_signals() override;

  // Locks (F_WRLCK, waiting for another run to let go) or unlocks the whole file; false, with
  // the reason kept, when the system cannot.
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
      if (errno != EINVAL) {
        lock_refused();
        return false;
      }
      use_open_file_lock_ = false;  // a system too old for them
    }
#endif
    for (;;) {
      if (::fcntl(fd_, F_SETLKW, &lock) == 0) return true;
      if (errno != EINTR) {
        lock_refused();
        return false;
      }
    }
  }

  int fd_;
  int error_ = 0;     // of the last call that failed
  std::string path_;  // of a file not made yet
  sigset_t before_hold_{};
  bool use_open_file_lock_ = true;
  bool reserve_works_ = true;
};

// The temporary file that keeps what a reader of a pipe may read again.
// A write or read that fails says why in the failure handed to open_scratch_file, with the
// file's directory: the file has no name of its own.
class PosixScratch final : public ScratchFile {
 public:
  PosixScratch(int fd, std::string directory, ScratchFailure& failure)
      : fd_(fd), directory_(std::move(directory)), failure_(failure) {}
  ~PosixScratch() override { ::close(fd_); }

  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed(n < 0 ? errno : ENOSPC);
      offset += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool read_at(std::uint64_t offset, char* to, std::size_t count) override {
    while (count != 0) {
      const ssize_t n = ::pread(fd_, to, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed(n < 0 ? errno : EIO);
      offset += static_cast<std::uint64_t>(n);
      to += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  bool failed(int error) {
    failure_ = {directory_, std::strerror(error)};
    return false;
  }

  int fd_;
  std::string directory_;
  ScratchFailure& failure_;
};

// The output file open as `fd`; null, with the system's reason, when it is not (-1).
std::unique_ptr<AppendFile> appending_to(int fd, OpenFailure* failure) {
  if (fd < 0) {
    if (failure != nullptr) *failure = open_failure(errno);
    return nullptr;
  }
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return std::make_unique<PosixAppend>(fd, regular);
}

bool same_inode(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// A POSIX system keeps no file from being opened by another program: a failure is never in_use.
std::unique_ptr<InputFile> open_input_file(const std::string& path, OpenFailure* failure) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  const bool opened = fd >= 0 && ::fstat(fd, &st) == 0;
  const int error = !opened ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    if (failure != nullptr) *failure = open_failure(error);
    return nullptr;
  }
  const bool regular = S_ISREG(st.st_mode);
  return std::make_unique<PosixInput>(fd, regular,
                                      regular ? static_cast<std::uint64_t>(st.st_size) : 0);
}

// A missing file that is made later needs a directory that takes new files: one that exists
// and that this user may write, on a file system that is not read-only.
std::unique_ptr<AppendFile> open_append_file(const std::string& path, OpenFailure* failure,
                                             Creation creation) {
  const int create = creation == Creation::at_open ? O_CREAT : 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | create | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT && creation == Creation::when_checked &&
      ::access(directory_of(path).c_str(), W_OK | X_OK) == 0) {
    return std::make_unique<PosixAppend>(path);
  }
  return appending_to(fd, failure);
}

// Opened afresh by its name in /dev/fd where the system allows it, as /dev/stdout would be, so
// that a regular file is appended to at its end; else a copy of its descriptor.
std::unique_ptr<AppendFile> open_standard_output(OpenFailure* failure) {
  int fd = ::open("/dev/fd/1", O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) fd = ::fcntl(1, F_DUPFD_CLOEXEC, 0);
  return appending_to(fd, failure);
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
  if (fd >= 0) return std::make_unique<PosixScratch>(fd, dir, failure);
#endif
  std::string name = dir + "/morlex-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) {
    failure = {dir, std::strerror(errno)};
    return nullptr;
  }
  ::unlink(name.c_str());
  return std::make_unique<PosixScratch>(named, dir, failure);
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

void ending_signal_set(sigset_t& set) {
  sigemptyset(&set);
  for (const int sig : signals_that_end) sigaddset(&set, sig);
}

}  // namespace

void begin_uninterrupted() {
  if (!ending_signals.begin_write()) {
    for (;;) ::pause();
  }
}

void end_uninterrupted() {
  if (const int sig = ending_signals.end_write(); sig != 0) {
    end_by_signal(sig);
    ::_exit(128 + sig);  // not reached: the signal has ended the program
  }
}

void PosixAppend::enter_write() { begin_uninterrupted(); }

void PosixAppend::leave_write() { end_uninterrupted(); }

void PosixAppend::hold_ending_signals() {
  sigset_t ending;
  ending_signal_set(ending);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before_hold_);
}

void PosixAppend::release_ending_signals() {
  ::pthread_sigmask(SIG_SETMASK, &before_hold_, nullptr);
}

// With the ending signals held: one waits for the write's end, or is pending.
bool PosixAppend::ending_signal_came() {
  if (ending_signals.signal_waits()) return true;
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (const int sig : signals_that_end) {
    if (sigismember(&pending, sig)) return true;
  }
  return false;
}

void PosixAppend::ignore_ending_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int sig : signals_that_end) ::sigaction(sig, &ignore, nullptr);
}

void sleep_milliseconds(unsigned milliseconds) {
  timespec pause{static_cast<time_t>(milliseconds / 1000),
                 static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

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

// A name is bytes here, taken as they are.
std::optional<std::string> shift_jis_path(const std::string& path) { return path; }

std::uint64_t steady_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

bool slash_separates_directories() { return true; }

namespace {

// The thread's start is kept in the object, which lives until the thread has been joined.
class PosixThread final : public Thread {
 public:
  PosixThread(void (*body)(void*), void* context) : body_(body), context_(context) {}
  ~PosixThread() override {
    if (started_) ::pthread_join(thread_, nullptr);
  }
  bool start() {
    started_ = ::pthread_create(&thread_, nullptr, &PosixThread::run, this) == 0;
    return started_;
  }

 private:
  static void* run(void* self) {
    auto* thread = static_cast<PosixThread*>(self);
    thread->body_(thread->context_);
    return nullptr;
  }

  void (*body_)(void*);
  void* context_;
  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace

std::unique_ptr<Thread> start_thread(void (*body)(void* context), void* context) {
  auto thread = std::unique_ptr<PosixThread>(new (std::nothrow) PosixThread(body, context));
  if (!thread || !thread->start()) return nullptr;
  return thread;
}

bool program_has_several_cores() {
  cpu_set_t cores;
  return ::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 1;
}

}  // namespace common
