// Runs the built morlex in temporary directories and compares standard output, standard error,
// the PC-VAN log and the exit status byte for byte. Both streams are pipes here, so they hold
// the texts without escape sequences (tests/e2e/console_e2e_test.cc has the terminal).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/e2e/morlex_output.h"
#include "tests/pcvan_log.h"
#include "tests/test_util.h"

namespace {

using test::converting;
using test::fatal;
using test::screen;
using test::success;
using test::usage;

const std::string morlex = MORLEX_PATH;

TEST(MorlexCommandLine, UsageTextForMissingOrBadArguments) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"in.log"},
      {"-x", "in.log", "out.log"},
      {"-", "in.log", "out.log"},
      {"/x", "in.log", "out.log"},
      {"-c", "in.log"},
      {"/C"},
      // A switch where a path belongs is not taken for a file name.
      {"in.log", "-c"},
      {"in.log", "-C", "out.log"},
      {"-c", "in.log", "-C"},
      {"-C", "-c", "out.log"},
      {"in.log", "-v", "out.log"},
      {"in.log", "-cv", "out.log"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0] + " " + (args.size() > 1 ? args[1] : ""));
    const auto result = test::run_program(morlex, args, dir.path());
    EXPECT_BYTES(screen(), result.out);
    EXPECT_BYTES(usage(), result.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(dir.file("out.log")));
    EXPECT_FALSE(test::file_exists(dir.file("-c")));
    EXPECT_FALSE(test::file_exists(dir.file("-C")));
    EXPECT_FALSE(test::file_exists(dir.file("-v")));
    EXPECT_FALSE(test::file_exists(dir.file("-cv")));
  }
}

// On Windows "/c" and "/C" are the switch too, so neither is taken for a path; elsewhere they
// are absolute paths.
TEST(MorlexCommandLine, SlashSwitchInAPathsPlaceOnWindows) {
  if (!test::windows_programs())
    GTEST_SKIP() << "\"/c\" is a path where \"/\" separates directories";
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "");
  const std::vector<std::vector<std::string>> cases = {{"in.log", "/c"}, {"/C", "out.log"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto result = test::run_program(morlex, args, dir.path());
    EXPECT_BYTES(usage(), result.err);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(dir.file("out.log")));
  }
}

TEST(MorlexCommandLine, SwitchFormsAllConvert) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "hello\r\n");
  for (const std::string sw : {"-c", "-C", "/c", "/C", "-cx"}) {
    SCOPED_TRACE(sw);
    const auto result = test::run_program(morlex, {sw, "in.log", "out.log", "ignored"}, dir.path());
    EXPECT_BYTES(success("in.log", "", 0), result.out);
    EXPECT_BYTES("", result.err);
    EXPECT_EQ(result.status, 0);
  }
}

TEST(MorlexCommandLine, AbsolutePathIsACaptureLogNotASwitch) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "hello\r\n");
  std::string in = dir.file("in.log");
  std::string out = dir.file("out.log");
  if (test::windows_programs()) {
    // Wine shows the root of the Unix file system as drive Z:.
    for (auto* path : {&in, &out}) {
      std::replace(path->begin(), path->end(), '/', '\\');
      path->insert(0, "Z:");
    }
  }
  const auto result = test::run_program(morlex, {in, out}, dir.path());
  EXPECT_BYTES(success(in, "", 0), result.out);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(test::file_exists(dir.file("out.log")));
}

// Where "/" separates directories, "/cx" is a path (here a missing capture log); on Windows it
// is the switch, as "-cx" is everywhere.
TEST(MorlexCommandLine, LongSlashArgumentFollowsTheSystem) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "hello\r\n");
  const auto result = test::run_program(morlex, {"/cx", "in.log", "out.log"}, dir.path());
  if (test::windows_programs()) {
    EXPECT_BYTES(success("in.log", "", 0), result.out);
    EXPECT_EQ(result.status, 0);
  } else {
    EXPECT_BYTES(screen(), result.out);
    EXPECT_BYTES(
        fatal("Cannot open file !") + test::reason("morlex", "/cx", "No such file or directory"),
        result.err);
    EXPECT_EQ(result.status, 1);
  }
}

TEST(MorlexCommandLine, LongPathsAreUsedWhole) {
  test::TempDir dir;
  const std::string name(120, 'n');
  test::write_file(dir.file(name), "");
  const auto result = test::run_program(morlex, {name, name + ".out"}, dir.path());
  EXPECT_BYTES(success(name, "", 0), result.out);
  EXPECT_TRUE(test::file_exists(dir.file(name + ".out")));
}

