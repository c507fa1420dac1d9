#include "morlex/conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "morlex/texts.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

using test::convert;

TEST(ScanLoop, PassesOverLinesThatStartNoSection) {
  const auto result = convert("welcome\r\n\r\nmain menu\r\n" + std::string(200, 'x') +
                              "\x1a"
                              "Message\n");
  EXPECT_EQ(result.pcvan_log, "");
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.count, 0);
}

TEST(ScanLoop, EmptyCaptureLogConvertsNothing) {
  const auto result = convert("");
  EXPECT_EQ(result.pcvan_log, "");
  EXPECT_EQ(result.count, 0);
}

// Reads that end anywhere, even inside CR LF, a Shift-JIS character or a host's text, and
// that leave the runs of plain lines short, give the same PC-VAN log and dots as reads of a
// whole buffer: every fixture and the example capture log, with and without new-message lists.
TEST(Conversion, SameItemsWhateverTheSizeOfTheReads) {
  std::vector<std::string> paths = {EXAMPLES_DIR "/capture.log"};
  for (const auto& entry : std::filesystem::directory_iterator(FIXTURES_DIR)) {
    paths.push_back(entry.path().string());
  }
  for (const std::string& path : paths) {
    const std::string capture_log = test::read_file(path);
    for (const bool with_headlines : {true, false}) {
      const test::Converted whole = convert(capture_log, with_headlines, 65536);
      EXPECT_GT(whole.count, 0) << path;
      for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{81}}) {
        SCOPED_TRACE(path + (with_headlines ? "" : " -c") + ", reads of " + std::to_string(chunk));
        const test::Converted read = convert(capture_log, with_headlines, chunk);
        EXPECT_BYTES(whole.pcvan_log, read.pcvan_log);
        EXPECT_EQ(whole.console, read.console);
        EXPECT_EQ(whole.count, read.count);
      }
    }
  }
}

}  // namespace
