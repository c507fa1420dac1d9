// Signals that end a run, sent at random moments part way through a large conversion and a
// large script: the output file holds only whole items (quentar: the whole script or none of
// it), and the run ends killed by that signal, or with status 0 when the signal came after
// its end. A console that is a closed pipe ends no run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/morlex_output.h"
#include "tests/test_util.h"

namespace {

const std::string morlex = MORLEX_PATH;
const std::string quentar = QUENTAR_PATH;
const std::string earlier = "earlier item\r\n";

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kills = 24;

// Board messages that all give items of one size, so a whole number of them is a length.
std::string message(int k) {
  std::string s = "Message #" + test::four_digits(k % 10000) + " from: ABC01234 Taro\r\n";
  for (int line = 0; line < 20; ++line) s += "line " + std::string(50, 'x') + "\r\n";
  return s;
}

std::string item(int k) {
  std::string body;
  for (int line = 0; line < 20; ++line) body += "line " + std::string(50, 'x') + "\r\n";
  return test::untimed_board_item("#" + test::four_digits(k % 10000), "ABC01234", " 18", body);
}

// Runs the program in `dir` until it ends, and answers how long that took.
std::chrono::microseconds time_whole_run(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::string& dir, test::Ending& ending) {
  const auto start = std::chrono::steady_clock::now();
  ending = test::wait_program(test::start_program(program, args, dir));
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// A moment within the first half of a run that takes `run_time`.
std::chrono::microseconds moment_in_first_half(std::mt19937& random,
                                               std::chrono::microseconds run_time) {
  const auto half = static_cast<std::uint64_t>(run_time.count() / 2 + 1);
  return std::chrono::microseconds(static_cast<std::int64_t>(random() % half));
}

// Starts the program, sends it `sig` after `delay`, and waits for its end.
test::Ending kill_after(const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir, std::chrono::microseconds delay, int sig) {
  const int pid = test::start_program(program, args, dir);
  std::this_thread::sleep_for(delay);
  ::kill(pid, sig);
  return test::wait_program(pid);
}

// Runs `program` once whole, to time it, then `kills` times with one of the ending signals at
// a moment within the first half of a run, so nearly every signal comes part way; one that
// comes before the program has set up its handling ends it before it wrote anything. Each run
// starts with `output` holding `earlier` and must leave an output that `is_whole` accepts; a
// run that was not killed by its signal must end with status 0 and `output` holding
// `complete`, and one that was, `output` holding `when_killed` when that is given.
template <typename IsWhole>
void kill_part_way(const std::string& program, const std::vector<std::string>& args,
                   const test::TempDir& dir, const std::string& output, const std::string& complete,
                   unsigned seed, const IsWhole& is_whole,
                   const std::optional<std::string>& when_killed = std::nullopt) {
  test::Ending ending;
  test::write_file(dir.file(output), earlier);
  (void)time_whole_run(program, args, dir.path(), ending);
  test::write_file(dir.file(output), earlier);
  const auto run_time = time_whole_run(program, args, dir.path(), ending);
  ASSERT_EQ(ending.status, 0);
  ASSERT_BYTES(complete, test::read_file(dir.file(output)));

  std::mt19937 random(seed);
  int killed = 0;
  int part_written = 0;
  for (int i = 0; i < kills; ++i) {
    const int sig = ending_signals[i % 3];
    SCOPED_TRACE("kill " + std::to_string(i) + " by signal " + std::to_string(sig));
    test::write_file(dir.file(output), earlier);
    const auto delay = moment_in_first_half(random, run_time);
    ending = kill_after(program, args, dir.path(), delay, sig);
    const std::string out = test::read_file(dir.file(output));
    if (!is_whole(out)) ++part_written;
    if (ending.signal == sig) {
      if (when_killed) {
        EXPECT_BYTES(*when_killed, out) << "a run killed by the signal left its output";
      }
      ++killed;
    } else {
      EXPECT_EQ(ending.status, 0) << "neither killed by the signal nor at its end";
      EXPECT_BYTES(complete, out) << "a run that says 0 appended all it had to";
    }
  }
  EXPECT_EQ(part_written, 0);
  EXPECT_GT(killed, 0) << "every signal came after the end of its run";
  ::testing::Test::RecordProperty("kills", kills);
  ::testing::Test::RecordProperty("killed_part_way", killed);
}

TEST(Signals, EndingSignalsPartWayThroughAConversionLeaveWholeItems) {
  if (test::windows_programs()) GTEST_SKIP() << "signals are not sent to the Windows programs";
  test::TempDir dir;
  constexpr int items = 10000;
  std::string capture_log;
  std::string all = earlier;
  for (int k = 0; k < items; ++k) {
    capture_log += message(k);
    all += item(k);
  }
  const std::size_t item_size = item(0).size();
  test::write_file(dir.file("in.log"), capture_log);
  kill_part_way(morlex, {"in.log", "out.log"}, dir, "out.log", all, 11,
                [&](const std::string& log) {
                  return log.size() >= earlier.size() && log.size() <= all.size() &&
                         (log.size() - earlier.size()) % item_size == 0 &&
                         all.compare(0, log.size(), log) == 0;
                });
}

// The script of a reply file larger than quentar composes whole goes out in groups, while the
// reply file is read again; a signal then waits until the last group is out.
TEST(Signals, EndingSignalsPartWayThroughAScriptLeaveNothingWhenKilled) {
  if (test::windows_programs()) GTEST_SKIP() << "signals are not sent to the Windows programs";
  test::TempDir dir;
  test::write_file(dir.file("QUENTAR.CFG"), "POST\t02\r\n");
  std::string reply = "title\r\n";
  std::string script = "ew02;title;y\r\n";
  for (int line = 0; line < 160000; ++line) {
    const std::string text = "line " + std::to_string(line) + " " + std::string(40, 'q') + "\r\n";
    reply += text;
    script += text;
  }
  script += "//\r\ns\r\n";
  ASSERT_GT(reply.size(), std::size_t{4} << 20);
  test::write_file(dir.file("POST1.TXT"), reply);
  const std::string all = earlier + script;
  // Killed means nothing of the run is in the file: a signal during the script's write takes
  // the whole script back, so posting again does not post it twice.
  kill_part_way(
      quentar, {"POST1.TXT", "OUT.TXT"}, dir, "OUT.TXT", all, 12,
      [&](const std::string& out) { return out == earlier || out == all; }, earlier);
}

// Each file of the directory, whole.
std::vector<std::string> files_of(const std::string& directory) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files.push_back(test::read_file(entry.path().string()));
  }
  return files;
}

