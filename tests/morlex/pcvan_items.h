// What the converter tests share: running a conversion on a capture log held in memory, and
// the PC-VAN log items it is to give (tests/pcvan_log.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "morlex/console.h"
#include "morlex/conversion.h"
#include "morlex/records.h"
#include "morlex/texts.h"
#include "tests/fakes.h"
#include "tests/pcvan_log.h"

namespace test {

inline const std::string rule(60, '=');

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

struct Converted {
  std::string pcvan_log;
  std::string console;
  std::int64_t count = 0;
};

// Converts the capture log, read `chunk` bytes at a time.
inline Converted convert(std::string_view capture_log, bool with_headlines = true,
                         std::size_t chunk = SIZE_MAX) {
  FailingSource source(capture_log, FailingSource::never, chunk);
  common::StringSink log;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  morlex::Conversion conversion(source, log, console, with_headlines);
  conversion.run();
  conversion.flush();
  return {log.bytes, console_sink.bytes, conversion.converted_count()};
}

}  // namespace test
