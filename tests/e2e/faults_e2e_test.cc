// Faults met by the built morlex (and by quentar where it meets the same): a full file system,
// a device that takes no bytes, a file that stops growing part way, a capture log that cannot
// be read. Each checks the message, the exit status and that the output kept what it held.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/morlex_output.h"
#include "tests/test_util.h"

namespace {

using test::converting;
using test::fatal;
using test::screen;

const std::string morlex = MORLEX_PATH;
const std::string quentar = QUENTAR_PATH;
const std::string earlier = "earlier item\r\n";

// A tmpfs of `bytes` mounted on a fresh directory for the test's lifetime.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& dir, std::size_t bytes) : dir_(dir) {
    ::mkdir(dir.c_str(), 0755);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount(dir_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST(MorlexFaults, CaptureLogLargerThanTheFreeSpaceIsRefused) {
  test::TempDir dir;
  constexpr std::size_t room = 64 * 1024;
  SmallFileSystem small(dir.file("small"), room);
  if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";

  // Noise lines that convert to nothing, so the PC-VAN log gets no bytes.
  std::string log;
  while (log.size() < room) log += "noise line\r\n";
  log.resize(room);
  test::write_file(dir.file("exact.log"), log);
  test::write_file(dir.file("over.log"), log + "x");
  test::write_file(dir.file("small/PCVAN.LOG"), "");

  auto result = test::run_program(morlex, {"over.log", "small/PCVAN.LOG"}, dir.path());
  EXPECT_BYTES(screen(), result.out);
  EXPECT_BYTES(fatal("Sorry. Diskfull."), result.err);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test::read_file(dir.file("small/PCVAN.LOG")), "");
  // A missing PC-VAN log is judged by its directory's room, and a refused run does not make it.
  result = test::run_program(morlex, {"over.log", "small/NEW.LOG"}, dir.path());
  EXPECT_BYTES(fatal("Sorry. Diskfull."), result.err);
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(test::file_exists(dir.file("small/NEW.LOG")));

  result = test::run_program(morlex, {"exact.log", "small/PCVAN.LOG"}, dir.path());
  EXPECT_EQ(result.status, 0) << "a capture log exactly as large as the free space passes";
  EXPECT_TRUE(result.out.find("Ok\n") != std::string::npos);
}

TEST(MorlexFaults, PcvanLogOnAFullDeviceCannotBeWritten) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), "Message #0001 from: ABC01234 Taro\r\nfirst\r\n");
  const std::string full = test::program_path("/dev/full");
  const auto result = test::run_program(morlex, {"in.log", full}, dir.path());
  // The converting line is ended on standard output before the message goes to standard error.
  EXPECT_BYTES(screen() + converting("in.log") + ".\n", result.out);
  EXPECT_BYTES(
      fatal("Cannot write file !") + test::reason("morlex", full, "No space left on device"),
      test::reasons_hidden(result.err));
  EXPECT_EQ(result.status, 255);
}

// Equal items, so the whole ones that fit a size limit can be counted.
std::string message(int k) {
  const std::string number = test::four_digits(k);
  std::string s = "Message #" + number + " from: ABC01234 Taro\r\n";
  for (int line = 0; line < 10; ++line) s += "item " + number + " " + std::string(50, 'x') + "\r\n";
  return s;
}
std::string item(int k) {
  const std::string number = test::four_digits(k);
  std::string body;
  for (int line = 0; line < 10; ++line)
    body += "item " + number + " " + std::string(50, 'x') + "\r\n";
  return test::untimed_board_item("#" + number, "ABC01234", "  8", body);
}

// The PC-VAN log may grow to a limit that falls inside an item of a later group of items: the
// groups before it stay, and of the group that met the limit the whole items that reached the
// file stay too.
TEST(MorlexFaults, PcvanLogThatFillsPartWayKeepsOnlyWholeItems) {
  test::TempDir dir;
  std::string capture_log;
  for (int k = 1; k <= 300; ++k) capture_log += message(k);
  test::write_file(dir.file("in.log"), capture_log);
  test::write_file(dir.file("out.log"), earlier);
  const std::size_t room = 150000;
  const auto result =
      test::run_program(morlex, {"in.log", "out.log"}, dir.path(), "C", earlier.size() + room);
  EXPECT_BYTES(fatal("Cannot write file !") + test::reason("morlex", "out.log", "File too large"),
               test::reasons_hidden(result.err));
  EXPECT_EQ(result.out.find("Ok\n"), std::string::npos);
  EXPECT_EQ(result.status, 255);

  const std::size_t whole = room / item(1).size();
  ASSERT_LT(whole, 300u);
  std::string expected = earlier;
  for (int k = 1; k <= static_cast<int>(whole); ++k) expected += item(k);
  const std::string written = test::read_file(dir.file("out.log"));
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "the PC-VAN log is not the earlier bytes and whole items";
}

