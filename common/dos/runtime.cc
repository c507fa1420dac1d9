// The few library functions the programs' code calls, for a DOS build that has no C or C++
// library: the byte-string functions, the near free store (operator new and delete over the
// room between .bss and the stack), the C++ library's error paths and the 64-bit divisions of
// a 32-bit processor.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/dos/dos.h"

// The compiler calls these of its own accord (a copy, a 64-bit division) after link-time
// optimization has chosen what to keep, so each is kept whether or not it is named (gnu::used).
extern "C" {

// Byte copies use the processor's string instructions (16-bit offsets in SI, DI and CX).
[[gnu::used]] void* memcpy(void* to, const void* from, std::size_t count) {
  void* d = to;
  asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
  return to;
}

[[gnu::used]] void* memmove(void* to, const void* from, std::size_t count) {
  if (to <= from || static_cast<const char*>(from) + count <= static_cast<char*>(to)) {
    return memcpy(to, from, count);
  }
  char* d = static_cast<char*>(to) + count - 1;
  const char* s = static_cast<const char*>(from) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return to;
}

[[gnu::used]] void* memset(void* to, int value, std::size_t count) {
  void* d = to;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return to;
}

[[gnu::used]] int memcmp(const void* a, const void* b, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
  }
  return 0;
}

[[gnu::used]] void* memchr(const void* s, int c, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(s);
  for (std::size_t i = 0; i < count; ++i) {
    if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

[[gnu::used]] std::size_t strlen(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Global objects' destructors are not run: the program ends through DOS, which closes its
// files, and none of them has more to do.
void* __dso_handle = nullptr;
[[gnu::used]] int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
[[gnu::used]] void __cxa_pure_virtual() { dos::exit(255); }
[[gnu::used]] void abort() { dos::exit(255); }

// Unsigned 64-bit division, a bit at a time; the programs divide 64-bit figures only to print
// them or to compare sizes, never in a loop over the capture log.
[[gnu::used]] std::uint64_t __udivmoddi4(std::uint64_t n, std::uint64_t d, std::uint64_t* rem) {
  std::uint64_t q = 0;
  std::uint64_t r = 0;
  for (int i = 63; i >= 0; --i) {
    r = (r << 1) | ((n >> i) & 1);
    if (r >= d) {
      r -= d;
      q |= std::uint64_t{1} << i;
    }
  }
  if (rem != nullptr) *rem = r;
  return q;
}
[[gnu::used]] std::uint64_t __udivdi3(std::uint64_t n, std::uint64_t d) {
  return __udivmoddi4(n, d, nullptr);
}
[[gnu::used]] std::uint64_t __umoddi3(std::uint64_t n, std::uint64_t d) {
  std::uint64_t r;
  __udivmoddi4(n, d, &r);
  return r;
}
[[gnu::used]] std::int64_t __divdi3(std::int64_t n, std::int64_t d) {
  const bool negative = (n < 0) != (d < 0);
  const std::uint64_t q =
      __udivdi3(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n),
                d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d));
  return negative ? static_cast<std::int64_t>(0 - q) : static_cast<std::int64_t>(q);
}
[[gnu::used]] std::int64_t __moddi3(std::int64_t n, std::int64_t d) {
  const std::uint64_t r =
      __umoddi3(n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n),
                d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d));
  return n < 0 ? static_cast<std::int64_t>(0 - r) : static_cast<std::int64_t>(r);
}

// The bit counts of a 64-bit word that the reader's bit maps ask for: a 386 counts 32 bits at a
// time (BSF, BSR).
[[gnu::used]] int __ctzdi2(std::uint64_t x) {
  const auto low = static_cast<std::uint32_t>(x);
  return low != 0 ? __builtin_ctz(low) : 32 + __builtin_ctz(static_cast<std::uint32_t>(x >> 32));
}
[[gnu::used]] int __clzdi2(std::uint64_t x) {
  const auto high = static_cast<std::uint32_t>(x >> 32);
  return high != 0 ? __builtin_clz(high) : 32 + __builtin_clz(static_cast<std::uint32_t>(x));
}
[[gnu::used]] int __popcountdi2(std::uint64_t x) {
  int n = 0;
  for (; x != 0; x &= x - 1) ++n;
  return n;
}

