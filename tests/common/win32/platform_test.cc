// The Windows side of the platform layer against a real temporary directory, run under Wine.
#include "common/platform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/standard_streams.h"
#include "tests/common/take_back_rows.h"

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
// handle appended in between.
TEST(PlatformWin32, AppendFileAddsToTheEnd) {
  TempDir dir;
  write_file(dir.file("out"), "old\n");
  auto out = common::open_append(dir.file("out"));
  auto other = common::open_append(dir.file("out"));
  ASSERT_TRUE(out && other);
  out->write("one\n");
  other->write("two\n");
  out->write("new part");
  EXPECT_TRUE(other->close());
  EXPECT_TRUE(out->close());
  EXPECT_EQ(read_file(dir.file("out")), "old\none\ntwo\nnew part");
}

// Within a write, take_back() cuts off the last bytes of this run only while the file still
// ends where they end.
TEST(PlatformWin32, AppendFileTakesBackOnlyItsOwnLastBytes) {
  for (const take_back::Row& row : take_back::rows) {
    TempDir dir;
    take_back::expect_row(row, dir.file("out"));
  }
}

struct SecondWrite {
  common::AppendFile* file;
};

DWORD WINAPI write_second(void* parameter) {
  common::AppendFile& file = *static_cast<SecondWrite*>(parameter)->file;
  file.begin_write();
  file.write("second ");
  file.end_write();
  return 0;
}

