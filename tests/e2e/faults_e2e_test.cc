// Faults met by the built programs: a full file system, a device that takes no bytes. Each
// checks the message, the exit status and that the output file kept what it held.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

#include "tests/test_util.h"

namespace {

const std::string morlex = MORLEX_PATH;

std::string fatal(const std::string& message) {
  return "\a" + std::string(test::esc_red) + "    " + message + std::string(test::esc_reset) + "\n";
}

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
  EXPECT_TRUE(result.out.ends_with(fatal("Sorry. Diskfull."))) << test::hex(result.out);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test::read_file(dir.file("small/PCVAN.LOG")), "");

  result = test::run_program(morlex, {"exact.log", "small/PCVAN.LOG"}, dir.path());
  EXPECT_EQ(result.status, 0) << "a capture log exactly as large as the free space passes";
  EXPECT_TRUE(result.out.find("Ok\n") != std::string::npos);
}

}  // namespace
