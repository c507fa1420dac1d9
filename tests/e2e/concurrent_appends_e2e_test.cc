// Many runs appending to one output file at the same time, some of them under a file-size limit
// that makes their writes fail part way: the file holds its earlier bytes and then only whole
// items (quentar: whole scripts), each run's in its order; every run that ended with status 0
// is there complete, and every other one ended with "Cannot write file !", the reason, and
// status 255.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/morlex_output.h"
#include "tests/test_util.h"

namespace {

const std::string morlex = MORLEX_PATH;
const std::string quentar = QUENTAR_PATH;
const std::string earlier = "earlier item\r\n";

// A run started with both its standard output and standard error on one pipe, as `2>&1` has
// them: the console texts of these runs fit in the pipe, so the pipe is read once the run has
// ended.
struct StartedRun {
  int pid = -1;
  int console = -1;
  std::optional<std::uint64_t> limit;
  test::Ending ending;
  std::string out;
};

StartedRun start(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir, std::optional<std::uint64_t> limit) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  test::StartOptions options;
  options.stdout_fd = fds[1];
  options.stderr_fd = fds[1];
  options.file_size_limit = limit;
  StartedRun run;
  run.pid = test::start_program(program, args, dir, options);
  run.console = fds[0];
  run.limit = limit;
  ::close(fds[1]);
  return run;
}

