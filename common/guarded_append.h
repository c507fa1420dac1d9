// The way every platform appends whole items to a PC-VAN log or command script: lock the file
// against the other runs, note where it ends, and take back only this run's own bytes, and only
// while the file still ends where they end. Written once here over one-call primitives that
// each platform file gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/platform.h"

namespace common {

class GuardedAppend : public AppendFile {
 public:
  // A file whose lock the system cannot give (no locks left, a deadlock it saw) is not written
  // until the next begin_write(): lock_failed() says so, and every write answers 0. One that
  // takes no locks at all (a file system without them) is written without one, as where one
  // program runs at a time; the take-back still checks that the file ends where this run's
  // bytes end. A pipe or a device is neither locked nor cut.
  void begin_write() final;
  void end_write() final;
  std::size_t write(std::string_view data) final;
  // Appending puts every byte of this run at the end, so under the lock the file ends at
  // start + written unless something else wrote to it or cut it; then it is left alone.
  bool take_back(std::uint64_t count) final;
  // A missing file that is another program's to itself as it is made is tried again, as
  // open_append() tries an open (files.h).
  bool create(OpenFailure* failure) final;
  void write_as_one_unit() final { one_unit_ = true; }
  void on_long_wait(FunctionRef<void()> waiting) final { waiting_ = waiting; }
  bool lock_failed() const final { return lock_failed_; }

 protected:
  // `regular`: a file on disk, which can be locked, sized and cut; else a pipe or a device.
  explicit GuardedAppend(bool regular) : regular_(regular) {}

  // Makes the file that was missing when it was opened (Creation::when_checked), one try; true
  // when it exists now. A file that needs no making answers true.
  virtual bool make(OpenFailure& failure) = 0;
  // Waits for the lock that the other runs take too, through the signals that interrupt the
  // wait and end nothing; false when the system cannot lock the file, and then the platform
  // calls takes_no_locks() first where the file takes no locks at all. Where one program runs
  // at a time, never called.
  virtual bool lock() = 0;
  // Takes the lock only when no other run holds it, without waiting; `interrupted` when a
  // signal cut the call short, which is then made again; `cannot` as lock()'s false.
  enum class TryLock { had, held_by_another, interrupted, cannot };
  virtual TryLock try_lock() = 0;
  // The lock that failed failed because the file takes no locks (its file system has none),
  // not because the system could not give one now: the file is written without it.
  void takes_no_locks() { takes_no_locks_ = true; }
  virtual void unlock() = 0;
  // Where the file ends now; empty when the system cannot say.
  virtual std::optional<std::uint64_t> file_size() const = 0;
  // Cuts the file to `size` bytes, through the signals that interrupt the call; false when the
  // system refuses. Cut to the size it has, a file gives back the room set aside past its end.
  virtual bool truncate(std::uint64_t size) = 0;
  // One system write of up to `size` bytes at the end of the file: how many it wrote, 0 when
  // it failed.
  virtual std::size_t write_at_end(const char* data, std::size_t size) = 0;
  // Asks the file system to set aside room for `size` bytes from `offset`, where the file
  // ends, without changing the file's size; nothing where it cannot. A system that has no such
  // call leaves this alone. What the write does not fill is given back by a cut (truncate).
  virtual void reserve(std::uint64_t offset, std::size_t size) {
    (void)offset;
    (void)size;
  }
  // Ending signals wait from here until leave_write(), and one that came meanwhile then ends
  // the program; enter_write() does not return when a signal is already ending it.
  virtual void enter_write() = 0;
  virtual void leave_write() = 0;
  // For the end of a write that is one unit: hold_ending_signals() keeps the ending signals
  // from coming in until release_ending_signals() (which may be called again), so that
  // whether one came (ending_signal_came: one waits for the write's end or is held back) is
  // decided once; ignore_ending_signals() makes them end the program no more.
  virtual void hold_ending_signals() = 0;
  virtual void release_ending_signals() = 0;
  virtual bool ending_signal_came() = 0;
  virtual void ignore_ending_signals() = 0;

  bool regular() const { return regular_; }
  // A file made after it was opened (Creation::when_checked) says what it turned out to be.
  void made(bool regular) { regular_ = regular; }

 private:
  // Takes the lock; when another run holds it for a second, says so once and waits on.
  bool lock_saying_when_long();

  bool regular_;
  bool one_unit_ = false;
  FunctionRef<void()> waiting_;
  bool locked_ = false;
  bool lock_failed_ = false;
  bool takes_no_locks_ = false;
  // Where the file ended when the write began, and the bytes written since.
  bool start_known_ = false;
  std::uint64_t start_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace common
