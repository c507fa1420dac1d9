// Fuzz target: a capture log converted into PC-VAN log items. The first byte chooses whether
// new-message lists are converted; the rest is the capture log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "morlex/console.h"
#include "morlex/conversion.h"
#include "morlex/texts.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Result {
  std::string pcvan_log;
  std::string console;
  std::int64_t count = 0;
  bool operator==(const Result&) const = default;
};

Result convert(std::string_view capture_log, bool with_headlines) {
  common::MemorySource source(capture_log);
  common::StringSink log;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  morlex::Conversion conversion(source, log, console, with_headlines);
  conversion.run();
  conversion.flush();
  return {log.bytes, console_sink.bytes, conversion.converted_count()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool with_headlines = (data[0] & 1) != 0;
  const std::string_view capture_log(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Result first = convert(capture_log, with_headlines);
  const Result second = convert(capture_log, with_headlines);
  fuzz::check(first == second, "the same capture log converts to the same bytes twice");
  fuzz::check(fuzz::newlines_are_crlf(first.pcvan_log), "every newline is written as CR LF");
  fuzz::check(first.pcvan_log.empty() || first.pcvan_log.ends_with("\r\n"),
              "a PC-VAN log that is not empty ends with CR LF");
  fuzz::check(first.console == std::string(static_cast<std::size_t>(first.count), '.'),
              "one progress dot per item");
  return 0;
}
