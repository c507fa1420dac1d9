// The byte streams that the converters read from and write to. The platform layer gives
// files; tests and fuzz targets give memory. No call throws: a failed read answers like the end
// and the source remembers it, a failed write says how far it got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace common {

namespace byte_map {
class BlockMaps;
}

// Raw bytes of an input file, read forward, with a way back to an earlier offset. A read or a
// seek that fails marks the source failed for good: that read and every read after it answer
// 0, as at the end, and failed() tells the two apart, so a failure is never taken for the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into `buffer`; 0 means the end, or a failure.
  virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
  // What read() into `block` would give, for a reader that uses up whole blocks of `room`
  // bytes: a source that reads ahead may hand over, in exchange, a block of the same room that
  // it has already filled. Given `maps`, the layout of the reader's blocks, such a source may
  // also have made the maps of the block it hands over (BlockMaps::map), and then sets
  // `mapped`; otherwise `mapped` is false and the reader makes them.
  virtual std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity,
                                 std::size_t room, const byte_map::BlockMaps* maps, bool& mapped) {
    (void)room;
    (void)maps;
    mapped = false;
    return read(block.get(), capacity);
  }
  std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity, std::size_t room) {
    bool mapped = false;
    return read_block(block, capacity, room, nullptr, mapped);
  }
  // Moves so that the next read starts at `offset` bytes from the start.
  virtual void seek(std::uint64_t offset) = 0;
  // A reader may seek back to `offset` later; `held` are the bytes from there that it has
  // already read, up to where this source stands. A source that cannot seek keeps them and
  // what it reads after them; one that can needs nothing of this.
  virtual void keep_from(std::uint64_t offset, std::string_view held) {
    (void)offset;
    (void)held;
  }
  // No seek will go back to where keep_from() said: what was kept may go once it has been
  // read again.
  virtual void stop_keeping() {}

  // A read or seek has failed; nothing more is read.
  bool failed() const { return failed_; }

 protected:
  // Marks the source failed; returns 0, the count of a failed read.
  std::size_t fail() {
    failed_ = true;
    return 0;
  }

 private:
  bool failed_ = false;
};

// Where output bytes go: an output file opened for appending, or the console.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes data; returns how many of its bytes were written, all of them unless the write
  // failed, and then the ones that reached the file before it did.
  virtual std::size_t write(std::string_view data) = 0;
  // The writes of whole items go between these two: an output file is locked from
  // begin_write() to end_write(), so no other run appends to it meanwhile, and a signal that
  // would end the program waits for end_write(). One write at a time.
  virtual void begin_write() {}
  virtual void end_write() {}
  // Removes the last `count` bytes written since begin_write(), so a part-written item leaves
  // no trace. False when they could not be removed: the sink cannot (a pipe, the console),
  // they are no longer the last bytes of the file, or the system refused.
  virtual bool take_back(std::uint64_t count) { return count == 0; }
};

// An unnamed temporary file for bytes of an input that a reader may read again and that are
// too many for memory; it is gone once closed. Both calls answer false when the system cannot
// do them, which is a failure to read the input, since the bytes are part of it.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  virtual bool write_at(std::uint64_t offset, std::string_view bytes) = 0;
  // Reads exactly `count` bytes that were written at `offset`.
  virtual bool read_at(std::uint64_t offset, char* to, std::size_t count) = 0;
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
  std::size_t write(std::string_view data) override {
    bytes.append(data);
    return data.size();
  }
  bool take_back(std::uint64_t count) override {
    bytes.resize(count < bytes.size() ? bytes.size() - static_cast<std::size_t>(count) : 0);
    return true;
  }
  std::string bytes;
};

}  // namespace common