// The message first, then the file and the system's reason.
TEST(MorlexFiles, MissingOrDirectoryCaptureLogCannotBeOpened) {
  test::TempDir dir;
  ::mkdir(dir.file("folder").c_str(), 0755);
  const std::pair<std::string, std::string> rows[] = {{"missing.log", "No such file or directory"},
                                                      {"folder", "Is a directory"}};
  for (const auto& [in, why] : rows) {
    SCOPED_TRACE(in);
    const auto result = test::run_program(morlex, {in, "out.log"}, dir.path());
    EXPECT_BYTES(screen(), result.out);
    EXPECT_BYTES(fatal("Cannot open file !") + test::reason("morlex", in, why),
                 test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(test::file_exists(dir.file("out.log")));
  }
}

TEST(MorlexFiles, PcvanLogInAMissingDirectoryOrADirectoryGivesTheUsageText) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "x\r\n");
  ::mkdir(dir.file("folder").c_str(), 0755);
  const std::pair<std::string, std::string> rows[] = {
      {"nowhere/out.log", "No such file or directory"}, {"folder", "Is a directory"}};
  for (const auto& [out, why] : rows) {
    SCOPED_TRACE(out);
    const auto result = test::run_program(morlex, {"in.log", out}, dir.path());
    EXPECT_BYTES(screen(), result.out);
    EXPECT_BYTES(usage() + test::reason("morlex", out, why), test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, 1);
  }
}

TEST(MorlexFiles, PcvanLogThatIsTheCaptureLogIsRefused) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "Message #1 from: A B\r\n");
  ASSERT_EQ(::link(dir.file("in.log").c_str(), dir.file("alias.log").c_str()), 0);
  for (const std::string out : {"in.log", "alias.log"}) {
    SCOPED_TRACE(out);
    const auto result = test::run_program(morlex, {"in.log", out}, dir.path());
    EXPECT_BYTES(screen(), result.out);
    EXPECT_BYTES(usage() + test::reason("morlex", out, "The same file as the capture log"),
                 test::reasons_hidden(result.err));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::read_file(dir.file("in.log")), "Message #1 from: A B\r\n");
  }
}

TEST(MorlexFiles, EmptyCaptureLogLeavesThePcvanLogAsItWas) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "");
  test::write_file(dir.file("out.log"), "earlier items\r\n");
  auto result = test::run_program(morlex, {"in.log", "out.log"}, dir.path());
  EXPECT_BYTES(success("in.log", "", 0), result.out);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(test::read_file(dir.file("out.log")), "earlier items\r\n");

  result = test::run_program(morlex, {"in.log", "new.log"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(test::file_exists(dir.file("new.log")));
  EXPECT_EQ(test::read_file(dir.file("new.log")), "");
}

using test::board_item;
using test::headline_item;
using test::mail_item;

TEST(MorlexConversion, BoardMessagesAppendItemsWithADotEach) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"),
                   "Message #0001 from: AB01 Ann\r\n"
                   "Time: 90/12/20 21:05:30 Board: Chat\r\n"
                   "Subj: Hi\r\n"
                   "hello\r\n"
                   "Message #0002 from: CD02 Bob\r\n"
                   "dropped\r\n"
                   "EDIT\r\n"
                   "Message #0003 from: EF03 Cy\r\n"
                   "Subj: Re: Hi\r\n"
                   "\r\n"
                   "yes\r\n"
                   "0001: next\r\n");
  test::write_file(dir.file("out.log"), "earlier\r\n");
  const auto result = test::run_program(morlex, {"in.log", "out.log"}, dir.path());
  EXPECT_BYTES(success("in.log", "..", 2), result.out);
  EXPECT_EQ(result.status, 0);
  // The third message has no Time: line: no date or time, and the board of the first.
  const std::string first = board_item("#0001", "Chat", "AB01    ", "90/12/20", "21:05", " -1",
                                       "Hi" + std::string(42, ' ') + "Ann", "hello\r\n");
  const std::string third =
      board_item("#0003", "Chat", "EF03    ", std::string(8, ' '), std::string(5, ' '), "  0",
                 "Re: Hi" + std::string(38, ' ') + "Cy", "\r\nyes\r\n");
  EXPECT_BYTES("earlier\r\n" + first + third, test::read_file(dir.file("out.log")));
}

