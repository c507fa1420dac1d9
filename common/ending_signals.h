// Whether a signal that ends the program (an interrupt, a hang-up, a request to terminate) ends
// it at once or waits for the output write under way. The platform files' handlers ask it, on
// whatever thread the signal lands, so it uses nothing but lock-free atomics.
#pragma once

#include <atomic>

namespace common {

// Writes come one at a time (ByteSink), so a write is one bit, not a count.
class EndingSignals {
 public:
  // From the handler of `sig`: true when the program is to end now, and then no write can
  // begin any more; false when a write is under way and the signal waits for its end (the
  // first one only).
  bool end_now(int sig) {
    unsigned state = state_.load();
    for (;;) {
      if ((state & writing) == 0) {
        if (state_.compare_exchange_weak(state, state | ending)) return true;
      } else if ((state >> signal_shift) != 0 ||
                 state_.compare_exchange_weak(
                     state, state | (static_cast<unsigned>(sig) << signal_shift))) {
        return false;
      }
    }
  }

  // Before a write. False when a signal is ending the program: the write must not begin, and
  // the end is a moment away.
  bool begin_write() {
    unsigned state = state_.load();
    for (;;) {
      if ((state & ending) != 0) return false;
      if (state_.compare_exchange_weak(state, state | writing)) return true;
    }
  }

  // True when a signal waits for the end of the write under way.
  bool signal_waits() const { return (state_.load() >> signal_shift) != 0; }

  // After a write. The signal that waited for it, which then ends the program; else 0.
  int end_write() {
    unsigned state = state_.load();
    unsigned next = 0;
    do {
      if ((state & writing) == 0) return 0;
      next = (state >> signal_shift) != 0 ? ending : state & ~writing;
    } while (!state_.compare_exchange_weak(state, next));
    return next == ending ? static_cast<int>(state >> signal_shift) : 0;
  }

 private:
  static_assert(std::atomic<unsigned>::is_always_lock_free);
  // A bit while a write is under way, one once a signal is ending the program, and above them
  // the number of the signal that waits.
  static constexpr unsigned writing = 1u << 0;
  static constexpr unsigned ending = 1u << 1;
  static constexpr unsigned signal_shift = 2;

  std::atomic<unsigned> state_{0};
};

}  // namespace common