// From the linker script: the near free store the program starts with, after the stack, at the
// end of the data segment and of the program's memory block.
extern char __heap_start[];
extern char __heap_end[];

}  // extern "C"

namespace {

// The near free store: blocks one after another from __heap_start, each led by its size (its
// header included) and whether it is free. An allocation takes the first free block that is
// large enough, joining free neighbours on the way, and splits off what it does not need. When
// none is, the store grows at its end (grow_near_store).
struct Header {
  std::size_t size;
  std::size_t free;
};
constexpr std::size_t align = sizeof(Header);
// The data segment ends below 64 KiB, at a paragraph, and grows by a few KiB at a time.
constexpr std::uintptr_t data_segment_limit = 0xfff0;
constexpr std::uintptr_t growth_step = 0x800;

Header* first_block = nullptr;
Header* heap_end = nullptr;
std::new_handler new_handler = nullptr;

Header* next(Header* h) { return reinterpret_cast<Header*>(reinterpret_cast<char*>(h) + h->size); }

// Makes the program's memory block larger (AH=4Ah, ES = the PSP), so that the data segment ends
// at least `bytes` further on, in steps of growth_step, and adds what it gained to the store as
// a free block at its end. False when DOS has not that much memory right after the block (a far
// block or another program's lies there) or the data segment would pass 64 KiB.
bool grow_near_store(std::size_t bytes) {
  const auto end = reinterpret_cast<std::uintptr_t>(heap_end);
  if (bytes > data_segment_limit - end) return false;
  std::uintptr_t new_end = (end + bytes + growth_step - 1) & ~(growth_step - 1);
  if (new_end > data_segment_limit) new_end = data_segment_limit;
  const auto paragraphs =
      static_cast<std::uint16_t>(dos::data_segment() + new_end / 16 - dos::psp_segment());
  std::uint16_t ax = 0x4a00;
  bool failed;
  asm volatile("pushw %%es\n\tmovw %w2, %%es\n\tint $0x21\n\tpopw %%es"
               : "=@ccc"(failed), "+a"(ax)
               : "r"(dos::psp_segment()), "b"(paragraphs)
               : "memory");
  if (failed) return false;
  heap_end->size = new_end - end;
  heap_end->free = 1;
  heap_end = reinterpret_cast<Header*>(new_end);
  return true;
}

void* near_alloc(std::size_t bytes) {
  if (first_block == nullptr) {
    const auto start = (reinterpret_cast<std::uintptr_t>(__heap_start) + align - 1) & ~(align - 1);
    first_block = reinterpret_cast<Header*>(start);
    heap_end =
        reinterpret_cast<Header*>(reinterpret_cast<std::uintptr_t>(__heap_end) & ~(align - 1));
    first_block->size = static_cast<std::size_t>(reinterpret_cast<char*>(heap_end) -
                                                 reinterpret_cast<char*>(first_block));
    first_block->free = 1;
  }
  if (bytes == 0) bytes = 1;
  if (bytes > 0xffff) return nullptr;
  const std::size_t need = (bytes + sizeof(Header) + align - 1) & ~(align - 1);
  for (;;) {
    Header* last_free = nullptr;
    for (Header* h = first_block; h != heap_end; h = next(h)) {
      last_free = nullptr;
      if (h->free == 0) continue;
      while (next(h) != heap_end && next(h)->free != 0) h->size += next(h)->size;
      last_free = h;
      if (h->size < need) continue;
      if (h->size - need >= 2 * sizeof(Header)) {
        Header* rest = reinterpret_cast<Header*>(reinterpret_cast<char*>(h) + need);
        rest->size = h->size - need;
        rest->free = 1;
        h->size = need;
      }
      h->free = 0;
      return h + 1;
    }
    // A free block at the end needs only the rest; the new room joins it on the next pass.
    const std::size_t have = last_free != nullptr ? last_free->size : 0;
    if (!grow_near_store(need - have)) return nullptr;
  }
}

void near_free(void* p) {
  if (p != nullptr) (static_cast<Header*>(p) - 1)->free = 1;
}

// As the standard library does: the new-handler, where one is set, is called until the memory
// can be had; without one the program cannot go on.
void* allocate(std::size_t bytes) {
  for (;;) {
    if (void* p = near_alloc(bytes)) return p;
    if (new_handler == nullptr) dos::exit(255);
    new_handler();
  }
}

}  // namespace

