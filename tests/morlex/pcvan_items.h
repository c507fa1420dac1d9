// What the converter tests share: running a conversion on a capture log held in memory, and
// the PC-VAN log items it is to give (tests/pcvan_log.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/byte_io.h"
#include "morlex/console.h"
#include "morlex/conversion.h"
#include "morlex/item_sink.h"
#include "morlex/records.h"
#include "morlex/texts.h"
#include "tests/fakes.h"
#include "tests/pcvan_log.h"

namespace test {

inline const std::string rule(60, '=');

inline std::string spaces(std::size_t n) { return std::string(n, ' '); }

// What a conversion wrote: its output, its console bytes, its count of items written and its
// count of items left out (-u).
struct Written {
  std::string output;
  std::string console;
  std::int64_t count = 0;
  std::int64_t left_out = 0;
};

// Converts the capture log, read `chunk` bytes at a time, into what `items` makes of it.
inline Written write_items(morlex::ItemSink& items, std::string_view capture_log,
                           std::size_t chunk = SIZE_MAX, bool with_headlines = true) {
  FailingSource source(capture_log, FailingSource::never, chunk);
  common::StringSink out;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  morlex::Conversion conversion(source, out, console, with_headlines,
                                morlex::default_line_allocator(), {items, false});
  conversion.run();
  conversion.flush();
  return {out.bytes, console_sink.bytes, conversion.converted_count(), conversion.left_out_count()};
}

struct Converted {
  std::string pcvan_log;
  std::string console;
  std::int64_t count = 0;
};

// Converts the capture log into PC-VAN log items, read `chunk` bytes at a time.
inline Converted convert(std::string_view capture_log, bool with_headlines = true,
                         std::size_t chunk = SIZE_MAX) {
  Written written = write_items(morlex::pcvan_items(), capture_log, chunk, with_headlines);
  return {std::move(written.output), std::move(written.console), written.count};
}

}  // namespace test
