#include "morlex/conversion.h"

#include <gtest/gtest.h>

#include "morlex/texts.h"
#include "tests/test_util.h"

namespace {

// The PC-VAN log and the console bytes of one conversion.
struct Converted {
  std::string pcvan_log;
  std::string console;
  std::int64_t count = 0;
};

Converted convert(std::string_view capture_log, bool with_headlines = true) {
  common::MemorySource source(capture_log);
  common::StringSink log;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  morlex::Conversion conversion(source, log, console, with_headlines);
  conversion.run();
  conversion.flush();
  return {log.bytes, console_sink.bytes, conversion.converted_count()};
}

TEST(ScanLoop, PassesOverLinesThatStartNoSection) {
  const auto result = convert("welcome\r\n\r\nmain menu\r\n" + std::string(200, 'x') + "\x1a" "Message\n");
  EXPECT_EQ(result.pcvan_log, "");
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.count, 0);
}

TEST(ScanLoop, EmptyCaptureLogConvertsNothing) {
  const auto result = convert("");
  EXPECT_EQ(result.pcvan_log, "");
  EXPECT_EQ(result.count, 0);
}

}  // namespace
