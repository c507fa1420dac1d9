#include "common/platform.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "common/fast/read_ahead.h"
#include "common/files.h"
#include "common/text_reader.h"
#include "tests/common/take_back_rows.h"
#include "tests/test_util.h"

namespace {

constexpr std::size_t block_bytes = 1 << 16;
constexpr std::size_t block_room = block_bytes + 64;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Reads blocks until the end, as a TextReader does, and answers all their bytes.
std::string read_blocks(common::InputFile& in, std::unique_ptr<char[]>& block) {
  std::string bytes;
  while (const std::size_t n = in.read_block(block, block_bytes, block_room)) {
    bytes.append(block.get(), n);
  }
  return bytes;
}

TEST(Platform, InputFileReadsBytesAndKnowsItsSize) {
  test::TempDir dir;
  test::write_file(dir.file("in"), "hello\r\n");
  auto in = common::open_input(dir.file("in"));
  ASSERT_TRUE(in);
  EXPECT_EQ(in->size(), 7u);
  char buffer[16];
  EXPECT_EQ(in->read(buffer, sizeof buffer), 7u);
  EXPECT_EQ(in->read(buffer, sizeof buffer), 0u);
  in->seek(5);
  EXPECT_EQ(in->read(buffer, sizeof buffer), 2u);
}

// A regular file is read ahead of its reader; the blocks it hands over are still the file's
// bytes in order, after a seek, with plain reads between them, and at any block size.
TEST(Platform, BlocksOfAFileAreItsBytesInOrder) {
  test::TempDir dir;
  const std::string bytes = random_bytes(20 * block_bytes + 123, 1);
  test::write_file(dir.file("in"), bytes);
  auto in = common::open_input(dir.file("in"));
  ASSERT_TRUE(in);
  auto block = std::make_unique<char[]>(block_room);
  EXPECT_EQ(read_blocks(*in, block), bytes);

  const std::size_t offset = 3 * block_bytes + 5;
  in->seek(offset);
  EXPECT_EQ(read_blocks(*in, block), bytes.substr(offset));

  in->seek(0);
  std::string mixed;
  for (int i = 0; i < 7; ++i) {
    const std::size_t n = in->read_block(block, block_bytes, block_room);
    mixed.append(block.get(), n);
    // Time for the blocks after it to be read ahead, so that the plain read below leaves the
    // reader between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    char small[100];
    mixed.append(small, in->read(small, sizeof small));
  }
  const std::size_t n = in->read_block(block, 1000, block_room);
  mixed.append(block.get(), n);
  mixed += read_blocks(*in, block);
  EXPECT_EQ(mixed, bytes);
}

// The threads of this process.
std::size_t thread_count() {
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// A file large enough for it is read ahead on a thread of its own only where the reader can run
// on more than one core; on one, the reader reads alone, and the blocks are the same.
TEST(Platform, OnOneCoreTheFileIsReadWithoutAThread) {
  cpu_set_t all;
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "this machine lets the test run on one core only";
  test::TempDir dir;
  const std::string bytes = random_bytes(common::ReadAhead::default_thread_from + 5, 6);
  test::write_file(dir.file("in"), bytes);
  for (const bool one_core : {false, true}) {
    SCOPED_TRACE(one_core ? "one core" : "all cores");
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &first);
        break;
      }
    }
    if (one_core) {
      ASSERT_EQ(::sched_setaffinity(0, sizeof first, &first), 0);
    }
    auto in = common::open_input(dir.file("in"));
    ASSERT_TRUE(in);
    auto block = std::make_unique<char[]>(block_room);
    const std::size_t before = thread_count();
    std::string got(block.get(), in->read_block(block, block_bytes, block_room));
    // A sanitizer may start a thread of its own with the first one.
    if (one_core) {
      EXPECT_EQ(thread_count(), before);
    } else {
      EXPECT_GT(thread_count(), before);
    }
    got += read_blocks(*in, block);
    in.reset();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_TRUE(got == bytes) << "the blocks read differ from the file";
  }
}

// The lines of a capture log come out of a file as they come out of memory.
TEST(Platform, TextReaderReadsAFileAsItReadsMemory) {
  test::TempDir dir;
  std::mt19937 random(2);
  std::string log;
  while (log.size() < 12 * block_bytes) {
    log += std::string(random() % 120, static_cast<char>('a' + random() % 26));
    log += random() % 50 == 0 ? "\n" : "\r\n";
  }
  test::write_file(dir.file("log"), log);
  auto in = common::open_input(dir.file("log"));
  ASSERT_TRUE(in);
  common::MemorySource memory(log);
  common::TextReader from_file(*in);
  common::TextReader from_memory(memory);
  common::Line a;
  common::Line b;
  std::size_t lines = 0;
  for (;;) {
    const bool more = from_file.read_line(a);
    ASSERT_EQ(more, from_memory.read_line(b)) << lines;
    if (!more) break;
    ASSERT_EQ(a.view(), b.view()) << lines;
    ++lines;
  }
  EXPECT_GT(lines, 6000u);
}

