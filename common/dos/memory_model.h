// How much memory the conversions take in one piece, and where the stored body lines of an
// item live, for the MS-DOS build. Everything near shares one data segment of 64 KiB with the
// stack, so the buffers are small; the stored lines of a long body (2000 lines of 81 bytes)
// are blocks of far memory that DOS hands out, copied in and out through a segment register.
#pragma once

#include <cstddef>

#include "common/dos/dos.h"

namespace common::memory_model {

inline constexpr std::size_t read_block_bytes = 4 << 10;
// Items are written in groups of a few KiB; a longer item goes out in groups of this size too,
// all of them within one write of whole items. The writer holds a group and 4 KiB more.
inline constexpr std::size_t write_group_bytes = 2 << 10;
inline constexpr std::size_t one_script_write_bytes = 8 << 10;
inline constexpr std::size_t script_group_bytes = 2 << 10;
// Memory set aside to be given back when memory runs out, so the message can still be shown:
// it takes a few hundred bytes.
inline constexpr std::size_t out_of_memory_reserve_bytes = 1 << 10;
// A device read as a capture log is kept for a second reading up to this size.
inline constexpr std::size_t kept_in_memory_bytes = 8 << 10;

// A block of `Bytes` bytes for stored lines in a far block of paragraphs from DOS (AH=48h),
// given back (AH=49h) when it goes.
template <std::size_t Bytes>
class StoredBlock {
  static_assert(Bytes <= 0xfff0, "a far block is addressed by 16-bit offsets");

 public:
  StoredBlock() : segment_(dos::allocate_paragraphs((Bytes + 15) / 16)) {}
  ~StoredBlock() { dos::free_paragraphs(segment_); }
  StoredBlock(const StoredBlock&) = delete;
  StoredBlock& operator=(const StoredBlock&) = delete;

  // False when DOS had no more memory.
  bool valid() const { return segment_ != 0; }
  void put(std::size_t at, const char* from, std::size_t count) {
    dos::copy_to_far(segment_, static_cast<std::uint16_t>(at), from, count);
  }
  // Hands `count` bytes from `at` to `writer` (a TextWriter) as bytes in file form: copied
  // straight into the writer's room, as much at a time as it gives.
  template <typename Writer>
  void write_to(Writer& writer, std::size_t at, std::size_t count) const {
    while (count != 0) {
      const std::size_t n = count < Writer::max_room ? count : Writer::max_room;
      dos::copy_from_far(segment_, static_cast<std::uint16_t>(at), writer.room_for(n), n);
      writer.add_written(n);
      at += n;
      count -= n;
    }
  }

 private:
  std::uint16_t segment_;
};

}  // namespace common::memory_model