// The mbox with the date of each "From " line left out: a message whose capture log gives no
// date has the time of its run there.
std::string without_from_dates(const std::string& mbox) {
  std::string out;
  std::size_t at = 0;  // where a message starts
  while (at < mbox.size()) {
    const std::size_t next = mbox.find("\n\nFrom ", at);
    const std::size_t end = next == std::string::npos ? mbox.size() : next + 2;
    const std::string_view message(mbox.data() + at, end - at);
    const std::size_t address_end = message.find(' ', 5);
    const std::size_t line_end = message.find('\n');
    if (message.starts_with("From ") && address_end < line_end) {
      out += message.substr(0, address_end);
      out += message.substr(line_end);
    } else {
      out += message;
    }
    at = end;
  }
  return out;
}

// Under -m a signal waits for the message being written as it waits for an item: an mbox keeps
// the message it held and whole messages after it, each one ending in the empty line before
// the next "From " line; a Maildir holds whole messages in new/ and nothing in tmp/.
TEST(Signals, EndingSignalsPartWayThroughMailMessagesLeaveWholeMessages) {
  if (test::windows_programs()) GTEST_SKIP() << "signals are not sent to the Windows programs";
  test::TempDir dir;
  constexpr int messages = 4000;
  std::string capture_log;
  for (int k = 0; k < messages; ++k) capture_log += message(k);
  test::write_file(dir.file("in.log"), capture_log);
  const std::string earlier_mail =
      "From earlier@x.invalid Thu Jan  1 00:00:00 1970\nSubject: earlier\n\nearlier\n\n";
  const std::vector<std::string> to_mbox = {"-m", "in.log", "out.mbox"};
  const std::vector<std::string> to_maildir = {"-m", "in.log", "Maildir/"};

  test::Ending ending;
  test::write_file(dir.file("out.mbox"), earlier_mail);
  const auto mbox_time = time_whole_run(morlex, to_mbox, dir.path(), ending);
  ASSERT_EQ(ending.status, 0);
  const std::string complete = without_from_dates(test::read_file(dir.file("out.mbox")));
  std::size_t from_lines = 0;
  for (std::size_t at = 0; at != std::string::npos; at = complete.find("\n\nFrom ", at + 1)) {
    ++from_lines;
  }
  ASSERT_EQ(from_lines, messages + 1u);
  const auto mbox_is_whole = [&](const std::string& mbox) {
    return mbox.size() >= without_from_dates(earlier_mail).size() &&
           complete.compare(0, mbox.size(), mbox) == 0 &&
           (mbox.size() == complete.size() ||
            complete.compare(mbox.size() - 2, 7, "\n\nFrom ") == 0);
  };
  const auto maildir_time = time_whole_run(morlex, to_maildir, dir.path(), ending);
  ASSERT_EQ(ending.status, 0);
  std::vector<std::string> delivered = files_of(dir.file("Maildir/new"));
  ASSERT_EQ(delivered.size(), std::size_t{messages});
  std::sort(delivered.begin(), delivered.end());

  std::mt19937 random(13);
  int killed = 0;
  for (int i = 0; i < kills; ++i) {
    const int sig = ending_signals[i % 3];
    SCOPED_TRACE("kill " + std::to_string(i) + " by signal " + std::to_string(sig));
    if (i % 2 == 0) {
      test::write_file(dir.file("out.mbox"), earlier_mail);
      ending =
          kill_after(morlex, to_mbox, dir.path(), moment_in_first_half(random, mbox_time), sig);
      const std::string mbox = without_from_dates(test::read_file(dir.file("out.mbox")));
      EXPECT_TRUE(mbox_is_whole(mbox)) << "the mbox ends part way through a message";
      if (ending.signal != sig) {
        EXPECT_EQ(mbox, complete) << "a run that says 0 wrote all";
      }
    } else {
      std::filesystem::remove_all(dir.file("Maildir"));
      ending = kill_after(morlex, to_maildir, dir.path(),
                          moment_in_first_half(random, maildir_time), sig);
      if (!std::filesystem::exists(dir.file("Maildir/tmp"))) continue;  // ended before making it
      EXPECT_EQ(files_of(dir.file("Maildir/tmp")).size(), 0u);
      const std::vector<std::string> made = files_of(dir.file("Maildir/new"));
      for (const std::string& file : made) {
        EXPECT_TRUE(std::binary_search(delivered.begin(), delivered.end(), file))
            << "a message in new/ that is not whole";
      }
      if (ending.signal != sig) {
        EXPECT_EQ(made.size(), delivered.size());
      }
    }
    if (ending.signal == sig) {
      ++killed;
    } else {
      EXPECT_EQ(ending.status, 0) << "neither killed by the signal nor at its end";
    }
  }
  EXPECT_GT(killed, 0) << "every signal came after the end of its run";
}