// A capture log large enough to be read ahead, with texts the reader looks for in it: the runs
// of plain lines and the lines read one by one come out of the file (whose blocks the thread
// maps) as they come out of memory (whose blocks the reader maps itself).
TEST(Platform, TextReaderFindsTheSameRunsInAFileReadAhead) {
  test::TempDir dir;
  std::mt19937 random(5);
  const std::string texts[] = {"/ main menu", "[RET]:", "\x1a"};
  std::string log;
  while (log.size() < common::ReadAhead::default_thread_from + 3 * block_bytes) {
    std::string line(random() % 120, static_cast<char>('a' + random() % 26));
    if (random() % 40 == 0) line.insert(random() % (line.size() + 1), texts[random() % 2]);
    log += line + (random() % 50 == 0 ? "\n" : "\r\n");
  }
  log += texts[2] + "after the end";
  test::write_file(dir.file("log"), log);
  const common::TextReader::KeyText keys[] = {{texts[0], 0}, {texts[1], 3}};
  auto in = common::open_input(dir.file("log"));
  ASSERT_TRUE(in);
  common::MemorySource memory(log);
  common::TextReader from_file(*in, keys);
  common::TextReader from_memory(memory, keys);
  const auto plain = [](std::string_view) { return true; };
  common::Line a;
  common::Line b;
  std::size_t runs = 0;
  std::size_t lines = 0;
  for (;;) {
    const auto run_a = from_file.take_crlf_run(100, plain);
    const auto run_b = from_memory.take_crlf_run(100, plain);
    ASSERT_TRUE(run_a.bytes == run_b.bytes) << runs;
    ASSERT_EQ(run_a.lines, run_b.lines) << runs;
    if (run_a.pieces != 0) {
      ++runs;
      continue;
    }
    const bool more = from_file.read_line(a);
    ASSERT_EQ(more, from_memory.read_line(b)) << lines;
    if (!more) break;
    ASSERT_EQ(a.view(), b.view()) << lines;
    ++lines;
  }
  EXPECT_GT(runs, 1000u);
  EXPECT_GT(lines, 1000u);
}

// A file cut short while it is read ahead: the reads end, and what they gave is a start of
// what the file held.
TEST(Platform, AFileCutShortWhileItIsReadEndsTheReads) {
  test::TempDir dir;
  const std::string bytes = random_bytes(40 * block_bytes, 3);
  test::write_file(dir.file("in"), bytes);
  auto in = common::open_input(dir.file("in"));
  ASSERT_TRUE(in);
  auto block = std::make_unique<char[]>(block_room);
  std::string got;
  for (int i = 0; i < 3; ++i) {
    const std::size_t n = in->read_block(block, block_bytes, block_room);
    got.append(block.get(), n);
  }
  ASSERT_EQ(::truncate(dir.file("in").c_str(), 5 * block_bytes), 0);
  got += read_blocks(*in, block);
  EXPECT_LE(got.size(), bytes.size());
  EXPECT_EQ(got, bytes.substr(0, got.size()));
}

// A named pipe is read as its bytes come, with no read ahead and no offset.
TEST(Platform, APipeIsReadAsItsBytesCome) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  const std::string bytes = random_bytes(3 * block_bytes + 7, 4);
  std::thread writer([&] { test::write_file(dir.file("pipe"), bytes); });
  auto in = common::open_input(dir.file("pipe"));
  ASSERT_TRUE(in);
  auto block = std::make_unique<char[]>(block_room);
  const std::string got = read_blocks(*in, block);
  writer.join();
  EXPECT_EQ(got, bytes);
}

TEST(Platform, DirectoriesAndMissingFilesCannotBeOpenedForReading) {
  test::TempDir dir;
  EXPECT_FALSE(common::open_input(dir.path()));
  EXPECT_FALSE(common::open_input(dir.file("missing")));
}

// Within a write, take_back() cuts off the last bytes of this run only while the file still
// ends where they end; bytes another writer put after them, or a file cut meanwhile, is left
// as it is.
TEST(Platform, AppendFileTakesBackOnlyItsOwnLastBytes) {
  for (const take_back::Row& row : take_back::rows) {
    test::TempDir dir;
    take_back::expect_row(row, dir.file("out"));
  }
  test::TempDir dir;
  auto out = common::open_append(dir.file("out"));
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->free_bytes().has_value());
  EXPECT_FALSE(common::open_append(dir.file("missing/out")));
}