void finish(StartedRun& run) {
  run.ending = test::wait_program(run.pid);
  char buffer[4096];
  for (ssize_t n; (n = ::read(run.console, buffer, sizeof buffer)) > 0;) {
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(run.console);
  if (test::windows_programs()) run.out = test::console_lines(run.out);
}

// A run either converted all and ended with status 0, or met its limit and said so.
void expect_whole_or_failed(const StartedRun& run, const std::string& cannot_write) {
  if (run.ending.status == 0) return;
  EXPECT_EQ(run.ending.status, 255);
  EXPECT_TRUE(run.limit.has_value()) << "a run without a limit failed";
  EXPECT_TRUE(test::reasons_hidden(run.out).ends_with(cannot_write)) << test::hex(run.out);
}

constexpr std::size_t morlex_runs = 12;
// Items of about 1.5 KB: some 2.2 MB for each run, far more than one write takes, so the runs
// are appending at the same time.
constexpr int items_per_run = 1500;
constexpr int body_lines = 20;

std::string body_line(std::size_t run, int k, int line) {
  return "run " + std::to_string(run) + " item " + test::four_digits(k) + " line " +
         test::four_digits(line) + " " + std::string(40, 'x') + "\r\n";
}

std::string capture_log(std::size_t run) {
  std::string s;
  for (int k = 0; k < items_per_run; ++k) {
    s += "Message #" + test::four_digits(k) + " from: RUN" + std::to_string(run) + " Runner\r\n";
    for (int line = 0; line < body_lines; ++line) s += body_line(run, k, line);
  }
  return s;
}

std::string item(std::size_t run, int k) {
  std::string body;
  for (int line = 0; line < body_lines; ++line) body += body_line(run, k, line);
  return test::untimed_board_item("#" + test::four_digits(k), "RUN" + std::to_string(run), " 18",
                                  body);
}

// Half the runs may grow the file only to a size somewhere within what all of them append
// together, so they meet the limit part way, mostly inside a write of theirs.
TEST(ConcurrentAppends, TwelveRunsHalfUnderSizeLimitsLeaveOnlyWholeItems) {
  test::TempDir dir;
  for (std::size_t run = 0; run < morlex_runs; ++run) {
    test::write_file(dir.file("run" + std::to_string(run) + ".log"), capture_log(run));
  }
  test::write_file(dir.file("PCVAN.LOG"), earlier);
  const std::uint64_t all = morlex_runs * items_per_run * item(0, 0).size();
  std::mt19937_64 random(13);

  std::vector<StartedRun> runs;
  for (std::size_t run = 0; run < morlex_runs; ++run) {
    std::optional<std::uint64_t> limit;
    if (run % 2 == 1) limit = earlier.size() + random() % (all / 2);
    runs.push_back(
        start(morlex, {"run" + std::to_string(run) + ".log", "PCVAN.LOG"}, dir.path(), limit));
    ASSERT_GT(runs.back().pid, 0);
  }
  for (StartedRun& run : runs) finish(run);

  // Walk the file item by item: at each place the next item of exactly one run must stand.
  const std::string log = test::read_file(dir.file("PCVAN.LOG"));
  ASSERT_TRUE(log.starts_with(earlier));
  std::vector<int> next(morlex_runs, 0);
  std::vector<std::string> expected(morlex_runs);
  for (std::size_t run = 0; run < morlex_runs; ++run) expected[run] = item(run, 0);
  std::size_t at = earlier.size();
  int changes_of_run = 0;
  std::size_t last_run = morlex_runs;
  while (at < log.size()) {
    std::size_t found = morlex_runs;
    for (std::size_t run = 0; run < morlex_runs && found == morlex_runs; ++run) {
      if (next[run] < items_per_run && log.compare(at, expected[run].size(), expected[run]) == 0) {
        found = run;
      }
    }
    ASSERT_LT(found, morlex_runs) << "no run's next item at byte " << at << ":\n"
                                  << test::hex(log.substr(at, 160));
    at += expected[found].size();
    if (++next[found] < items_per_run) expected[found] = item(found, next[found]);
    if (found != last_run) ++changes_of_run;
    last_run = found;
  }
  int failed = 0;
  for (std::size_t run = 0; run < morlex_runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    expect_whole_or_failed(runs[run], test::fatal("Cannot write file !") +
                                          test::reason("morlex", "PCVAN.LOG", "File too large"));
    if (runs[run].ending.status == 0) {
      EXPECT_EQ(next[run], items_per_run);
    } else {
      ++failed;
    }
  }
  // How often the file passes from one run's items to another's (more than the number of runs
  // when they wrote at the same time), and how many runs met their limit.
  RecordProperty("changes_of_run", changes_of_run);
  RecordProperty("runs_that_met_their_limit", failed);
}

constexpr std::size_t quentar_runs = 8;
// Each reply file is larger than what quentar composes whole, so its script goes out in
// groups while the file is read again.
constexpr int reply_lines = 90000;

std::string reply_file(std::size_t run) {
  std::string s = "script " + std::to_string(run) + "\r\n";
  for (int line = 0; line < reply_lines; ++line) {
    s += "run " + std::to_string(run) + " line " + std::to_string(line) + " " +
         std::string(30, static_cast<char>('a' + line % 26)) + "\r\n";
  }
  return s;
}

// The new post's script: the header command with the title, the text, and the end.
std::string script(std::size_t run) {
  const std::string reply = reply_file(run);
  const std::size_t title_end = reply.find("\r\n");
  return "ew02;" + reply.substr(0, title_end) + ";y\r\n" + reply.substr(title_end + 2) +
         "//\r\ns\r\n";
}

TEST(ConcurrentAppends, EightLargeScriptsAtOnceStayWhole) {
  test::TempDir dir;
  test::write_file(dir.file("QUENTAR.CFG"), "POST\t02\r\n");
  std::vector<std::string> scripts;
  for (std::size_t run = 0; run < quentar_runs; ++run) {
    test::write_file(dir.file("POST" + std::to_string(run) + ".TXT"), reply_file(run));
    scripts.push_back(script(run));
  }
  ASSERT_GT(scripts[0].size(), std::size_t{4} << 20);
  test::write_file(dir.file("OUT.TXT"), earlier);
  std::mt19937_64 random(17);

  std::vector<StartedRun> runs;
  for (std::size_t run = 0; run < quentar_runs; ++run) {
    std::optional<std::uint64_t> limit;
    if (run % 3 == 1) limit = earlier.size() + random() % (4 * scripts[0].size());
    runs.push_back(
        start(quentar, {"POST" + std::to_string(run) + ".TXT", "OUT.TXT"}, dir.path(), limit));
    ASSERT_GT(runs.back().pid, 0);
  }
  for (StartedRun& run : runs) finish(run);

  const std::string out = test::read_file(dir.file("OUT.TXT"));
  ASSERT_TRUE(out.starts_with(earlier));
  std::vector<bool> found(quentar_runs, false);
  for (std::size_t at = earlier.size(); at < out.size();) {
    std::size_t run = 0;
    while (run < quentar_runs &&
           (found[run] || out.compare(at, scripts[run].size(), scripts[run]) != 0)) {
      ++run;
    }
    ASSERT_LT(run, quentar_runs) << "no whole script at byte " << at << ":\n"
                                 << test::hex(out.substr(at, 160));
    found[run] = true;
    at += scripts[run].size();
  }
  for (std::size_t run = 0; run < quentar_runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    expect_whole_or_failed(runs[run], test::fatal("Cannot write file !") +
                                          test::reason("quentar", "OUT.TXT", "File too large"));
    EXPECT_EQ(found[run], runs[run].ending.status == 0);
  }
}

}  // namespace

namespace {

// While another run holds the output's lock, both programs say once, after about a second,
// that they wait for it, and append once it is let go; a run that ends the wait at once by an
// interrupt has appended nothing.
// A capture log of one board message and a reply file of one line, with the QUENTAR.CFG that
// posts it, for the runs that wait for another run's lock.
void write_waiting_inputs(const test::TempDir& dir) {
  test::write_file(dir.file("m.log"),
                   "Message #0001 from: AB01 Ann\r\nTime: 90/12/20 21:05:30 Board: Chat\r\n"
                   "Subj: Hi\r\nhello\r\n");
  test::write_file(dir.file("QUENTAR.CFG"), "POST\t02\r\n");
  test::write_file(dir.file("POST1.TXT"), "hello\r\n");
}

// Holds the lock that the runs take on the file at `path`, as another run would; the open
// file's descriptor, whose closing lets it go, or -1 when it cannot be had.
int hold_lock(const std::string& path) {
  const int held = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (held < 0) return -1;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(held, F_OFD_SETLK, &lock) != 0) {
    ::close(held);
    return -1;
  }
  return held;
}

