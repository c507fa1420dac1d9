// Several morlex runs appending to one PC-VAN log at the same time: every item reaches the file
// whole, and each run's items stay in their order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/e2e/morlex_output.h"
#include "tests/test_util.h"

extern char** environ;

namespace {

const std::string morlex = MORLEX_PATH;

constexpr std::size_t runs = 8;
// Items of about 1.5 KB: some 4.5 MB for each run, far more than one write takes, so the runs
// are appending at the same time.
constexpr int items_per_run = 3000;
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

// Starts morlex on `infile` and `outfile` in `dir` without waiting for it; its console output
// is dropped.
pid_t start_morlex(const std::string& dir, const std::string& infile, const std::string& outfile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {morlex, dir + "/" + infile, dir + "/" + outfile};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, morlex.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

TEST(ConcurrentAppends, EightRunsIntoOneLogNeverMixInsideAnItem) {
  test::TempDir dir;
  for (std::size_t run = 0; run < runs; ++run) {
    test::write_file(dir.file("run" + std::to_string(run) + ".log"), capture_log(run));
  }
  const std::string earlier = "earlier item\r\n";
  test::write_file(dir.file("PCVAN.LOG"), earlier);

  std::vector<pid_t> pids;
  for (std::size_t run = 0; run < runs; ++run) {
    pids.push_back(start_morlex(dir.path(), "run" + std::to_string(run) + ".log", "PCVAN.LOG"));
    ASSERT_GT(pids.back(), 0);
  }
  for (const pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Walk the file item by item: at each place the next item of exactly one run must stand.
  const std::string log = test::read_file(dir.file("PCVAN.LOG"));
  ASSERT_TRUE(log.starts_with(earlier));
  std::vector<int> next(runs, 0);
  std::vector<std::string> expected(runs);
  for (std::size_t run = 0; run < runs; ++run) expected[run] = item(run, 0);
  std::size_t at = earlier.size();
  int changes_of_run = 0;
  std::size_t last_run = runs;
  while (at < log.size()) {
    std::size_t found = runs;
    for (std::size_t run = 0; run < runs && found == runs; ++run) {
      if (next[run] < items_per_run && log.compare(at, expected[run].size(), expected[run]) == 0) {
        found = run;
      }
    }
    ASSERT_LT(found, runs) << "no run's next item at byte " << at << ":\n"
                           << test::hex(log.substr(at, 160));
    at += expected[found].size();
    if (++next[found] < items_per_run) expected[found] = item(found, next[found]);
    if (found != last_run) ++changes_of_run;
    last_run = found;
  }
  for (std::size_t run = 0; run < runs; ++run) EXPECT_EQ(next[run], items_per_run) << "run " << run;
  // How often the file passes from one run's items to another's: more than the number of runs
  // when they wrote at the same time.
  RecordProperty("changes_of_run", changes_of_run);
}

}  // namespace
