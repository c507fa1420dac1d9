#include "common/rereadable_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/platform.h"
#include "common/text_reader.h"
#include "tests/fakes.h"
#include "tests/test_util.h"

namespace {

// Reads like a pipe: at most `chunk` bytes a read, and no way back.
class PipeSource final : public common::ByteSource {
 public:
  PipeSource(std::string_view bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, chunk_, bytes_.size() - offset_});
    bytes_.copy(buffer, n, offset_);
    offset_ += n;
    return n;
  }
  void seek(std::uint64_t) override { fail(); }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

std::string numbered_lines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 90), 'x');
    s += i % 7 == 0 ? "\n" : "\r\n";
  }
  return s;
}

// What a reader delivers for one sequence of reads, marks and resets, each line followed by
// "|": the way a telegram frame's skip reads, with a frame that never closes among them.
std::string read_with_marks(common::TextReader& reader) {
  std::string out;
  common::Line line;
  const auto read = [&](int lines) {
    for (int i = 0; i < lines && reader.read_line(line); ++i) {
      out += line.view();
      out += '|';
    }
  };
  read(5);
  const auto a = reader.mark();
  read(3000);  // to the end
  reader.reset(a);
  read(10);
  const auto b = reader.mark();
  read(2);
  reader.reset(b);
  reader.release_marks();
  read(1200);
  const auto c = reader.mark();
  read(3000);
  reader.reset(c);
  read(1);
  const auto d = reader.mark();
  reader.release_marks();
  read(3);
  (void)d;
  read(3000);
  out += reader.at_end() ? "end" : "not at the end";
  return out;
}

// From a pipe, every mark is gone back to as in the same bytes held whole: with the bytes kept
// in memory, in a temporary file, and in the system's temporary file.
TEST(RereadableSource, ReaderGoesBackToAMarkAsInMemory) {
  const std::string bytes = numbered_lines(2000);
  common::MemorySource memory(bytes);
  common::TextReader whole(memory);
  const std::string expected = read_with_marks(whole);
  ASSERT_TRUE(expected.ends_with("end"));

  struct Row {
    const char* name;
    std::size_t memory_bound;
    std::size_t chunk;
    bool system_scratch;
  };
  const Row rows[] = {
      {"kept in memory", 1 << 20, 1 << 16, false},
      {"kept in memory, read in small pieces", 1 << 20, 7, false},
      {"past the bound into a file", 1000, 1 << 16, false},
      {"past the bound in small pieces", 1000, 13, false},
      {"all in a file", 0, 4096, false},
      {"past the bound into the system's file", 1000, 1 << 16, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int open = 0;
    PipeSource pipe(bytes, row.chunk);
    const auto open_scratch = [&]() -> std::unique_ptr<common::ScratchFile> {
      if (row.system_scratch) return common::open_scratch_file();
      return std::make_unique<test::MemoryScratch>(&open);
    };
    common::RereadableSource source(pipe, open_scratch, row.memory_bound);
    common::TextReader reader(source);
    EXPECT_BYTES(expected, read_with_marks(reader));
    EXPECT_EQ(open, 0) << "a temporary file is left open";
  }
}

// Once the reader gives up its marks and reads past what was kept, the temporary file is
// closed and nothing before is kept: a seek back fails.
TEST(RereadableSource, WhatIsKeptGoesOnceNoLongerNeeded) {
  const std::string bytes = numbered_lines(200);
  int open = 0;
  PipeSource pipe(bytes, 1 << 16);
  const auto open_scratch = [&] { return std::make_unique<test::MemoryScratch>(&open); };
  common::RereadableSource source(pipe, open_scratch, 100);
  common::TextReader reader(source);
  common::Line line;
  ASSERT_TRUE(reader.read_line(line));
  const auto mark = reader.mark();
  EXPECT_EQ(open, 1) << "the rest of the buffer is more than the bound";
  while (reader.read_line(line)) {
  }
  reader.reset(mark);
  reader.release_marks();
  EXPECT_EQ(open, 1) << "kept until it has been read again";
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "line 1x\n");
  while (reader.read_line(line)) {
  }
  EXPECT_EQ(open, 0);
  source.seek(0);
  EXPECT_TRUE(source.failed()) << "what was read again is no longer kept";
  char byte;
  EXPECT_EQ(source.read(&byte, 1), 0u);
}

// More to keep than memory may hold and no temporary file to be had: a read error, never a
// wrong line.
TEST(RereadableSource, NoTemporaryFileIsAReadError) {
  const std::string bytes = numbered_lines(200);
  PipeSource pipe(bytes, 1000);
  const auto no_scratch = []() -> std::unique_ptr<common::ScratchFile> { return nullptr; };
  common::RereadableSource source(pipe, no_scratch, 2000);
  common::TextReader reader(source);
  common::Line line;
  ASSERT_TRUE(reader.read_line(line));
  (void)reader.mark();
  while (reader.read_line(line)) {
    EXPECT_TRUE(line.has_newline() || line.size == common::max_line_bytes)
        << "a line cut short: " << line.view();
  }
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.at_end());
}

}  // namespace
