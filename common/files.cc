/*
 * Puts the platform's single-try opens under the retry loop of open_while_in_use, and words the
 * failure its last try left.
 */
#include "common/files.h"

namespace common {

std::string reason_of(const OpenFailure& failure) {
  return failure.in_use ? std::string(in_use_reason) : failure.why;
}

std::unique_ptr<InputFile> open_input(const std::string& path, OpenFailure* failure) {
  // The retry loop reads in_use after each try, so it needs a failure even when the caller passes
  // null.
  OpenFailure local;
  return open_while_in_use([&](OpenFailure& f) { return open_input_file(path, &f); },
                           failure != nullptr ? *failure : local, sleep_milliseconds);
}

std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure* failure,
                                        Creation creation) {
  // Only the exact name matches, so "./-" goes on to open_append_file; `creation` has no effect
  // here.
  if (path == standard_output_name) return open_standard_output(failure);
  OpenFailure local;
  return open_while_in_use([&](OpenFailure& f) { return open_append_file(path, &f, creation); },
                           failure != nullptr ? *failure : local, sleep_milliseconds);
}

}  // namespace common
