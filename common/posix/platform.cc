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
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/command_line.h"
#include "common/ending_signals.h"
#include "common/guarded_append.h"
#include "common/platform.h"
#include "common/fast/read_ahead.h"

namespace common {

namespace {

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

  int fd() const { return fd_; }

 private:
  // A regular file is read at the offset given; anything else (a pipe, a terminal) where it
  // stands.
  std::size_t read_at(char* buffer, std::size_t capacity, std::uint64_t offset) const override {
    for (;;) {
      const ssize_t n = regular_ ? ::pread(fd_, buffer, capacity, static_cast<off_t>(offset))
                                 : ::read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return read_failed;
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

  bool create(std::string* why) override {
    if (fd_ >= 0) return true;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (why != nullptr) *why = std::strerror(errno);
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
    return fd < 0 || ::close(fd) == 0;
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
      if (errno == EAGAIN || errno == EACCES) return TryLock::held_by_another;
      if (errno != EINVAL) return TryLock::cannot;
      use_open_file_lock_ = false;
    }
#endif
    if (::fcntl(fd_, F_SETLK, &lock) == 0) return TryLock::had;
    return errno == EAGAIN || errno == EACCES ? TryLock::held_by_another : TryLock::cannot;
  }

  std::optional<std::uint64_t> file_size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  bool truncate(std::uint64_t size) override {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }

  std::size_t write_at_end(const char* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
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
  std::string path_;  // of a file not made yet
  sigset_t before_hold_{};
  bool use_open_file_lock_ = true;
  bool reserve_works_ = true;
};

// The temporary file that keeps what a reader of a pipe may read again.
class PosixScratch final : public ScratchFile {
 public:
  explicit PosixScratch(int fd) : fd_(fd) {}
  ~PosixScratch() override { ::close(fd_); }

  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      offset += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  bool read_at(std::uint64_t offset, char* to, std::size_t count) override {
    while (count != 0) {
      const ssize_t n = ::pread(fd_, to, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      offset += static_cast<std::uint64_t>(n);
      to += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

bool is_shift_jis(const char* codeset);
bool locale_surely_not_shift_jis();
bool names_standard_output(const std::string& path);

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
std::unique_ptr<InputFile> open_input(const std::string& path, OpenFailure* failure) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  const bool opened = fd >= 0 && ::fstat(fd, &st) == 0;
  const int error = !opened ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    if (failure != nullptr) failure->why = std::strerror(error);
    return nullptr;
  }
  const bool regular = S_ISREG(st.st_mode);
  return std::make_unique<PosixInput>(fd, regular,
                                      regular ? static_cast<std::uint64_t>(st.st_size) : 0);
}

// Standard output is opened afresh by its name in /dev/fd where the system allows it, as
// /dev/stdout would be, so that a regular file is appended to at its end; else it is a copy of
// its descriptor.
// A missing file that is made later needs a directory that takes new files: one that exists
// and that this user may write, on a file system that is not read-only.
std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure* failure,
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
    if (failure != nullptr) failure->why = std::strerror(errno);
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

void PosixAppend::enter_write() {
  if (!ending_signals.begin_write()) {
    for (;;) ::pause();
  }
}

void PosixAppend::leave_write() {
  if (const int sig = ending_signals.end_write(); sig != 0) {
    end_by_signal(sig);
    ::_exit(128 + sig);  // not reached: the signal has ended the program
  }
}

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

// Nothing is kept beside what stdio keeps.
struct ConsoleSink::State {};
ConsoleSink::ConsoleSink(bool error) : error_(error) {}
ConsoleSink::~ConsoleSink() = default;

// Most writes are one progress dot, which goes in as one byte: a call to fwrite for it cost a
// few per cent of a conversion. Only the program's one thread writes the console, so the
// streams are not locked for it. Buffering, and so what a terminal shows when, stays that of
// stdio.
std::size_t ConsoleSink::write(std::string_view data) {
  FILE* const stream = error_ ? stderr : stdout;
  if (error_) std::fflush(stdout);
  if (data.size() == 1) {
    putc_unlocked(data[0], stream);
  } else {
    std::fwrite(data.data(), 1, data.size(), stream);
  }
  return data.size();
}

// A terminal obeys escape sequences as it is, and both streams pass bytes unchanged.
StandardStreams::StandardStreams() {
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  const char* no_color = std::getenv("NO_COLOR");
  colours_ = no_color == nullptr || *no_color == '\0';
  bool utf8 = true;
  if (!locale_surely_not_shift_jis()) {
    std::setlocale(LC_CTYPE, "");
    utf8 = !is_shift_jis(nl_langinfo(CODESET));
  }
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
    texts_on_errors_ = true;
  } else {
    setup.texts = stream(out_, out_stream_);
    setup.apart = !one_file_;
  }
  // On a terminal the banner and the converting line end without a line end, which a line
  // buffer would hold back while the run reads or waits; the dots come in a few writes a second.
  if (setup.texts.terminal)
    std::setvbuf(setup.texts.sink == &err_ ? stderr : stdout, nullptr, _IONBF, 0);
  return setup;
}

std::string StandardStreams::shown_path(const std::string& path) const { return path; }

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

namespace {

// A codeset's name by its letters and digits alone, in capitals, up to a modifier ("@euro"):
// "UTF-8", "utf8" and "Utf-8" are all "UTF8", "Shift_JIS" is "SHIFTJIS".
std::string codeset_letters(const char* codeset) {
  std::string letters;
  for (const char* c = codeset; *c != '\0' && *c != '@'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      letters += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
  }
  return letters;
}

// Codesets whose console shows Shift-JIS; any other shows UTF-8, the C locale's too.
bool is_shift_jis(const char* codeset) {
  if (codeset == nullptr) return false;
  const std::string name = codeset_letters(codeset);
  return name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J";
}

// Whether the locale that the environment names for characters is one whose codeset cannot be
// Shift-JIS: the C locale, or a name whose codeset says UTF-8. Only for another name is the
// locale loaded to ask its codeset, which costs a run about 100 us and a dozen pages, a tenth
// of converting a capture log of 100 KiB. The name is the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty, as setlocale takes it; with none, the C locale.
bool locale_surely_not_shift_jis() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    return true;
  }
  const char* codeset = std::strchr(name, '.');
  return codeset != nullptr && codeset_letters(codeset + 1) == "UTF8";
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