TEST(MorlexConversion, ItemCutOffByTheEndOfTheLogStillEndsItsLine) {
  // A capture log that ends inside a message: a second run appends its item on a line of its
  // own.
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "Message #0001 from: AB01 Ann\r\nSubj: Hi\r\ncut off");
  const std::string item =
      board_item("#0001", "", "AB01    ", std::string(8, ' '), std::string(5, ' '), " -2",
                 "Hi" + std::string(42, ' ') + "Ann", "cut off\r\n");
  for (int run = 1; run <= 2; ++run) {
    const auto result = test::run_program(morlex, {"in.log", "out.log"}, dir.path());
    EXPECT_BYTES(success("in.log", ".", 1), result.out);
  }
  EXPECT_BYTES(item + item, test::read_file(dir.file("out.log")));
}

// tests/fixtures/session.log: a member reads the new-message list of one board, two of its
// messages (the second interrupted by a telegram), finds no news on a second board but reads
// a message there, then reads a private mail and skips a binary one.
TEST(MorlexConversion, WholeSession) {
  const std::string headlines = headline_item("Chat ", "  0101 ABC01234  Weekend meeting") +
                                headline_item("Chat ", "  0102 DEF05678  Re: Weekend meeting");
  const std::string messages =
      board_item("#0101", "Chat", "ABC01234", "90/12/20", "21:05", "  0",
                 "Weekend meeting" + std::string(29, ' ') + "Taro", "\r\nSee you at two.\r\n") +
      board_item("#0102", "Chat", "DEF05678", "90/12/20", " 9:41", "  0",
                 "Re: Weekend meeting" + std::string(25, ' ') + "Hanako",
                 "\r\nI will bring tea.\r\n") +
      board_item("#0005", "Tech", "GHI09012", "90/12/21", " 7:15", "  0",
                 "Modem settings" + std::string(30, ' ') + "Ichiro", "\r\nUse 2400 bps.\r\n");
  const std::string mail =
      mail_item("DEF05678", "Hanako", "ABC01234", "Taro", "90/12/21", "13:20:05",
                "Saturday" + std::string(36, ' ') + "Hanako", "\r\nThanks for the map.\r\n");
  test::TempDir dir;
  test::write_file(dir.file("in.log"), test::read_file(FIXTURES_DIR "/session.log"));

  auto result = test::run_program(morlex, {"in.log", "out.log"}, dir.path());
  EXPECT_BYTES(success("in.log", "......", 6), result.out);
  EXPECT_EQ(result.status, 0);
  EXPECT_BYTES(headlines + messages + mail, test::read_file(dir.file("out.log")));

  result = test::run_program(morlex, {"-c", "in.log", "nolists.log"}, dir.path());
  EXPECT_BYTES(success("in.log", "....", 4), result.out);
  EXPECT_EQ(result.status, 0);
  EXPECT_BYTES(messages + mail, test::read_file(dir.file("nolists.log")));
}

// Lines of every length from 0 to 300 bytes with zero bytes and lone carriage returns in them
// make one message, whose item shows each line whole, without its carriage returns. Random
// bytes after it convert to whatever they hold without an error, and a Ctrl-Z ends the log.
TEST(MorlexConversion, ArbitraryBytesConvertWithoutError) {
  const std::string pattern("ab\0c", 4);
  std::string capture_log = "Message #0001 from: ABC01234 Taro\r\n";
  std::string body;
  for (std::size_t length = 0; length <= 300; ++length) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += pattern[i % pattern.size()];
    for (std::size_t i = 0; i < line.size(); ++i) {
      capture_log += line[i];
      if (i % 7 == 6) capture_log += '\r';
    }
    capture_log += "\r\n";
    body += line + "\r\n";
  }
  capture_log += "0012: next\r\n";
  std::mt19937 random(20261220);
  for (int i = 0; i < 50000; ++i) {
    const auto byte = static_cast<char>(random() & 0xff);
    capture_log += byte == '\x1a' ? '\x1b' : byte;
  }
  capture_log +=
      "\x1a"
      "Message #0002 from: NEVER read\r\n";

  test::TempDir dir;
  test::write_file(dir.file("in.log"), capture_log);
  test::write_file(dir.file("out.log"), "earlier\r\n");
  const auto result = test::run_program(morlex, {"in.log", "out.log"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.out.starts_with(screen() + converting("in.log") + "."));
  EXPECT_NE(result.out.find("Ok\n\n    "), std::string::npos) << test::hex(result.out);

  const std::string written = test::read_file(dir.file("out.log"));
  const std::string first =
      "earlier\r\n" + test::untimed_board_item("#0001", "ABC01234", "299", body);
  EXPECT_BYTES(first, written.substr(0, first.size()));
  EXPECT_TRUE(written.ends_with("\r\n"));
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\n') {
      ASSERT_TRUE(i > 0 && written[i - 1] == '\r') << "bare newline at byte " << i;
    }
  }
  EXPECT_EQ(written.find("NEVER"), std::string::npos);
}

}  // namespace
