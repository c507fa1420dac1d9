// The policy that every system's output file follows, over a fake of the system's calls that
// fails where a row says: the lock's tries, a lock that cannot be had, and the room set aside
// for a large write that fails.
#include "common/guarded_append.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A file in memory with the calls of a system. Each try of the lock answers the next of
// `tries` (had once they are used up); the waiting lock answers `lock_works`. A lock that
// fails on a file that `takes_locks` not says so, as a file system without locks does. A write
// takes at most `room` bytes more, then fails; the room set aside past the file's end is what a
// reserve() asked for, and a cut to the file's size or below gives it back, as a file system
// does.
class FakeFile final : public common::GuardedAppend {
 public:
  using TryLock = GuardedAppend::TryLock;
  FakeFile(std::vector<TryLock> tries, bool lock_works, std::size_t room)
      : GuardedAppend(true), tries_(std::move(tries)), lock_works_(lock_works), room_(room) {}

  std::optional<std::uint64_t> free_bytes() const override { return std::nullopt; }
  bool close() override { return true; }

  bool takes_locks = true;
  std::string bytes = "old\n";
  std::uint64_t set_aside_to = 0;  // where the room set aside ends; 0 when none is
  int try_calls = 0;
  int lock_calls = 0;
  int write_calls = 0;

 private:
  bool make(common::OpenFailure&) override { return true; }
  bool lock() override {
    ++lock_calls;
    if (!lock_works_ && !takes_locks) takes_no_locks();
    return lock_works_;
  }
  TryLock try_lock() override {
    const std::size_t i = static_cast<std::size_t>(try_calls++);
    const TryLock answer = i < tries_.size() ? tries_[i] : TryLock::had;
    if (answer == TryLock::cannot && !takes_locks) takes_no_locks();
    return answer;
  }
  void unlock() override {}
  std::optional<std::uint64_t> file_size() const override { return bytes.size(); }
  bool truncate(std::uint64_t size) override {
    bytes.resize(static_cast<std::size_t>(size));
    set_aside_to = 0;
    return true;
  }
  std::size_t write_at_end(const char* data, std::size_t size) override {
    ++write_calls;
    const std::size_t n = std::min(size, room_);
    bytes.append(data, n);
    room_ -= n;
    return n;
  }
  void reserve(std::uint64_t offset, std::size_t size) override { set_aside_to = offset + size; }
  void enter_write() override {}
  void leave_write() override {}
  void hold_ending_signals() override {}
  void release_ending_signals() override {}
  bool ending_signal_came() override { return false; }
  void ignore_ending_signals() override {}

  std::vector<TryLock> tries_;
  bool lock_works_;
  std::size_t room_;
};

using TryLock = FakeFile::TryLock;
constexpr std::size_t no_limit = SIZE_MAX;

// A signal that cuts a try short (EINTR) is no reason to write without the lock: the try is made
// again. A lock that the system cannot give (ENOLCK, EDEADLK), tried or awaited, writes nothing;
// a file that takes no locks at all is written without one.
TEST(GuardedAppend, WritesOnlyUnderItsLock) {
  struct Row {
    const char* name;
    bool says_when_long;  // tries first, as the programs do, or waits at once
    std::vector<TryLock> tries;
    bool lock_works;
    bool written;
    int try_calls;
    int lock_calls;
    bool takes_locks = true;
  };
  // clang-format off
  const Row rows[] = {
      {"tries interrupted, then had", true,
       {TryLock::interrupted, TryLock::interrupted, TryLock::had}, true, true, 3, 0},
      {"held by another, interrupted, then had", true,
       {TryLock::held_by_another, TryLock::interrupted, TryLock::had}, true, true, 3, 0},
      {"a try that cannot lock", true, {TryLock::interrupted, TryLock::cannot}, true, false, 2, 0},
      {"held for a second, then the wait cannot lock", true,
       std::vector<TryLock>(20, TryLock::held_by_another), false, false, 20, 1},
      {"the wait cannot lock", false, {}, false, false, 0, 1},
      {"the wait locks", false, {}, true, true, 0, 1},
      {"a try on a file that takes no locks", true, {TryLock::cannot}, true, true, 1, 0, false},
      {"the wait on a file that takes no locks", false, {}, false, true, 0, 1, false},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeFile file(row.tries, row.lock_works, no_limit);
    file.takes_locks = row.takes_locks;
    int waited = 0;
    const auto waiting = [&] { ++waited; };
    if (row.says_when_long) file.on_long_wait(waiting);
    file.begin_write();
    const std::size_t n = file.write("new\n");
    file.end_write();
    EXPECT_EQ(file.try_calls, row.try_calls);
    EXPECT_EQ(file.lock_calls, row.lock_calls);
    EXPECT_EQ(file.lock_failed(), !row.written);
    EXPECT_EQ(n, row.written ? 4u : 0u);
    EXPECT_EQ(file.bytes, row.written ? "old\nnew\n" : "old\n");
    // Nothing was written; the next write takes the lock afresh.
    if (!row.written) {
      EXPECT_EQ(file.write_calls, 0);
      continue;
    }
    file.begin_write();
    EXPECT_EQ(file.write("more"), 4u);
    file.end_write();
    EXPECT_FALSE(file.lock_failed());
  }
}

// Room is set aside for a large write only, and a large write that fails, with nothing written
// or part way, leaves none past the end of the file; the part is taken back as before.
TEST(GuardedAppend, RoomSetAsideForAFailedWriteIsGivenBack) {
  constexpr std::size_t large = 200 * 1024;
  struct Row {
    const char* name;
    std::size_t size;
    std::size_t room;
    std::uint64_t set_aside_after;
  };
  const Row rows[] = {
      {"a small write sets none aside", 100, 0, 0},
      {"written whole: the write filled it", large, no_limit, 4 + large},
      {"nothing written", large, 0, 0},
      {"part written", large, 1000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeFile file({}, true, row.room);
    file.begin_write();
    const std::size_t n = file.write(std::string(row.size, 'x'));
    EXPECT_EQ(file.set_aside_to, row.set_aside_after);
    EXPECT_TRUE(file.take_back(n));
    file.end_write();
    EXPECT_EQ(file.bytes, "old\n");
  }
}

}  // namespace
