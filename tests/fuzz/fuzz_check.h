// What every fuzz target checks of the bytes a conversion wrote, beyond the absence of a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// Stops the run, so the fuzzer keeps the input that broke the property.
[[noreturn]] inline void fail(const char* property) {
  std::fprintf(stderr, "property failed: %s\n", property);
  std::abort();
}

inline void check(bool holds, const char* property) {
  if (!holds) fail(property);
}

// Every newline written to a file is preceded by a carriage return.
inline bool newlines_are_crlf(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace fuzz