namespace std {

const nothrow_t nothrow{};

new_handler set_new_handler(new_handler handler) noexcept {
  const new_handler before = ::new_handler;
  ::new_handler = handler;
  return before;
}
new_handler get_new_handler() noexcept { return ::new_handler; }

// The C++ library's headers call these where a hosted build would throw. A size that no
// container can hold is memory that cannot be had; the others mean the program is wrong.
void __throw_bad_alloc() {
  if (::new_handler != nullptr) ::new_handler();
  dos::exit(255);
}
void __throw_bad_array_new_length() { __throw_bad_alloc(); }
void __throw_length_error(const char*) { __throw_bad_alloc(); }
void __throw_logic_error(const char*) { dos::exit(255); }
void __throw_out_of_range(const char*) { dos::exit(255); }
void __throw_out_of_range_fmt(const char*, ...) { dos::exit(255); }
void __throw_invalid_argument(const char*) { dos::exit(255); }
void __throw_bad_function_call() { dos::exit(255); }

}  // namespace std

void* operator new(std::size_t bytes) { return allocate(bytes); }
void* operator new[](std::size_t bytes) { return allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return near_alloc(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  return near_alloc(bytes);
}
extern "C" void* malloc(std::size_t bytes) { return near_alloc(bytes); }
// Every text goes straight to DOS: there is nothing to flush. exit ends through DOS, which
// closes the files.
extern "C" int fflush(FILE*) { return 0; }
extern "C" void exit(int status) { dos::exit(status); }
extern "C" void free(void* p) { near_free(p); }

void operator delete(void* p) noexcept { near_free(p); }
void operator delete[](void* p) noexcept { near_free(p); }
void operator delete(void* p, std::size_t) noexcept { near_free(p); }
void operator delete[](void* p, std::size_t) noexcept { near_free(p); }

// The value of the environment variable `name`, from the environment block whose segment the
// PSP holds at offset 2Ch: entries "NAME=value", each ended by a zero byte, the block by an
// empty one. The value is copied to a buffer of its own (the block is far), which the next call
// reuses; null when the variable is not set or its value is too long for the buffer.
extern "C" char* getenv(const char* name) {
  static char value[128];
  const std::uint16_t psp = dos::psp_segment();
  const auto environment =
      static_cast<std::uint16_t>(dos::peek(psp, 0x2c) | (dos::peek(psp, 0x2d) << 8));
  std::size_t name_length = 0;
  while (name[name_length] != '\0') ++name_length;
  constexpr std::uint16_t block_bytes = 0x8000;
  for (std::uint16_t at = 0; at < block_bytes && dos::peek(environment, at) != 0;) {
    std::size_t i = 0;
    while (i < name_length && dos::peek(environment, static_cast<std::uint16_t>(at + i)) ==
                                  static_cast<std::uint8_t>(name[i])) {
      ++i;
    }
    auto from = static_cast<std::uint16_t>(at + i);
    const bool found = i == name_length && dos::peek(environment, from) == '=';
    if (found) ++from;
    std::size_t n = 0;
    for (std::uint8_t c; (c = dos::peek(environment, from)) != 0; ++from) {
      if (found && n + 1 < sizeof value) value[n++] = static_cast<char>(c);
      if (found && n + 1 >= sizeof value) return nullptr;
    }
    if (found) {
      value[n] = '\0';
      return value;
    }
    at = static_cast<std::uint16_t>(from + 1);
  }
  return nullptr;
}
