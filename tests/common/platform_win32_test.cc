// The Windows side of the platform layer against a real temporary directory, run under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/platform.h"

namespace {

// A fresh directory under the temporary directory, removed with its files at the end. Paths
// are narrow strings with backslashes, as a Windows command line gives them.
class TempDir {
 public:
  TempDir() {
    static int count = 0;
    const std::string name =
        "mq-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    path_ = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::create_directory(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const std::string& name) const { return path_ + "\\" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(PlatformWin32, InputFileReadsBytesAndKnowsItsSize) {
  TempDir dir;
  write_file(dir.file("in"), "hello\r\n\x1a");
  auto in = common::open_input(dir.file("in"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->size(), 8u);
  char buffer[16];
  EXPECT_EQ(in->read(buffer, sizeof buffer), 8u);
  EXPECT_EQ(std::string(buffer, 8), "hello\r\n\x1a");
  EXPECT_EQ(in->read(buffer, sizeof buffer), 0u);
  in->seek(5);
  EXPECT_EQ(in->read(buffer, sizeof buffer), 3u);
}

TEST(PlatformWin32, DirectoriesAndMissingFilesCannotBeOpenedForReading) {
  TempDir dir;
  EXPECT_FALSE(common::open_input(dir.path()));
  EXPECT_FALSE(common::open_input(dir.file("missing")));
  EXPECT_FALSE(common::open_append(dir.file("missing\\out")));
}

// Bytes go to the file untouched (no CR added), each write at the end even when another
// handle appended in between, and take_back cuts off only the last bytes written.
TEST(PlatformWin32, AppendFileAddsToTheEndAndTakesBack) {
  TempDir dir;
  write_file(dir.file("out"), "old\n");
  auto out = common::open_append(dir.file("out"));
  auto other = common::open_append(dir.file("out"));
  ASSERT_TRUE(out && other);
  out->write("one\n");
  other->write("two\n");
  out->write("new part");
  out->take_back(4);
  EXPECT_TRUE(other->close());
  EXPECT_TRUE(out->close());
  EXPECT_EQ(read_file(dir.file("out")), "old\none\ntwo\nnew ");
}

TEST(PlatformWin32, SameFileSeesOneFileUnderEveryName) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  write_file(dir.file("sub\\log"), "x");
  ASSERT_TRUE(CreateHardLinkA(dir.file("alias").c_str(), dir.file("sub\\log").c_str(), nullptr));
  auto in = common::open_input(dir.file("sub\\log"));
  auto slashes = common::open_append(dir.path() + "/sub/../sub/log");
  auto link = common::open_append(dir.file("alias"));
  auto other = common::open_append(dir.file("other"));
  ASSERT_TRUE(in && slashes && link && other);
  EXPECT_TRUE(common::same_file(*in, *slashes));
  EXPECT_TRUE(common::same_file(*in, *link));
  EXPECT_FALSE(common::same_file(*in, *other));
}

// The free space is asked of the directory that holds the output file, however the path
// names it.
TEST(PlatformWin32, FreeSpaceIsKnownForEveryFormOfPath) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  const std::string drive = dir.path().substr(0, 2);  // "Z:"
  const std::string cwd = std::filesystem::current_path().string();
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  for (const std::string& path :
       {std::string("bare.log"), std::string("sub\\back.log"), std::string("sub/slash.log"),
        drive + "drive.log", dir.file("sub\\absolute.log")}) {
    SCOPED_TRACE(path);
    auto out = common::open_append(path);
    ASSERT_TRUE(out);
    const auto free = out->free_bytes();
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
  }
  SetCurrentDirectoryA(cwd.c_str());
}

// A device such as NUL is no disk file: its volume's free space says nothing of its room.
TEST(PlatformWin32, FreeSpaceIsUnknownForADevice) {
  auto out = common::open_append("NUL");
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->free_bytes().has_value());
}

// In code page 932 the trail byte of "ソ" (0x83 0x5C) is a backslash; the directory of
// "sub\ソ.log" is "sub\", not "sub\ソ".
TEST(PlatformWin32, FreeSpaceWalksPathsByCharacters) {
  if (GetACP() != 932) GTEST_SKIP() << "needs the ANSI code page 932 (LC_ALL=ja_JP.UTF-8)";
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  auto out = common::open_append(dir.file("sub\\\x83\x5c.log"));  // sub\ソ.log
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->free_bytes().has_value());
}

}  // namespace