// On Windows an argument that begins with "/" is a switch, so the Windows programs are given
// the unreadable file by its drive path.
TEST(MorlexFaults, ReadErrorIsFatalNotTheEnd) {
  test::TempDir dir;
  test::write_file(dir.file("out.log"), earlier);
  const std::string unreadable = test::unreadable_file();
  const auto result = test::run_program(morlex, {unreadable, "out.log"}, dir.path());
  EXPECT_BYTES(screen() + converting(unreadable) + "\n", result.out);
  EXPECT_BYTES(fatal("Cannot read file !") + test::reason("morlex", unreadable, "Invalid argument"),
               test::reasons_hidden(result.err));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test::read_file(dir.file("out.log")), earlier);
}

// A reply from a pipe is kept as it comes, past 2 MiB in a temporary file; when the temporary
// directory is full, the reason line names it, not the reply, which reads well.
TEST(QuentarFaults, FullTemporaryDirectoryIsNamed) {
  if (test::windows_programs()) GTEST_SKIP() << "a tmpfs and a POSIX pipe are Linux's";
  test::TempDir dir;
  SmallFileSystem small(dir.file("tmp"), 64 * 1024);
  if (!small.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  test::write_file(dir.file("QUENTAR.CFG"), "stdin\t07\r\n");
  test::write_file(dir.file("OUT.TXT"), earlier);
  const auto result = test::run_program(
      "/bin/sh",
      {"-c", "yes 'a line of text.' | head -n 300000 | TMPDIR=" + dir.file("tmp") + " " + quentar +
                 " /dev/stdin OUT.TXT"},
      dir.path());
  EXPECT_BYTES(fatal("Cannot read file !") +
                   test::reason("quentar", dir.file("tmp"), "No space left on device"),
               result.err);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test::read_file(dir.file("OUT.TXT")), earlier);
}

// The runs' lock and cut calls fail as the system can make them fail, through a library
// loaded into the programs (fault_shim.cc). A lock that the system cannot give is no reason to
// write without it: nothing is written and the run says why; a file system that has no locks
// (EINVAL) is written without one, as before. A signal that interrupts a try of
// the lock, or a cut, is no reason to give up on either.
TEST(Faults, LockAndCutCallsThatFail) {
  if (test::windows_programs()) GTEST_SKIP() << "LD_PRELOAD is Linux's";
  const std::string post = "hello\r\nbody\r\n";
  const std::string script = "ew02;hello;y\r\nbody\r\n//\r\ns\r\n";
  struct Row {
    const char* name;
    std::string program;
    std::string fault;
    std::optional<std::uint64_t> room;  // bytes the output may grow by, when limited
    std::string err;
    int status;
    bool appended;
  };
  const Row rows[] = {
      {"quentar: no locks left", quentar, "FAULT_LOCK=37", std::nullopt,
       fatal("Cannot lock file !") + test::reason("quentar", "OUT.TXT", "No locks available"), 1,
       false},
      {"quentar: a deadlock", quentar, "FAULT_LOCK=35", std::nullopt,
       fatal("Cannot lock file !") +
           test::reason("quentar", "OUT.TXT", "Resource deadlock avoided"),
       1, false},
      {"quentar: two tries interrupted", quentar, "FAULT_LOCK=4,2", std::nullopt, "", 0, true},
      {"quentar: a file system without locks", quentar, "FAULT_LOCK=22", std::nullopt, "", 0, true},
      {"quentar: the cut after a failed write interrupted", quentar, "FAULT_FTRUNCATE=4,1", 5,
       fatal("Cannot write file !") + test::reason("quentar", "OUT.TXT", "File too large"), 255,
       false},
      {"morlex: no locks left", morlex, "FAULT_LOCK=37", std::nullopt,
       fatal("Cannot lock file !") + test::reason("morlex", "OUT.TXT", "No locks available"), 1,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::TempDir dir;
    test::write_file(dir.file("QUENTAR.CFG"), "POST\t02\r\n");
    test::write_file(dir.file("POST1.TXT"), post);
    test::write_file(dir.file("in.log"), "Message #0001 from: ABC01234 Taro\r\nfirst\r\n");
    test::write_file(dir.file("OUT.TXT"), earlier);
    test::RunOptions options;
    options.environment = {"LD_PRELOAD=" FAULT_SHIM_PATH, row.fault,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    if (row.room) options.file_size_limit = earlier.size() + *row.room;
    const std::vector<std::string> args = row.program == quentar
                                              ? std::vector<std::string>{"POST1.TXT", "OUT.TXT"}
                                              : std::vector<std::string>{"in.log", "OUT.TXT"};
    const auto result = test::run_program(row.program, args, dir.path(), options);
    EXPECT_BYTES(row.err, result.err);
    EXPECT_EQ(result.status, row.status);
    EXPECT_BYTES(earlier + (row.appended ? script : ""), test::read_file(dir.file("OUT.TXT")));
  }
}

}  // namespace
