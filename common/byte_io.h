// The byte streams that the converters read from and write to. The platform layer gives
// files; tests and fuzz targets give memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace common {

// A read from a file failed; never taken for its end.
struct ReadError {};

// A write failed. `written` counts the bytes of the failed call that reached the file.
struct WriteError {
  std::uint64_t written = 0;
};

// Raw bytes of an input file, read forward, with a way back to an earlier offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into `buffer`; 0 means the end. Throws ReadError.
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
  // What read() into `block` would give, for a reader that uses up whole blocks of `room`
  // bytes: a source that reads ahead may hand over, in exchange, a block of the same room that
  // it has already filled. Throws ReadError.
  virtual std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity,
                                 std::size_t room) {
    (void)room;
    return read(block.get(), capacity);
  }
  // Moves so that the next read starts at `offset` bytes from the start. Throws ReadError.
  virtual void seek(std::uint64_t offset) = 0;
};

// Where output bytes go: an output file opened for appending, or the console.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of data, or throws WriteError saying how much of it was written.
  virtual void write(std::string_view data) = 0;
  // Removes the last `count` bytes that this sink took, so a part-written item leaves no
  // trace. Sinks that cannot do so (the console) ignore it.
  virtual void take_back(std::uint64_t count) { (void)count; }
};

// An input held in memory.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buffer, std::size_t capacity) override;
  void seek(std::uint64_t offset) override;

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

// An output collected in memory.
class StringSink final : public ByteSink {
 public:
  void write(std::string_view data) override { bytes.append(data); }
  void take_back(std::uint64_t count) override {
    bytes.resize(count < bytes.size() ? bytes.size() - static_cast<std::size_t>(count) : 0);
  }
  std::string bytes;
};

}  // namespace common
