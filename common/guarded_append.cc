#include "common/guarded_append.h"

#include "common/files.h"
#include "common/memory_model.h"

namespace common {

// A signal that comes while the lock is awaited ends the run at once: nothing is written yet.
// A file not made yet (Creation::when_checked) is made here at the latest, so a run whose checks
// refuse it before its first write leaves none; when it cannot be made, the writes fail. So do
// they when the lock cannot be had: written without it, the bytes could mix with another run's.
// Where one program runs at a time, no lock is needed.
void GuardedAppend::begin_write() {
  (void)create(nullptr);
  lock_failed_ = false;
  if (regular_) {
    if constexpr (!system_facts::one_program_at_a_time) {
      locked_ = lock_saying_when_long();
      lock_failed_ = !locked_ && !takes_no_locks_;
    }
    const std::optional<std::uint64_t> size = file_size();
    start_known_ = size.has_value();
    start_ = size.value_or(0);
  }
  written_ = 0;
  enter_write();
}

// A write that is one unit (quentar's script) is taken back whole when an ending signal came
// during it, and the run then ends by that signal, so that a killed run leaves nothing of its
// unit in the file; once the unit is whole, the signals end the run no more and it finishes.
// The signals are held while that is decided, so none can slip in between.
void GuardedAppend::end_write() {
  if (!one_unit_) {
    if (locked_) unlock();
    locked_ = false;
    leave_write();
    return;
  }
  hold_ending_signals();
  const bool signalled = ending_signal_came();
  if (signalled) {
    take_back(written_);  // when that cannot be done, the whole unit stays
  } else {
    ignore_ending_signals();
  }
  if (locked_) unlock();
  locked_ = false;
  // A signal held back reaches its handler now and waits for leave_write(), which then ends
  // the program by it.
  if (signalled) release_ending_signals();
  leave_write();
  release_ending_signals();
}

bool GuardedAppend::create(OpenFailure* failure) {
  OpenFailure local;
  return open_while_in_use([this](OpenFailure& f) { return make(f); },
                           failure != nullptr ? *failure : local, sleep_milliseconds);
}

bool GuardedAppend::lock_saying_when_long() {
  if (waiting_) {
    constexpr int tries = 20;  // 50 ms apart: a second
    for (int i = 0; i < tries; ++i) {
      switch (try_lock()) {
        case TryLock::had:
          return true;
        case TryLock::cannot:
          return false;
        case TryLock::interrupted:
          --i;  // tried again at once; the wait is still a second's
          break;
        case TryLock::held_by_another:
          sleep_milliseconds(50);
          break;
      }
    }
    waiting_();
    waiting_ = {};
  }
  return lock();
}

// A large write first has its room set aside in one call: the file system then finds the
// blocks for the whole write at once instead of page by page as the bytes come. A small write
// would pay for the extra call more than it saves, so only writes of 128 KiB or more (the
// PC-VAN log's groups) ask for it. The room is set aside
// where this run's bytes go, at the end of what it wrote so far, and the write fills it
// whole. A write that fails leaves room past the end of the file, which a cut to where the
// file ends gives back, while the file still ends where this run's bytes do; a write that
// failed part way is taken back too, which cuts it again. Without its lock nothing is written.
std::size_t GuardedAppend::write(std::string_view data) {
  if (lock_failed_) return 0;
  constexpr std::uint32_t reserve_from = std::uint32_t{128} * 1024;
  // A system whose groups are smaller (DOS) never writes that much at once.
  constexpr bool large_writes = memory_model::write_group_bytes >= reserve_from;
  const bool reserved = large_writes && regular_ && start_known_ && data.size() >= reserve_from;
  if (reserved) reserve(start_ + written_, data.size());
  std::size_t written = 0;
  while (written < data.size()) {
    const std::size_t n = write_at_end(data.data() + written, data.size() - written);
    if (n == 0) break;
    written += n;
    written_ += n;
  }
  if (reserved && written < data.size()) {
    const std::optional<std::uint64_t> size = file_size();
    if (size && *size == start_ + written_) (void)truncate(*size);
  }
  return written;
}

bool GuardedAppend::take_back(std::uint64_t count) {
  if (count == 0) return true;
  if (!regular_ || !start_known_ || count > written_) return false;
  const std::optional<std::uint64_t> size = file_size();
  if (!size || *size != start_ + written_) return false;
  if (!truncate(start_ + written_ - count)) return false;
  written_ -= count;
  return true;
}

}  // namespace common