// ThreadSanitizer runs a signal's handler only once the program is back from a call that it
// watches; the wait for a lock in fcntl is none, and is restarted, so an interrupt during that
// wait would never be handled there.
#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool thread_sanitized = true;
#else
constexpr bool thread_sanitized = false;
#endif
#else
constexpr bool thread_sanitized = false;
#endif

TEST(ConcurrentAppends, WaitingForTheLockIsSaid) {
  if (test::windows_programs()) GTEST_SKIP() << "the lock is held here with fcntl";
  test::TempDir dir;
  write_waiting_inputs(dir);
  // With standard output apart from standard error, the waiting line leaves the converting
  // line on standard output as it was: the run's texts there are those of any other run.
  const std::string quentar_texts =
      "\n <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>\n\n\tNow Converting...Ok!!\n";
  struct Row {
    const std::string& program;
    std::vector<std::string> args;
    std::string waiting;
    bool interrupt;
    std::string texts;  // on standard output, when the run is not interrupted
  };
  const Row rows[] = {
      {morlex,
       {"m.log", "OUT.LOG"},
       "morlex: waiting for OUT.LOG, which another run is writing\n",
       false,
       test::success("m.log", ".", 1)},
      {quentar,
       {"POST1.TXT", "OUT.LOG"},
       "quentar: waiting for OUT.LOG, which another run is writing\n",
       false,
       quentar_texts},
      {quentar,
       {"POST1.TXT", "OUT.LOG"},
       "quentar: waiting for OUT.LOG, which another run is writing\n",
       true,
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program + (row.interrupt ? " interrupted" : ""));
    if (row.interrupt && thread_sanitized) continue;
    test::write_file(dir.file("OUT.LOG"), earlier);
    const int held = hold_lock(dir.file("OUT.LOG"));
    ASSERT_GE(held, 0);
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const std::string texts_file = dir.file("texts");
    const int texts = ::open(texts_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(texts, 0);
    test::StartOptions options;
    options.stderr_fd = err[1];
    options.stdout_fd = texts;
    const int pid = test::start_program(row.program, row.args, dir.path(), options);
    ::close(err[1]);
    ::close(texts);
    std::string said;
    EXPECT_TRUE(test::read_until(err[0], said, "\n"));
    EXPECT_EQ(said, row.waiting);
    if (row.interrupt) {
      ::kill(pid, SIGINT);
      EXPECT_EQ(test::wait_program(pid).signal, SIGINT);
    }
    ::close(held);  // lets the lock go
    if (!row.interrupt) {
      EXPECT_EQ(test::wait_program(pid).status, 0);
      EXPECT_BYTES(row.texts, test::read_file(texts_file));
    }
    ::close(err[0]);
    const std::string out = test::read_file(dir.file("OUT.LOG"));
    if (row.interrupt) {
      EXPECT_EQ(out, earlier);
    } else {
      EXPECT_GT(out.size(), earlier.size());
      EXPECT_EQ(out.substr(0, earlier.size()), earlier);
    }
  }
}

// On one terminal for both streams, the waiting line does not land on the unfinished converting
// line: that line is ended before it and shown again after it, and the run then ends as usual.
TEST(ConcurrentAppends, WaitingLineOnOneTerminalStandsOnALineOfItsOwn) {
  if (test::windows_programs()) GTEST_SKIP() << "the lock is held here with fcntl";
  test::TempDir dir;
  write_waiting_inputs(dir);
  const std::string converting = std::string(test::esc_yellow) + test::converting("m.log");
  struct Row {
    const std::string& program;
    std::vector<std::string> args;
    std::string around_waiting;  // from the open converting line to the end of the run
  };
  const Row rows[] = {
      {morlex,
       {"m.log", "OUT.LOG"},
       converting + "\x1b[m\nmorlex: waiting for OUT.LOG, which another run is writing\n" +
           converting + ".Ok\n"},
      {quentar,
       {"POST1.TXT", "OUT.LOG"},
       "\tNow Converting...\nquentar: waiting for OUT.LOG, which another run is writing\n"
       "\tNow Converting...\aOk!!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    test::write_file(dir.file("OUT.LOG"), earlier);
    const int held = hold_lock(dir.file("OUT.LOG"));
    ASSERT_GE(held, 0);
    int master = -1;
    int slave = -1;
    test::open_terminal(master, slave);
    test::StartOptions options;
    options.stdout_fd = slave;
    options.stderr_fd = slave;
    options.environment = {"TERM=xterm"};
    const int pid = test::start_program(row.program, row.args, dir.path(), options);
    ::close(slave);
    std::string shown;
    EXPECT_TRUE(test::read_until(master, shown, "which another run is writing\n"));
    ::close(held);  // lets the lock go
    EXPECT_TRUE(test::read_until(master, shown, row.around_waiting)) << test::hex(shown);
    ::close(master);
    EXPECT_EQ(test::wait_program(pid).status, 0);
  }
}

}  // namespace
