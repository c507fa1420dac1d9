// The calls of a Maildir: directories, files made afresh and moved into place, the clock, the
// process and the machine.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/platform.h"

namespace common {

namespace {

// Owns the descriptor it is given: the destructor closes it unless close() has already done so.
class PosixNewFile final : public NewFile {
 public:
  explicit PosixNewFile(int fd) : fd_(fd) {}
  ~PosixNewFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // One call may take only part of the data, so the rest is offered again: of 10 bytes with 4
  // taken, the next call gets the last 6. On false, the bytes already taken stay in the file.
  bool write(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool close() override {
    const int fd = fd_;
    // Cleared before the close, so that the destructor does not close the same number again even
    // when the close fails; a second close() returns true.
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_directory(const std::string& path, std::string& why) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // Kept here because the stat in is_directory may overwrite errno.
  const int error = errno;
  if (error == EEXIST && is_directory(path)) return true;
  why = std::strerror(error);
  return false;
}

// False may come after some names have been handed out. A name points into the entry of readdir,
// so `each` must copy what it wants to keep.
bool list_directory(const std::string& dir, FunctionRef<void(std::string_view name)> each) {
  DIR* const d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  for (;;) {
    // A null entry means the end or an error, and only errno tells them apart; it is cleared each
    // round since `each` may have set it.
    errno = 0;
    const dirent* const entry = ::readdir(d);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") each(name);
  }
  // Taken before closedir, which may change errno.
  const bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

std::unique_ptr<NewFile> create_new_file(const std::string& path, std::string& why) {
  // O_EXCL makes the open fail where the name exists, even as a dangling link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixNewFile>(fd);
}

// A second link, which the system refuses where `to` exists, then the first one removed; a file
// system without links (EPERM, ENOSYS) is asked to rename where nothing is named `to`.
bool move_new_file(const std::string& from, const std::string& to, std::string& why) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  const int error = errno;
  if (error != EPERM && error != ENOSYS && error != EOPNOTSUPP) {
    why = std::strerror(error);
    return false;
  }
  struct stat st;
  // lstat, so that a link pointing nowhere also counts as a name taken; rename would replace it.
  if (::lstat(to.c_str(), &st) == 0) {
    why = std::strerror(EEXIST);
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

WallClock wall_clock() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_usec)};
}

std::uint64_t process_id() { return static_cast<std::uint64_t>(::getpid()); }

std::string host_name() {
  char name[256];
  if (::gethostname(name, sizeof name) != 0) return {};
  // A name cut to fit may come without its terminator.
  name[sizeof name - 1] = '\0';
  return name;
}

}  // namespace common
