#include "common/fast/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

using common::PositionalFile;

// A file in memory whose reads on one side are slow: those of the thread that reads ahead, so
// the reader overtakes it and its copies come too late, or those of the reader, so the ring
// fills up and the thread sleeps. Every read from `fail_at` on fails.
class SlowFile final : public PositionalFile {
 public:
  enum class Slow { none, thread, reader };
  SlowFile(std::string bytes, Slow slow, std::size_t fail_at = std::string::npos)
      : bytes_(std::move(bytes)),
        slow_(slow),
        fail_at_(fail_at),
        reader_(std::this_thread::get_id()) {}

  std::size_t read_at(char* to, std::size_t capacity, std::uint64_t offset) const override {
    const bool by_reader = std::this_thread::get_id() == reader_;
    if (!by_reader) read_by_thread_ = true;
    if ((slow_ == Slow::thread && !by_reader) || (slow_ == Slow::reader && by_reader)) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    if (offset >= fail_at_) return read_failed;
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(capacity, bytes_.size() - offset);
    std::memcpy(to, bytes_.data() + offset, n);
    return n;
  }
  // Some read was made by another thread than the reader's.
  bool read_by_thread() const { return read_by_thread_; }

 private:
  std::string bytes_;
  Slow slow_;
  std::size_t fail_at_;
  std::thread::id reader_;
  mutable std::atomic<bool> read_by_thread_{false};
};

std::string numbered_bytes(std::size_t size) {
  std::string s;
  for (std::size_t i = 0; s.size() < size; ++i) s += std::to_string(i) + ' ';
  s.resize(size);
  return s;
}

constexpr std::size_t block = 4096;
constexpr std::size_t room = block + 64;

// Reads from `offset` block by block to the end or a failure, as a TextReader does; what was
// read, and whether it ended in a failure.
std::string read_all(common::ReadAhead& ahead, std::uint64_t offset, bool& failed) {
  auto buffer = std::make_unique<char[]>(room);
  std::string got;
  failed = false;
  for (;;) {
    const std::size_t n = ahead.read_block(buffer, block, room, offset);
    if (n == PositionalFile::read_failed) {
      failed = true;
      return got;
    }
    if (n == 0) return got;
    got.append(buffer.get(), n);
    offset += n;
  }
}

// Whichever side is slow, every block holds what a read at its offset gives, in order, and a
// failure comes at the block where it happened, after all the bytes before it.
TEST(ReadAhead, EveryBlockIsWhatAReadAtItsOffsetGives) {
  const std::string bytes = numbered_bytes(40 * block + 123);
  for (const auto slow : {SlowFile::Slow::none, SlowFile::Slow::thread, SlowFile::Slow::reader}) {
    for (const std::size_t fail_at : {std::string::npos, 17 * block}) {
      SCOPED_TRACE(static_cast<int>(slow));
      SCOPED_TRACE(fail_at);
      SlowFile file(bytes, slow, fail_at);
      common::ReadAhead ahead(file, bytes.size(), 0);
      bool failed = false;
      const std::string got = read_all(ahead, 0, failed);
      EXPECT_EQ(failed, fail_at != std::string::npos);
      EXPECT_TRUE(got == bytes.substr(0, fail_at)) << "the blocks read differ from the file";
    }
  }
}

// After a stop, as a seek makes, reading goes on from the new offset with nothing of the
// blocks read ahead before.
TEST(ReadAhead, ReadsFromWhereItStartsAgainAfterAStop) {
  const std::string bytes = numbered_bytes(30 * block);
  SlowFile file(bytes, SlowFile::Slow::reader);
  common::ReadAhead ahead(file, bytes.size(), 0);
  auto buffer = std::make_unique<char[]>(room);
  for (std::uint64_t offset = 0; offset < 5 * block; offset += block) {
    ASSERT_EQ(ahead.read_block(buffer, block, room, offset), block);
  }
  ahead.stop();
  bool failed = false;
  EXPECT_TRUE(read_all(ahead, 3 * block + 10, failed) == bytes.substr(3 * block + 10));
  EXPECT_FALSE(failed);
}

