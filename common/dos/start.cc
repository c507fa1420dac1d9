// Start-up and end of a DOS program: DOS starts the .EXE with CS:IP, SS:SP from its header and
// DS = ES = the PSP. The entry makes DS and ES the data segment (SS), clears the high half of
// ESP (the compiled code addresses its stack through ESP), notes the PSP and hands over to
// start(), which clears .bss, runs the constructors of global objects, splits the command tail
// into argv and calls main. main's result ends the program through INT 21h AH=4Ch.
#include <cstddef>
#include <cstdint>

#include "common/dos/command_tail.h"
#include "common/dos/dos.h"

// What the entry's assembly names is kept (gnu::used): link-time optimization sees no other use.
extern "C" {
// From the linker script.
extern char __bss_start[];
extern char __bss_end[];
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
// The data segment's size in paragraphs, as the address of this symbol.
extern char __data_segment_paragraphs[];

[[noreturn, gnu::used]] void dos_start(std::uint32_t psp);
// Set by the entry before .bss is cleared, so kept in .data.
std::uint16_t dos_psp_segment [[gnu::used]] __attribute__((section(".data"))) = 0;
std::uint16_t dos_data_segment [[gnu::used]] __attribute__((section(".data"))) = 0;
}

int main(int argc, char** argv);

// The entry comes first in the code segment. The calls are 32-bit (calll), as the compiled
// functions return with a 32-bit retl.
asm(R"(
    .section .text.entry,"ax",@progbits
    .globl _start
_start:
    movw %ds, %dx
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp
    cld
    movw %dx, dos_psp_segment
    movw %ax, dos_data_segment
    movzwl %dx, %edx
    pushl %edx
    calll dos_start
    .previous
)");

namespace dos {

std::uint16_t psp_segment() { return dos_psp_segment; }
std::uint16_t data_segment() { return dos_data_segment; }

void exit(int status) {
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4c00 | (status & 0xff))));
  __builtin_unreachable();
}

}  // namespace dos

namespace {

// The command tail: its length at PSP:80h, then the bytes typed after the program's name
// (redirections already taken out by the command interpreter).
constexpr std::uint16_t tail_offset = 0x80;
constexpr std::size_t tail_room = 127;
constexpr std::size_t max_args = tail_room / 2 + 1;

char tail[tail_room + 1];
char program_name[] = "";
char* args[max_args + 2];

int read_args(std::uint16_t psp) {
  std::size_t length = dos::peek(psp, tail_offset);
  if (length > tail_room) length = tail_room;
  for (std::size_t i = 0; i < length; ++i) {
    tail[i] = static_cast<char>(dos::peek(psp, static_cast<std::uint16_t>(tail_offset + 1 + i)));
  }
  args[0] = program_name;
  const std::size_t count = dos::split_command_tail(tail, length, args + 1, max_args);
  args[count + 1] = nullptr;
  return static_cast<int>(count + 1);
}

// DOS gave the program the memory its header asks for, or more; it keeps the PSP, the code and
// the data segment (AH=4Ah, ES = the PSP) and leaves the rest for far blocks.
void keep_own_memory(std::uint16_t psp) {
  const auto data_paragraphs =
      static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__data_segment_paragraphs));
  const auto paragraphs = static_cast<std::uint16_t>(dos_data_segment + data_paragraphs - psp);
  std::uint16_t ax = 0x4a00;
  asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "r"(psp), "b"(paragraphs)
               : "memory", "cc");
}

}  // namespace

void dos_start(std::uint32_t psp) {
  for (char* p = __bss_start; p != __bss_end; ++p) *static_cast<volatile char*>(p) = 0;
  keep_own_memory(static_cast<std::uint16_t>(psp));
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  const int argc = read_args(static_cast<std::uint16_t>(psp));
  dos::exit(main(argc, args));
}
