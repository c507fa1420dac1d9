#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "common/platform.h"

namespace common {

namespace {

class PosixInput final : public InputFile {
 public:
  explicit PosixInput(int fd) : fd_(fd) {}
  ~PosixInput() override { ::close(fd_); }

  std::size_t read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw ReadError{};
    }
  }

  void seek(std::uint64_t offset) override {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) throw ReadError{};
  }

  std::optional<std::uint64_t> size() const override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  int fd() const { return fd_; }

 private:
  int fd_;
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
  return std::make_unique<PosixInput>(fd);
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
