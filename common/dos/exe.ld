/* A small-model MS-DOS .EXE: a 32-byte MZ header without relocations, the code segment from
   offset 0, then, at the next paragraph, the data segment from offset 0 again (read-only data,
   data, .bss, the stack and the near free store, up to 64 KiB in all). objcopy -O binary lays
   the sections out by their load addresses, header first. DOS loads the image after the PSP and
   starts it at CS:IP = 0:_start relative to the image, SS = the data segment, SP at the top of
   the stack; DS and ES hold the PSP until the entry sets them.

   The near free store comes last, so that it can grow: the program starts with
   NEAR_FREE_STORE_BYTES of it (given by the build, --defsym), and asks DOS for more of the
   memory after its own block when that is not enough, up to the data segment's 64 KiB
   (common/dos/runtime.cc). The far blocks of stored lines are taken from the top of memory
   (common/dos/dos.h), so that the memory after the program's block stays free for that. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 0x2000;
PROVIDE(NEAR_FREE_STORE_BYTES = 0x4000);

SECTIONS
{
  .mz_header 0 : AT(0)
  {
    SHORT(0x5a4d)                             /* "MZ" */
    SHORT(__image_bytes % 512)                /* bytes in the last 512-byte page */
    SHORT((__image_bytes + 511) / 512)        /* pages, the last one counted in full */
    SHORT(0)                                  /* relocations */
    SHORT(2)                                  /* header paragraphs */
    SHORT(__extra_paragraphs)                 /* least memory beyond the image */
    SHORT(__extra_paragraphs)                 /* most: the rest stays free for far blocks */
    SHORT(__data_paragraph)                   /* SS, relative to the image */
    SHORT(__stack_top)                        /* SP */
    SHORT(0)                                  /* checksum */
    SHORT(_start)                             /* IP */
    SHORT(0)                                  /* CS, relative to the image */
    SHORT(0x1c)                               /* relocation table: none */
    SHORT(0)                                  /* overlay */
    LONG(0)
  }

  .text 0 : AT(0x20)
  {
    *(.text.entry)
    *(.text.unlikely .text.unlikely.*)
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  __code_bytes = SIZEOF(.text);
  __data_paragraph = (__code_bytes + 15) / 16;

  /* Offset 0 of the data segment holds no object: the compiled code takes a pointer of value 0
     for a null pointer (a string copy skips its bytes, a check for "none" is true), so the first
     paragraph is left empty and the read-only data begin after it. */
  .rodata 0 : AT(0x20 + __data_paragraph * 16)
  {
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
  }
  /* Loaded right after the read-only data, at the same distance as in the data segment (also
     when there is no read-only data). */
  .data ALIGN(4) : AT(0x20 + __data_paragraph * 16 + ALIGN(SIZEOF(.rodata), 4))
  {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
  }
  __data_bytes = .;
  __image_bytes = 0x20 + __data_paragraph * 16 + __data_bytes;

  .bss ALIGN(4) (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  __stack_top = ALIGN(. + STACK_BYTES, 16);
  __heap_start = __stack_top;
  __data_segment_bytes = ALIGN(__heap_start + NEAR_FREE_STORE_BYTES, 16);
  __data_segment_paragraphs = __data_segment_bytes / 16;
  __heap_end = __data_segment_bytes;
  __extra_paragraphs = (__data_segment_bytes - __data_bytes + 15) / 16;

  ASSERT(__code_bytes <= 0x10000, "the code does not fit its 64 KiB segment")
  ASSERT(__data_segment_bytes <= 0xfff0, "the data segment is larger than 64 KiB")
  ASSERT(NEAR_FREE_STORE_BYTES >= 0x1000, "too little room for the near free store")

  /DISCARD/ :
  {
    *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) *(.gnu*)
  }
}