// The console is standard output, a pipe whose reader has gone: writing to it fails, which is
// not the conversion's concern. morlex's dots fill more than a pipe's buffer of console text.
TEST(Signals, ConsoleOnAClosedPipeEndsNoRun) {
  if (test::windows_programs()) GTEST_SKIP() << "signals are not sent to the Windows programs";
  test::TempDir dir;
  std::string capture_log;
  std::string all = earlier;
  for (int k = 0; k < 6000; ++k) {
    capture_log += message(k);
    all += item(k);
  }
  test::write_file(dir.file("in.log"), capture_log);
  test::write_file(dir.file("QUENTAR.CFG"), "POST\t02\r\n");
  test::write_file(dir.file("POST1.TXT"), "hello\r\nbody\r\n");
  struct Row {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::string appended;
  };
  const Row rows[] = {
      {"morlex", morlex, {"in.log", "out"}, all.substr(earlier.size())},
      {"quentar", quentar, {"POST1.TXT", "out"}, "ew02;hello;y\r\nbody\r\n//\r\ns\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::write_file(dir.file("out"), earlier);
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    test::StartOptions options;
    options.stdout_fd = fds[1];
    const int pid = test::start_program(row.program, row.args, dir.path(), options);
    ::close(fds[1]);
    const test::Ending ending = test::wait_program(pid);
    EXPECT_EQ(ending.signal, 0);
    EXPECT_EQ(ending.status, 0);
    EXPECT_BYTES(earlier + row.appended, test::read_file(dir.file("out")));
  }
}

}  // namespace