// A large write has its room set aside first (where the file system can), and none of that
// room is left past the end of the file, after the whole write or after most of it was taken
// back: the file holds no more blocks than its bytes need, give or take the last one.
TEST(Platform, RoomSetAsideForAWriteIsNotLeftPastTheEnd) {
  constexpr std::size_t large = 300 * 1024;
  struct Case {
    const char* name;
    std::uint64_t taken_back;
  };
  for (const Case& c : {Case{"whole write", 0}, Case{"most taken back", 200 * 1024}}) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::write_file(dir.file("out"), "old\n");
    auto out = common::open_append(dir.file("out"));
    ASSERT_TRUE(out);
    out->begin_write();
    ASSERT_EQ(out->write(std::string(large, 'x')), large);
    EXPECT_TRUE(out->take_back(c.taken_back));
    out->end_write();
    ASSERT_TRUE(out->close());
    struct stat st;
    ASSERT_EQ(::stat(dir.file("out").c_str(), &st), 0);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    EXPECT_EQ(size, 4 + large - c.taken_back);
    EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, size + 8192);
  }
}

// A pipe's file system reports no free space at all, and a device's says nothing of its room:
// only a regular file has a free-space figure.
TEST(Platform, FreeSpaceIsKnownOnlyForARegularFile) {
  test::TempDir dir;
  auto file = common::open_append(dir.file("out"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->free_bytes().has_value());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string paths[] = {"/proc/self/fd/" + std::to_string(pipe_fds[1]), "/dev/null"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto other = common::open_append(path);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->free_bytes().has_value());
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// Two opens of one file, as two runs have: the second one's write waits for the end of the
// first one's, which goes on meanwhile.
TEST(Platform, WritesOfTwoOpensOfAFileExcludeEachOther) {
  test::TempDir dir;
  auto first = common::open_append(dir.file("out"));
  auto second = common::open_append(dir.file("out"));
  ASSERT_TRUE(first && second);
  first->begin_write();
  first->write("first ");
  std::thread other([&] {
    second->begin_write();
    second->write("second ");
    second->end_write();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first->write("whole ");
  first->end_write();
  other.join();
  EXPECT_EQ(test::read_file(dir.file("out")), "first whole second ");
}

// A device is written without a lock, and what went to it cannot be taken back.
TEST(Platform, DeviceIsWrittenButNeverTakenBack) {
  auto out = common::open_append("/dev/null");
  if (!out) GTEST_SKIP() << "/dev/null is not available here";
  out->begin_write();
  out->write("x");
  EXPECT_FALSE(out->take_back(1));
  EXPECT_TRUE(out->take_back(0));
  out->end_write();
}

TEST(Platform, SameFileSeesLinksToOneFile) {
  test::TempDir dir;
  test::write_file(dir.file("log"), "x");
  ASSERT_EQ(::link(dir.file("log").c_str(), dir.file("alias").c_str()), 0);
  auto in = common::open_input(dir.file("log"));
  auto same = common::open_append(dir.file("alias"));
  auto other = common::open_append(dir.file("other"));
  ASSERT_TRUE(in && same && other);
  EXPECT_TRUE(common::same_file(*in, *same));
  EXPECT_FALSE(common::same_file(*in, *other));
}

// A missing output is made only when the run writes; a file that another program put in its
// place meanwhile (another run's, or a link to a file the run reads) is opened as it is, and is
// then what same_file() looks at.
TEST(Platform, OutputMadeLateIsWhatIsThereThen) {
  for (const bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
    test::TempDir dir;
    test::write_file(dir.file("reply"), "x");
    auto in = common::open_input(dir.file("reply"));
    auto out = common::open_append(dir.file("out"), nullptr, common::Creation::when_checked);
    ASSERT_TRUE(in && out);
    EXPECT_FALSE(test::file_exists(dir.file("out")));
    EXPECT_FALSE(common::same_file(*in, *out));
    ASSERT_EQ(symbolic ? ::symlink("reply", dir.file("out").c_str())
                       : ::link(dir.file("reply").c_str(), dir.file("out").c_str()),
              0);
    common::OpenFailure failure;
    ASSERT_TRUE(out->create(&failure)) << failure.why;
    EXPECT_TRUE(common::same_file(*in, *out));
  }
  // Made anew, it is a file of its own.
  test::TempDir dir;
  test::write_file(dir.file("reply"), "x");
  auto in = common::open_input(dir.file("reply"));
  auto out = common::open_append(dir.file("out"), nullptr, common::Creation::when_checked);
  ASSERT_TRUE(in && out && out->create(nullptr));
  EXPECT_TRUE(test::file_exists(dir.file("out")));
  EXPECT_FALSE(common::same_file(*in, *out));
}

TEST(Platform, WriteToAFullDeviceFails) {
  auto out = common::open_append("/dev/full");
  if (!out) GTEST_SKIP() << "/dev/full is not available here";
  EXPECT_EQ(out->write("x"), 0u);
}

}  // namespace
