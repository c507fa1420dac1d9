// The plainest reading of a capture log line by line and writing of its lines, with nothing
// converted: the log is read in blocks of 64 KiB, each line's end is found with memchr and the
// line copied as it stands into a group of about 256 KiB, and each full group is appended to
// the output, its room set aside first, as morlex's reader and writer do with the PC-VAN log.
// bench/run.sh times it beside morlex, as a scale for what is left of a goal once the lines
// are read and written. The output is the input, byte for byte.
//
//   line_copy CAPTURE-LOG OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t block_bytes = 64 * 1024;
constexpr std::size_t group_bytes = 256 * 1024;

// Appends the group, after setting its room aside where the system can (a file system without
// it just takes the write). False when the write failed.
bool append_group(int fd, const char* bytes, std::size_t size, off_t& end) {
#if defined(__linux__)
  (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, end, static_cast<off_t>(size));
#endif
  while (size != 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    end += n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: line_copy CAPTURE-LOG OUTPUT\n", stderr);
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY);
  if (in < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (out < 0) {
    std::perror(argv[2]);
    return 1;
  }
  off_t end = ::lseek(out, 0, SEEK_END);
  const auto block = std::make_unique<char[]>(block_bytes);
  // A group is sent once it holds group_bytes; a block's lines may take it up to a block past.
  const auto group = std::make_unique<char[]>(group_bytes + block_bytes);
  std::size_t held = 0;
  for (;;) {
    const ssize_t n = ::read(in, block.get(), block_bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::perror(argv[1]);
      return 1;
    }
    if (n == 0) break;
    const char* p = block.get();
    const char* const stop = p + n;
    while (p != stop) {
      const void* const newline = std::memchr(p, '\n', static_cast<std::size_t>(stop - p));
      const char* const next = newline != nullptr ? static_cast<const char*>(newline) + 1 : stop;
      std::memcpy(group.get() + held, p, static_cast<std::size_t>(next - p));
      held += static_cast<std::size_t>(next - p);
      p = next;
    }
    if (held >= group_bytes) {
      if (!append_group(out, group.get(), held, end)) {
        std::perror(argv[2]);
        return 1;
      }
      held = 0;
    }
  }
  if ((held != 0 && !append_group(out, group.get(), held, end)) || ::close(out) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  ::close(in);
  return 0;
}
