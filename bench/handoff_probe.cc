// Times what this machine charges for handing blocks of a file from one thread to another, as
// morlex's read-ahead thread hands the capture log to the converting thread: the system's copy
// of each 64 KiB block into a ring of eight, and a walk over the block (a copy of it to a buffer
// of the walker's own) on the other side. Each round reads the file twice, first on one thread
// alone (read a block, walk it, read the next into the same memory), then with a second thread
// reading ahead into the ring while the first walks what it has read. It prints the time spent
// in the reads and in the walks each way, in milliseconds, one line a round.
//
//   handoff_probe FILE [ROUNDS]
//
// With the two threads on cores that share a cache, both ways cost about the same. On cores
// that do not, every line of a block that one core has read and the other writes again has to
// be taken away from the first, and the reads cost several times as much. On a virtual
// machine the system's choice can change from one run to the next.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

constexpr std::size_t block_bytes = 64 * 1024;
constexpr std::size_t ring_blocks = 8;

using Clock = std::chrono::steady_clock;

// Where the bytes kept from the walks go: the compiler must assume it is read, so no walk is
// left out.
volatile unsigned kept_bytes = 0;

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Times {
  double reads = 0;
  double walks = 0;
};

// Reads the block at `offset` into `to`, adding the time the call took to `spent`.
ssize_t timed_read(int fd, char* to, off_t offset, double& spent) {
  const auto start = Clock::now();
  const ssize_t n = ::pread(fd, to, block_bytes, offset);
  spent += milliseconds(Clock::now() - start);
  return n;
}

// Copies the block to `out` and keeps a byte of it, so that the copy is not left out.
void timed_walk(const char* block, std::size_t size, char* out, unsigned& kept, double& spent) {
  const auto start = Clock::now();
  std::memcpy(out, block, size);
  kept += static_cast<unsigned char>(out[size / 2]);
  spent += milliseconds(Clock::now() - start);
}

Times one_thread(int fd, char* ring, char* out, unsigned& kept) {
  Times times;
  off_t offset = 0;
  for (std::size_t k = 0;; ++k) {
    char* const block = ring + (k % ring_blocks) * block_bytes;
    const ssize_t n = timed_read(fd, block, offset, times.reads);
    if (n <= 0) break;
    timed_walk(block, static_cast<std::size_t>(n), out, kept, times.walks);
    offset += n;
  }
  return times;
}

Times two_threads(int fd, char* ring, char* out, unsigned& kept) {
  Times times;
  std::size_t sizes[ring_blocks] = {};
  std::atomic<std::size_t> filled{0};
  std::atomic<std::size_t> taken{0};
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    off_t offset = 0;
    for (std::size_t k = 0;; ++k) {
      while (k - taken.load(std::memory_order_acquire) == ring_blocks) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      const ssize_t n = timed_read(fd, ring + (k % ring_blocks) * block_bytes, offset, times.reads);
      if (n <= 0) break;
      sizes[k % ring_blocks] = static_cast<std::size_t>(n);
      offset += n;
      filled.store(k + 1, std::memory_order_release);
    }
    ended.store(true, std::memory_order_release);
  });
  for (std::size_t k = 0;; ++k) {
    while (filled.load(std::memory_order_acquire) == k) {
      if (ended.load(std::memory_order_acquire) && filled.load(std::memory_order_acquire) == k) {
        reader.join();
        return times;
      }
      std::this_thread::yield();
    }
    timed_walk(ring + (k % ring_blocks) * block_bytes, sizes[k % ring_blocks], out, kept,
               times.walks);
    taken.store(k + 1, std::memory_order_release);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: handoff_probe FILE [ROUNDS]\n", stderr);
    return 2;
  }
  const int rounds = argc == 3 ? std::atoi(argv[2]) : 5;
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Written once before the rounds, so no round pays for the first touch of the memory.
  const auto ring = std::make_unique<char[]>(ring_blocks * block_bytes);
  const auto out = std::make_unique<char[]>(block_bytes);
  unsigned kept = 0;
  (void)one_thread(fd, ring.get(), out.get(), kept);  // the file into the page cache
  std::puts("  one thread: reads  walks   two threads: reads  walks   (ms)");
  for (int round = 0; round < rounds; ++round) {
    const Times one = one_thread(fd, ring.get(), out.get(), kept);
    const Times two = two_threads(fd, ring.get(), out.get(), kept);
    std::printf("  %18.1f %6.1f %20.1f %6.1f\n", one.reads, one.walks, two.reads, two.walks);
  }
  ::close(fd);
  kept_bytes = kept;
  return 0;
}
