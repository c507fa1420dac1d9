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
                              "\r\n Message #0001 from: AB Ann\r\nmessage\r\n");
  EXPECT_EQ(result.pcvan_log, "");
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.count, 0);
}

// A Ctrl-Z ends the capture log: nothing after it is read, wherever it stands, so no section
// starts after it and one that it interrupts ends there as at the end of the file.
TEST(ScanLoop, NothingAfterACtrlZIsRead) {
  const std::string message = "Message #0001 from: AB Ann\r\nSubj: Hi\r\nhello\r\n";
  // The message's item, its text up to `body`: no Time: line, so no board, date or time.
  const auto item = [](const std::string& count, const std::string& body) {
    return test::board_item("#0001", "", "AB      ", std::string(8, ' '), std::string(5, ' '),
                            count, "Hi" + std::string(42, ' ') + "Ann", body);
  };
  struct Row {
    const char* name;
    std::string capture_log;
    std::string pcvan_log;
  };
  const Row rows[] = {
      {"at the start of a line, before a message", "welcome\r\n\x1a\r\n" + message, ""},
      {"inside a line, before a message", "welcome\x1a\r\n" + message, ""},
      {"at the end of the file", "welcome\r\n" + message + "\x1a", item(" -1", "hello\r\n")},
      {"inside a message",
       message + "\x1a"
                 "world\r\n0012: prompt\r\n",
       item(" -1", "hello\r\n")},
      {"inside a message's line",
       message + "wor\x1a"
                 "ld\r\n0012: prompt\r\n",
       item(" -1", "hello\r\nwor\r\n")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = convert(row.capture_log);
    EXPECT_BYTES(row.pcvan_log, result.pcvan_log);
    EXPECT_EQ(result.count, row.pcvan_log.empty() ? 0 : 1);
  }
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