// A file smaller than the size from which a thread pays, counted from where reading starts, is
// read by the reader alone, and still whole; from that size on the thread reads ahead. The
// choice is made again after a stop, from the new offset.
TEST(ReadAhead, ReadsAheadOnlyWhereEnoughOfTheFileIsLeft) {
  const std::string bytes = numbered_bytes(40 * block);
  const std::uint64_t thread_from = 20 * block;
  struct Case {
    std::uint64_t start;
    bool thread;
  };
  for (const Case c : {Case{0, true}, Case{20 * block, true}, Case{20 * block + 1, false},
                       Case{40 * block, false}}) {
    SCOPED_TRACE(c.start);
    // The reader slow, so that a thread, if there is one, surely reads ahead of it.
    SlowFile file(bytes, SlowFile::Slow::reader);
    common::ReadAhead ahead(file, bytes.size(), thread_from);
    bool failed = false;
    EXPECT_TRUE(read_all(ahead, c.start, failed) == bytes.substr(c.start));
    EXPECT_FALSE(failed);
    if (c.thread) {
      // Only where the machine gives this test more than one core.
      if (common::program_has_several_cores()) {
        EXPECT_TRUE(file.read_by_thread());
      }
    } else {
      EXPECT_FALSE(file.read_by_thread());
    }
  }
}

// Given the layout of a reader's blocks, the thread makes the maps of the blocks it reads: a
// block handed over as mapped carries the maps that mapping its bytes on the reader's side
// gives, and the note of a Ctrl-Z. The reader slow, so the thread surely reads ahead of it.
TEST(ReadAhead, BlocksReadAheadCarryTheMapsOfTheirBytes) {
  std::string bytes = numbered_bytes(30 * block + 100);
  for (std::size_t i = 0; i < bytes.size(); i += 77) bytes[i] = '\n';
  bytes[5 * block + 3] = '\x1a';
  common::byte_map::Anchors anchors{};
  anchors[0] = {'1', true, '2'};
  for (std::size_t i = 1; i < anchors.size(); ++i) anchors[i] = anchors[0];
  const common::byte_map::BlockMaps maps(block, anchors, true);
  constexpr std::size_t words = block / 64 + common::byte_map::BlockMaps::zero_words;
  SlowFile file(bytes, SlowFile::Slow::reader);
  common::ReadAhead ahead(file, bytes.size(), 0);
  auto buffer = std::make_unique_for_overwrite<char[]>(maps.room());
  auto expected = std::make_unique_for_overwrite<char[]>(maps.room());
  std::size_t mapped_blocks = 0;
  for (std::uint64_t offset = 0; offset < bytes.size();) {
    bool mapped = false;
    const std::size_t n = ahead.read_block(buffer, block, maps.room(), offset, &maps, mapped);
    ASSERT_NE(n, PositionalFile::read_failed);
    ASSERT_TRUE(std::string_view(buffer.get(), n) == std::string_view(bytes).substr(offset, n));
    if (mapped) {
      SCOPED_TRACE(offset);
      ++mapped_blocks;
      std::memcpy(expected.get(), buffer.get(), n);
      maps.map(expected.get(), n);
      const std::size_t held_words = (n + 63) / 64 + common::byte_map::BlockMaps::zero_words;
      const std::size_t compared = std::min(held_words, words) * sizeof(std::uint64_t);
      EXPECT_EQ(std::memcmp(maps.breaks(buffer.get()), maps.breaks(expected.get()), compared), 0);
      EXPECT_EQ(std::memcmp(maps.marked(buffer.get()), maps.marked(expected.get()), compared), 0);
      EXPECT_EQ(maps.may_hold_ctrl_z(buffer.get()), maps.may_hold_ctrl_z(expected.get()));
      EXPECT_EQ(maps.may_hold_ctrl_z(buffer.get()), offset == 5 * block);
    }
    offset += n;
  }
  if (common::program_has_several_cores()) {
    EXPECT_GT(mapped_blocks, 0u);
  }
}

}  // namespace
