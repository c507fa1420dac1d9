// Both programs under address-space limits from too small to load them up to enough to run:
// wherever memory runs out, the run ends with "Sorry. Out of Memory." and status 1 and the
// output keeps what it held, or the program could not be loaded at all; it never aborts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/morlex_output.h"
#include "tests/test_util.h"

namespace {

const std::string morlex = MORLEX_PATH;
const std::string quentar = QUENTAR_PATH;
const std::string earlier = "earlier item\r\n";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

std::string body() {
  std::string s;
  for (int line = 0; line < 20; ++line) s += "line " + std::string(50, 'x') + "\r\n";
  return s;
}

TEST(MemoryLimits, NoLimitMakesEitherProgramAbort) {
  if (test::windows_programs() || sanitized) {
    GTEST_SKIP() << "ulimit -v is POSIX's; a sanitizer needs more address space";
  }
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "Message #0001 from: ABC01234 Taro\r\n" + body());
  test::write_file(dir.file("QUENTAR.CFG"), "POST\t02\r\n");
  test::write_file(dir.file("POST1.TXT"), "title\r\nhello\r\n");
  struct Row {
    const std::string& program;
    std::string args;
    std::string appended;  // by a run that had the memory it needed
  };
  const Row rows[] = {
      {morlex, "in.log out.txt", test::untimed_board_item("#0001", "ABC01234", " 18", body())},
      {quentar, "POST1.TXT out.txt", "ew02;title;y\r\nhello\r\n//\r\ns\r\n"},
  };
  constexpr int step_kib = 32;
  constexpr int most_kib = 256 << 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    int out_of_memory = 0;
    bool converted = false;
    for (int kib = 1024; kib <= most_kib && !converted; kib += step_kib) {
      SCOPED_TRACE("ulimit -v " + std::to_string(kib));
      test::write_file(dir.file("out.txt"), earlier);
      const auto result = test::run_program(
          "/bin/sh",
          {"-c", "ulimit -v " + std::to_string(kib) + " && exec " + row.program + " " + row.args},
          dir.path());
      const std::string out = test::read_file(dir.file("out.txt"));
      if (result.status == 0) {
        converted = true;
        EXPECT_TRUE(out == earlier + row.appended);
      } else if (result.status == 1) {
        ++out_of_memory;
        EXPECT_NE(result.err.find(test::fatal("Sorry. Out of Memory.")), std::string::npos)
            << result.err;
        EXPECT_TRUE(out == earlier);
      } else {
        // 127: the system could not load the program; an abort or a crash is neither.
        EXPECT_EQ(result.status, 127) << result.err;
        EXPECT_TRUE(out == earlier);
      }
    }
    EXPECT_TRUE(converted);
    EXPECT_GT(out_of_memory, 0) << "no limit let the program start and then ran out";
  }
}

}  // namespace
