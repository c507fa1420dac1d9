// A capture log read from a pipe, as `zcat CAPTURE.LOG.gz | morlex /dev/stdin PCVAN.LOG` reads
// it, converts byte for byte as the same capture log read from a file, also where a telegram
// frame that never closes makes the reader go back over more than it keeps in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "morlex/texts.h"
#include "tests/e2e/morlex_output.h"
#include "tests/test_util.h"

namespace {

const std::string morlex = MORLEX_PATH;
const std::string earlier = "earlier item\r\n";

const std::string rule(60, '=');
// The telegram's notice, then the sender.
const std::string telegram_notice = std::string(morlex::texts::telegram_notice.cp932) + " XYZ";

// A board message without Time: and Subj: lines, and its item.
std::string message(const std::string& number, const std::string& id, const std::string& body) {
  return "Message #" + number + " from: " + id + " Name\r\n" + body;
}

// A frame that never closes, with `lines` lines of telegram text; in the item they are body
// text, with the rule and the notice.
std::string unclosed_frame(int lines) {
  std::string s = rule + "\r\n" + telegram_notice + "\r\n";
  for (int line = 0; line < lines; ++line) {
    s += "telegram line " + std::to_string(100000 + line) + " " + std::string(40, 't') + "\r\n";
  }
  return s;
}

// Runs morlex on `capture_log` from a file, and from a pipe as its standard input; answers
// what each appended to a PC-VAN log that held `earlier`.
struct Converted {
  std::string from_file;
  std::string from_pipe;
};

Converted convert_both_ways(const std::string& capture_log) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), capture_log);
  test::write_file(dir.file("file.log"), earlier);
  test::write_file(dir.file("pipe.log"), earlier);
  Converted converted;
  const auto by_file = test::run_program(morlex, {"in.log", "file.log"}, dir.path());
  EXPECT_EQ(by_file.status, 0) << test::hex(by_file.out);

  const test::Ending ending =
      test::run_with_input_pipe(morlex, {"/dev/stdin", "pipe.log"}, dir.path(), capture_log);
  EXPECT_EQ(ending.status, 0);
  converted.from_file = test::read_file(dir.file("file.log")).substr(earlier.size());
  converted.from_pipe = test::read_file(dir.file("pipe.log")).substr(earlier.size());
  return converted;
}

TEST(Pipes, CaptureLogFromAPipeConvertsAsTheFileDoes) {
  if (test::windows_programs()) GTEST_SKIP() << "the Windows programs have no /dev/stdin";
  // The frame of more than 2 MiB: its item ends with the 2000th stored line, and the lines
  // after that, read again from what was kept, are passed over up to the next message.
  const std::string big_item_body = "before\r\n" + unclosed_frame(1997);
  struct Row {
    const char* name;
    std::string capture_log;
    std::string items;  // worked out by hand; empty for the sample logs
  };
  const Row rows[] = {
      {"the example session", test::read_file(EXAMPLES_DIR "/capture.log"), ""},
      {"the session fixture", test::read_file(FIXTURES_DIR "/session.log"), ""},
      {"a frame that never closes",
       message("0001", "ABC01234", "before\r\n" + unclosed_frame(2) + "after\r\n") +
           message("0002", "DEF05678", "second\r\n"),
       test::untimed_board_item("#0001", "ABC01234", "  4",
                                "before\r\n" + unclosed_frame(2) + "after\r\n") +
           test::untimed_board_item("#0002", "DEF05678", " -1", "second\r\n")},
      {"a frame that never closes, larger than what is kept in memory",
       message("0001", "ABC01234", "before\r\n" + unclosed_frame(40000)) +
           message("0002", "DEF05678", "second\r\n"),
       test::untimed_board_item("#0001", "ABC01234", "1998", big_item_body) +
           test::untimed_board_item("#0002", "DEF05678", " -1", "second\r\n")},
      {"a closed frame is passed over",
       message("0001", "ABC01234",
               "before\r\n" + rule + "\r\n" + telegram_notice + "\r\ntext\r\n" + rule +
                   "\r\nafter\r\n"),
       test::untimed_board_item("#0001", "ABC01234", "  0", "before\r\nafter\r\n")},
      {"a Ctrl-Z ends the capture log", message("0001", "ABC01234", "first\r\n\x1asecond\r\n"),
       test::untimed_board_item("#0001", "ABC01234", " -1", "first\r\n")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Converted converted = convert_both_ways(row.capture_log);
    EXPECT_FALSE(converted.from_file.empty());
    EXPECT_TRUE(converted.from_pipe == converted.from_file)
        << converted.from_file.size() << " bytes from the file, " << converted.from_pipe.size()
        << " from the pipe";
    if (!row.items.empty()) {
      EXPECT_BYTES(row.items, converted.from_file);
    }
  }
}

}  // namespace
