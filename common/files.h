// Opening the files of a run (the capture log or reply file, the settings file, the PC-VAN log
// or command script) by the system's calls of platform.h, with what is the same on every
// system: "-" for the output is standard output, and a file that another program holds open
// and shares with no one (a virus scanner, an indexer, a backup on Windows) is tried again for
// about two seconds before the run gives up on it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/system_facts.h"

namespace common {

// The output path that stands for standard output, as for the filters of Unix.
inline constexpr std::string_view standard_output_name = "-";

// What the user is told of a file that another program keeps to itself.
inline constexpr std::string_view in_use_reason = "The file is in use by another program.";
// How often, and how far apart, an open that another program refused is tried again.
inline constexpr int in_use_retries = 20;
inline constexpr unsigned in_use_pause_ms = 100;

// Opens a file for reading; null when it cannot be opened or names a directory, and then
// `*failure` (when given) says why (reason_of).
std::unique_ptr<InputFile> open_input(const std::string& path, OpenFailure* failure = nullptr);
// Opens a file for appending, creating it when missing (see Creation); null when that fails,
// with `*failure` as for open_input. "-" (standard_output_name) is standard output, which is
// appended to as it is; no file "-" is made.
std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure* failure = nullptr,
                                        Creation creation = Creation::at_open);

// The reason to show for a failure to open: the system's words, or in_use_reason.
std::string reason_of(const OpenFailure& failure);

// Calls `open` (one try, filling an OpenFailure; it answers a file, or whether it made one)
// again while the file is in use by another program, `pause(in_use_pause_ms)` between the
// tries, up to in_use_retries more times. Answers what the last try answered. Where one program
// runs at a time, one try is all.
template <typename Open>
auto open_while_in_use(Open open, OpenFailure& failure, void (*pause)(unsigned)) {
  if constexpr (system_facts::one_program_at_a_time) {
    (void)pause;
    return open(failure);
  } else {
    for (int retries = 0;; ++retries) {
      failure.in_use = false;
      auto file = open(failure);
      if (file || !failure.in_use || retries == in_use_retries) return file;
      pause(in_use_pause_ms);
    }
  }
}

}  // namespace common
