// The MS-DOS services the DOS build calls: INT 21h with the registers it takes and gives, and
// copies between this program's data segment and a far block of memory. Only the DOS build's
// own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The general registers of one INT 21h call. DS and ES stay this program's data segment, so a
// buffer is passed as an offset in DX (or DI).
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
};

// Calls INT 21h. True when DOS reports an error (the carry flag), with its error code in ax.
inline bool call(Registers& r) {
  bool failed;
  asm volatile("int $0x21"
               : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               :
               : "memory");
  return failed;
}

// The offset of a near object in the data segment, for the registers of a call.
inline std::uint16_t offset_of(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// Copies `count` bytes from this program's data to `offset` in the paragraph-aligned far block
// at `segment`, and back. ES (DS for the copy back) points at the block only for the copy.
inline void copy_to_far(std::uint16_t segment, std::uint16_t offset, const char* from,
                        std::size_t count) {
  std::uint32_t si = offset_of(from);
  std::uint32_t di = offset;
  std::uint32_t cx = static_cast<std::uint32_t>(count);
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "r"(segment)
               : "memory");
}

inline void copy_from_far(std::uint16_t segment, std::uint16_t offset, char* to,
                          std::size_t count) {
  std::uint32_t si = offset;
  std::uint32_t di = offset_of(to);
  std::uint32_t cx = static_cast<std::uint32_t>(count);
  asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
               : "+S"(si), "+D"(di), "+c"(cx)
               : "r"(segment)
               : "memory");
}

// Reads one byte at segment:offset.
inline std::uint8_t peek(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "b"(static_cast<std::uint32_t>(offset))
               : "memory");
  return value;
}

// Gives a far block back to DOS (AH=49h, ES = its segment); nothing for 0.
inline void free_paragraphs(std::uint16_t segment) {
  if (segment == 0) return;
  std::uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "r"(segment)
               : "memory", "cc");
}

// A far block of `paragraphs` 16-byte paragraphs from DOS (AH=48h), at the top of the largest
// free block; 0 when DOS has no block that large left. DOS hands out the lowest block that
// fits, so what lies below is taken first and given back after: the memory right after the
// program's own block stays free for its near free store to grow into (runtime.cc). Each block
// has a paragraph of DOS's before it.
inline std::uint16_t allocate_paragraphs(std::uint16_t paragraphs) {
  Registers r;
  r.ax = 0x4800;
  r.bx = 0xffff;
  call(r);  // fails, with the largest free block in BX
  const std::uint16_t largest = r.bx;
  if (largest < paragraphs) return 0;
  std::uint16_t below = 0;
  if (largest - paragraphs >= 2) {
    r.ax = 0x4800;
    r.bx = static_cast<std::uint16_t>(largest - paragraphs - 1);
    if (!call(r)) below = r.ax;
  }
  r.ax = 0x4800;
  r.bx = paragraphs;
  const std::uint16_t segment = call(r) ? 0 : r.ax;
  free_paragraphs(below);
  return segment;
}

// The segment of this program's PSP, and its data segment (DS = ES = SS).
std::uint16_t psp_segment();
std::uint16_t data_segment();

// Ends the program with `status` (INT 21h AH=4Ch): DOS closes its files and frees its memory.
[[noreturn]] void exit(int status);

// Writes `count` bytes to a DOS handle, ignoring failures (the console's texts).
void write_handle(std::uint16_t handle, const char* bytes, std::size_t count);

}  // namespace dos
