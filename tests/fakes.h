// Fakes that the tests and the fuzz targets hand the converters in place of files and memory:
// an input that reads unevenly and fails part way, one that hands out given chunks, an output
// that keeps each write, a temporary file in memory, and line memory that runs out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_io.h"
#include "morlex/records.h"

namespace test {

// An input file in memory, read as a file, a pipe or a slow disk delivers it: each read gives
// at most `chunk` bytes, and every read from byte `fail_at` on fails, while one at the end
// gives nothing, the end. The bytes must outlive the source.
class FailingSource final : public common::ByteSource {
 public:
  static constexpr std::size_t never = SIZE_MAX;

  explicit FailingSource(std::string_view bytes, std::size_t fail_at = never,
                         std::size_t chunk = SIZE_MAX)
      : bytes_(bytes), fail_at_(fail_at), chunk_(chunk) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    if (failed()) return 0;
    if (offset_ >= fail_at_ && offset_ < bytes_.size()) return fail();
    const std::size_t n = std::min({capacity, chunk_, bytes_.size() - offset_, fail_at_ - offset_});
    bytes_.copy(buffer, n, offset_);
    offset_ += n;
    return n;
  }
  void seek(std::uint64_t offset) override {
    offset_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
  }

 private:
  std::string_view bytes_;
  std::size_t fail_at_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

// Hands out its chunks one a read, as a pipe may; a seek goes nowhere.
class ChunkSource final : public common::ByteSource {
 public:
  explicit ChunkSource(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    if (next_ == chunks_.size()) return 0;
    const std::string& chunk = chunks_[next_++];
    const std::size_t n = std::min(capacity, chunk.size());
    std::copy_n(chunk.data(), n, buffer);
    return n;
  }
  void seek(std::uint64_t) override {}

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

// An output file in memory that keeps each write it was handed, as it came, and the bytes that
// are left after what was taken back.
struct CountingSink final : common::ByteSink {
  std::size_t write(std::string_view data) override {
    writes.emplace_back(data);
    bytes.append(data);
    return data.size();
  }
  bool take_back(std::uint64_t count) override {
    bytes.resize(bytes.size() - static_cast<std::size_t>(count));
    return true;
  }
  std::vector<std::string> writes;
  std::string bytes;
};

// The temporary file of an input read as from a pipe, in memory. With `open`, counts how many
// of them are open. A read of bytes that were never written fails.
class MemoryScratch final : public common::ScratchFile {
 public:
  explicit MemoryScratch(int* open = nullptr) : open_(open) {
    if (open_ != nullptr) ++*open_;
  }
  ~MemoryScratch() override {
    if (open_ != nullptr) --*open_;
  }
  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    if (bytes_.size() < offset + bytes.size()) bytes_.resize(offset + bytes.size());
    bytes_.replace(offset, bytes.size(), bytes);
    return true;
  }
  bool read_at(std::uint64_t offset, char* to, std::size_t count) override {
    if (offset + count > bytes_.size()) return false;
    bytes_.copy(to, count, offset);
    return true;
  }

 private:
  int* open_;
  std::string bytes_;
};

// Memory for morlex's stored lines that runs out at call `fail_at` (never when 0): that call
// alone fails, or every call from it on. The other calls take it from the free store; `calls`
// counts them all.
class FailingAllocator final : public morlex::LineAllocator {
 public:
  enum class Failure { at_call, from_call_on };

  explicit FailingAllocator(int fail_at, Failure failure = Failure::at_call)
      : fail_at_(fail_at), failure_(failure) {}
  std::unique_ptr<morlex::LineBlock> allocate() override {
    ++calls;
    const bool fails = calls == fail_at_ ||
                       (failure_ == Failure::from_call_on && fail_at_ != 0 && calls > fail_at_);
    if (fails) return nullptr;
    return morlex::default_line_allocator().allocate();
  }
  int calls = 0;

 private:
  int fail_at_;
  Failure failure_;
};

}  // namespace test
