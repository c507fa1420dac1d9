// How much memory the conversions take in one piece, and where the stored body lines of an
// item live, for the systems with a flat address space (Linux, Windows); MS-DOS has its own
// (common/dos/memory_model.h). Included as "common/memory_model.h", which names the one of the
// system built for.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace common::memory_model {

// The capture log is read in blocks of 64 KiB.
inline constexpr std::size_t read_block_bytes = 1 << 16;
// The PC-VAN log is written in groups of 256 KiB of whole items: each write changes the file's
// times, which the file system writes down, so fewer writes cost less.
inline constexpr std::size_t write_group_bytes = 1 << 18;
// quentar composes the whole script of a reply file up to this size in memory and appends it
// in one write; a larger one goes out in groups of script_group_bytes, as large as the PC-VAN
// log's, so that each write is large enough to have its room set aside first (GuardedAppend).
inline constexpr std::size_t one_script_write_bytes = 4 << 20;
inline constexpr std::size_t script_group_bytes = 1 << 18;
// Memory set aside to be given back when memory runs out, so the message can still be shown.
inline constexpr std::size_t out_of_memory_reserve_bytes = 64 << 10;
// What a reader of a pipe may read again is kept in memory up to this size, the rest in a
// temporary file.
inline constexpr std::size_t kept_in_memory_bytes = 2 << 20;

// A block of `Bytes` bytes for stored lines, in the program's own memory: the copies in and out
// are plain copies, which the compiler puts in line.
template <std::size_t Bytes>
class StoredBlock {
 public:
  // False when the block's memory could not be had.
  bool valid() const { return true; }
  void put(std::size_t at, const char* from, std::size_t count) {
    std::memcpy(bytes_.data() + at, from, count);
  }
  // Hands `count` bytes from `at` to `writer` (a TextWriter) as bytes in file form, in one go.
  template <typename Writer>
  void write_to(Writer& writer, std::size_t at, std::size_t count) const {
    writer.write_file_form(std::string_view(bytes_.data() + at, count));
  }

 private:
  std::array<char, Bytes> bytes_;
};

}  // namespace common::memory_model