// Two handles of one file, as two runs have: LockFileEx makes the second one's write wait for
// the end of the first one's, which goes on meanwhile; a reader is never kept out.
TEST(PlatformWin32, WritesOfTwoHandlesOfAFileExcludeEachOther) {
  TempDir dir;
  auto first = common::open_append(dir.file("out"));
  auto second = common::open_append(dir.file("out"));
  ASSERT_TRUE(first && second);
  first->begin_write();
  first->write("first ");
  SecondWrite parameter{second.get()};
  const HANDLE thread = CreateThread(nullptr, 0, write_second, &parameter, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  Sleep(100);
  EXPECT_EQ(read_file(dir.file("out")), "first ");
  first->write("whole ");
  first->end_write();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(read_file(dir.file("out")), "first whole second ");
}

// A named pipe cannot seek and ends when its writer closes it; a pipe whose writer
// disconnects it is a read error, never its end.
TEST(PlatformWin32, PipeEndsWhenClosedAndFailsWhenDisconnected) {
  const char* name = "\\\\.\\pipe\\mq-test-pipe";
  for (const bool disconnect : {false, true}) {
    SCOPED_TRACE(disconnect ? "disconnected" : "closed");
    const HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                           1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    auto in = common::open_input(name);
    ASSERT_TRUE(in);
    EXPECT_FALSE(in->can_seek());
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(server, "abc", 3, &n, nullptr));
    char buffer[16];
    EXPECT_EQ(in->read(buffer, sizeof buffer), 3u);
    if (disconnect) {
      DisconnectNamedPipe(server);
      EXPECT_EQ(in->read(buffer, sizeof buffer), 0u);
      EXPECT_TRUE(in->failed()) << "a disconnected pipe was taken for its end";
      CloseHandle(server);
    } else {
      CloseHandle(server);
      EXPECT_EQ(in->read(buffer, sizeof buffer), 0u);
    }
  }
  TempDir dir;
  write_file(dir.file("in"), "x");
  auto file = common::open_input(dir.file("in"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->can_seek());
}

TEST(PlatformWin32, ScratchFileGivesBackWhatWasWritten) {
  auto scratch = common::open_scratch_file();
  ASSERT_TRUE(scratch);
  const std::string bytes(100000, 'x');
  EXPECT_TRUE(scratch->write_at(0, bytes));
  EXPECT_TRUE(scratch->write_at(99998, "abcd"));
  char got[6];
  EXPECT_TRUE(scratch->read_at(99996, got, sizeof got));
  EXPECT_EQ(std::string(got, sizeof got), "xxabcd");
  EXPECT_FALSE(scratch->read_at(100000, got, sizeof got));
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

// A missing output is made only when the run writes (CREATE_NEW); a file that another program
// put in its place meanwhile, another run's or a link to a file the run reads, is opened as it
// is and appended to, and is then what same_file() looks at.
TEST(PlatformWin32, OutputMadeLateIsWhatIsThereThen) {
  TempDir dir;
  write_file(dir.file("reply"), "x");
  auto in = common::open_input(dir.file("reply"));
  auto linked = common::open_append(dir.file("linked"), nullptr, common::Creation::when_checked);
  auto other = common::open_append(dir.file("other"), nullptr, common::Creation::when_checked);
  auto fresh = common::open_append(dir.file("fresh"), nullptr, common::Creation::when_checked);
  ASSERT_TRUE(in && linked && other && fresh);
  ASSERT_TRUE(CreateHardLinkA(dir.file("linked").c_str(), dir.file("reply").c_str(), nullptr));
  write_file(dir.file("other"), "another run's\r\n");
  common::OpenFailure failure;
  ASSERT_TRUE(linked->create(&failure)) << failure.why;
  ASSERT_TRUE(other->create(&failure)) << failure.why;
  ASSERT_TRUE(fresh->create(&failure)) << failure.why;
  EXPECT_TRUE(common::same_file(*in, *linked));
  EXPECT_FALSE(common::same_file(*in, *fresh));
  other->begin_write();
  other->write("mine\r\n");
  other->end_write();
  ASSERT_TRUE(other->close());
  EXPECT_EQ(read_file(dir.file("other")), "another run's\r\nmine\r\n");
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

// The directory of "sub\ソ.log" is "sub\": the path is UTF-8, in which no byte of ソ is a
// backslash (in code page 932 its second byte is one).
TEST(PlatformWin32, FreeSpaceWalksPathsByCharacters) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  auto out = common::open_append(dir.file("sub\\\xe3\x82\xbd.log"));  // sub\ソ.log
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->free_bytes().has_value());
}

// QUENTAR.CFG is looked up by the reply file's name in Shift-JIS; a name with a character that
// Shift-JIS has not has no such name, not one with a look-alike or "?" in its place.
TEST(PlatformWin32, ReplyFileNamesInShiftJis) {
  struct Row {
    std::string path;
    std::optional<std::string> shift_jis;
  };
  const Row rows[] = {
      {"FREE001.TXT", "FREE001.TXT"},
      {"C:\\\xe3\x82\xbd\\\xe6\x8e\xb2\xe7\xa4\xba"
       "01.TXT",  // C:\ソ\掲示01.TXT
       "C:\\\x83\x5c\\\x8c\x66\x8e\xa6"
       "01.TXT"},
      {"\xc3\x84RGER.TXT", std::nullopt},      // ÄRGER.TXT
      {"\xf0\x9f\x98\x80.TXT", std::nullopt},  // 😀.TXT
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(common::shift_jis_path(row.path), row.shift_jis);
  }
}

// A message-mode pipe keeps each write apart: the console texts reach it as whole texts, with
// CR LF line ends, what standard output holds going out before a text on standard error, and a
// text longer than what is kept back in one write of its own.
TEST(PlatformWin32, ConsoleTextsReachAPipeWholeWithCrLf) {
  const char* name = "\\\\.\\pipe\\mq-test-console";
  const HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                         65536, 65536, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const HANDLE client = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(client, INVALID_HANDLE_VALUE);
  const HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE saved_err = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, client);
  SetStdHandle(STD_ERROR_HANDLE, client);
  const std::string long_text(5000, 'x');
  {
    common::StandardStreams streams;
    const common::ConsoleSetup setup = streams.setup("");
    EXPECT_FALSE(setup.texts.terminal);
    setup.texts.sink->write("title\n");
    setup.texts.sink->write("    in.log converting");
    setup.texts.sink->write(".");
    setup.texts.sink->write(".");
    setup.errors.sink->write("    Cannot write file !\n    second line\n");
    setup.texts.sink->write(long_text);
  }
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
  SetStdHandle(STD_ERROR_HANDLE, saved_err);
  CloseHandle(client);
  std::vector<std::string> writes;
  for (;;) {
    char buffer[65536];
    DWORD n = 0;
    if (!ReadFile(server, buffer, sizeof buffer, &n, nullptr)) break;
    writes.emplace_back(buffer, n);
  }
  CloseHandle(server);
  const std::vector<std::string> expected = {
      "title\r\n    in.log converting..",
      "    Cannot write file !\r\n    second line\r\n",
      long_text,
  };
  EXPECT_EQ(writes, expected);
}

}  // namespace
