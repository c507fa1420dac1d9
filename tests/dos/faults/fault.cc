// FAULT.EXE, for the DOSBox tests only: runs a program with INT 21h hooked, and makes one of its
// DOS calls fail as a faulty disk, a full disk or a key press would, so that the paths the
// programs take then are run in DOS itself. DOSBox raises no critical error, checks for no Ctrl-C
// on redirected writes and never fills a mounted directory; this does each on demand.
//
//   FAULT FUNCTION N KIND PROGRAM [ARGUMENTS]
//
// FUNCTION is the function's number (AH), two hex digits, followed by "f" to count only the
// calls on a file that the program opened itself (a handle of 5 or more in BX, for the functions
// that take one). At the Nth such call (N from 1; 0 for none) the call meets KIND instead of DOS:
//   fail:CODE      it fails: carry set, AX = CODE (hex); AH=36h, which has no carry, answers
//                  AX = FFFFh; AH=48h and 4Ah also BX = 0, no memory left
//   full           a write (AH=40h) of bytes writes none, as on a full disk: AX = 0, carry clear
//   short          a write of bytes writes only the first half of them, through DOS
//   critical:CODE  INT 24h is raised as DOS raises it: AH says a disk error in the data, on
//                  writing for AH=40h, with Fail, Retry and Ignore allowed; AL = 2 (drive C:);
//                  DI = CODE; BP:SI a device header; the caller's registers on the stack under
//                  the handler's return address. Its answer is carried out: Fail fails the call
//                  with AX = 53h ("fail on INT 24h"), Retry and Ignore let the call go to DOS,
//                  Abort ends the program
//   break          INT 23h is called as DOS calls it on Ctrl-C or Ctrl-Break, with the caller's
//                  registers; when the handler returns (IRET), the call goes to DOS. Until the
//                  program has set a handler of its own, the one it was started with (the
//                  command interpreter's, which may ask whether to end the batch file) would
//                  answer: then no break is made, and the call goes to DOS
// A KIND ending in "+" meets every such call from the Nth on. A write of no bytes (which cuts a
// file) is never made full or short. PROGRAM is the full path of the .EXE, started with
// ARGUMENTS as its command tail. When it has ended, FAULT.TXT in the current directory says what
// happened, a line each:
//   calls FF ALL FILES   for each function called: how many calls, how many of them on files
//   faults K             how many calls met KIND
//   answer A             the last answer of INT 24h in hex, "none" when it was not raised
//   early-breaks B       how many breaks were not made, the program's own handler not yet set
//   status S T           the program's exit status and how it ended (AH=4Dh: 0 normally,
//                        1 by Ctrl-C, 2 by a critical error)
// and FAULT ends with the program's exit status; with 255 for a usage error, or when the program
// could not be started.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/dos/dos.h"

namespace {

// What the hook does with a call.
enum Action : std::uint8_t {
  pass = 0,            // the call goes to DOS
  answer = 1,          // the call returns fault_ax and the carry fault_carry
  halve = 2,           // CX is halved for DOS, then put back
  raise_critical = 3,  // INT 24h
  raise_break = 4,     // INT 23h
};

enum class Kind { fail, full, half, critical, ctrl_c };

// The fault asked for on the command line, and what the program did.
struct Plan {
  std::uint8_t function = 0;
  bool files_only = false;
  unsigned long n = 0;
  Kind kind = Kind::fail;
  std::uint16_t code = 0;
  bool from_n_on = false;
  std::uint32_t old23 = 0;  // INT 23h's vector when the program was started
  bool running = false;     // the program's calls are counted, not FAULT's own
};

struct Record {
  unsigned long all[256] = {};
  unsigned long files[256] = {};
  unsigned long faults = 0;
  unsigned long early_breaks = 0;
};

Plan plan;
Record record;

void write_bytes(std::uint16_t handle, std::string_view bytes);
bool takes_handle(std::uint8_t function);
void decide();
bool parse_hex(std::string_view text, std::uint16_t& value);
bool parse_plan(char** argv);
std::uint32_t vector_of(std::uint8_t number);
void set_vector(std::uint8_t number, std::uint32_t vector);
bool exec(const char* program, const std::string& tail);
void write_report(std::uint16_t status);

}  // namespace

extern "C" {
// The caller's AX, BX and CX, and what fault_decide answers, in FAULT's data segment.
[[gnu::used]] std::uint16_t fault_ax_in = 0;
[[gnu::used]] std::uint16_t fault_bx_in = 0;
[[gnu::used]] std::uint16_t fault_cx_in = 0;
[[gnu::used]] std::uint8_t fault_action = pass;
[[gnu::used]] std::uint16_t fault_ax = 0;
[[gnu::used]] std::uint8_t fault_carry = 0;
[[gnu::used]] std::uint8_t fault_no_memory = 0;
[[gnu::used]] std::uint8_t fault_critical_flags = 0;
[[gnu::used]] std::uint16_t fault_critical_code = 0;
// The caller's stack while fault_decide runs on FAULT's own.
[[gnu::used]] std::uint16_t fault_saved_ss = 0;
[[gnu::used]] std::uint32_t fault_saved_esp = 0;
[[gnu::used]] alignas(4) char fault_stack[1024];

[[gnu::used]] void fault_decide() { decide(); }
void fault_hook();
void fault_set_chain(std::uint32_t vector);
unsigned fault_last_answer();
}

// The hook keeps in the code segment, where it finds them whatever DS the caller has, the vector
// that it hands calls on to, FAULT's data segment and INT 24h's last answer (0xff: none). Code
// compiled from C++ reaches its data through DS, so these are set and read by the code here.
//
// The hook. It saves the caller's registers on the caller's stack (DS, then PUSHAL: EDI at 0,
// EBX at 16, EAX at 28), asks fault_decide on FAULT's own stack what to do with the call, and
// does it with the caller's registers as they were. INT 21h left the caller's IP, CS and flags
// under them.
asm(R"(
    .text
    .globl fault_hook
fault_old21:
    .word 0, 0
fault_data_segment:
    .word 0
fault_answer:
    .byte 0xff
fault_flags_copy:
    .byte 0
fault_code_copy:
    .word 0
fault_break_sp:
    .word 0
fault_device_header:
    .word 0xffff, 0xffff, 0x0000, 0, 0
    .byte 1
    .ascii "FAULT  "

    .globl fault_set_chain, fault_last_answer
# fault_set_chain(vector of INT 21h): notes it and DS, for the hook.
fault_set_chain:
    movl 4(%esp), %eax
    movw %ax, %cs:fault_old21
    shrl $16, %eax
    movw %ax, %cs:fault_old21 + 2
    movw %ds, %cs:fault_data_segment
    retl
# fault_last_answer(): INT 24h's last answer.
fault_last_answer:
    movzbl %cs:fault_answer, %eax
    retl

fault_hook:
    pushw %ds
    pushal
    movw %cs:fault_data_segment, %ds
    movw %ax, fault_ax_in
    movw %bx, fault_bx_in
    movw %cx, fault_cx_in
    movw %ss, fault_saved_ss
    movl %esp, fault_saved_esp
    movw %ds, %ax
    movw %ax, %ss
    movl $fault_stack + 1024, %esp
    pushw %es
    movw %ax, %es
    cld
    calll fault_decide
    popw %es
    movw fault_saved_ss, %ss
    movl fault_saved_esp, %esp
    movb fault_action, %al
    cmpb $1, %al
    je 1f
    cmpb $2, %al
    je 2f
    cmpb $3, %al
    je 3f
    cmpb $4, %al
    je 4f
    popal
    popw %ds
    ljmpw *%cs:fault_old21

    # The call returns AX = fault_ax (BX = 0 for no memory), with the carry of fault_carry.
1:  movw fault_ax, %ax
    movw %ax, %ss:28(%esp)
    cmpb $0, fault_no_memory
    je 5f
    movw $0, %ss:16(%esp)
5:  movb fault_carry, %al
    testb %al, %al
    popal
    popw %ds
    jz 6f
    orw $1, %ss:4(%esp)
    iretw
6:  andw $0xfffe, %ss:4(%esp)
    iretw

    # Half of CX's bytes through DOS; CX as it was after, and DOS's flags kept.
2:  popal
    popw %ds
    pushw %cx
    shrw $1, %cx
    pushfw
    lcallw *%cs:fault_old21
    popw %cx
    lretw $2

    # A critical error.
3:  movb fault_critical_flags, %al
    movb %al, %cs:fault_flags_copy
    movw fault_critical_code, %ax
    movw %ax, %cs:fault_code_copy
    popal
    popw %ds
    pushw %es
    pushw %ds
    pushw %bp
    pushw %di
    pushw %si
    pushw %dx
    pushw %cx
    pushw %bx
    pushw %ax
    movb %cs:fault_flags_copy, %ah
    movb $2, %al
    movw %cs:fault_code_copy, %di
    movw %cs, %bp
    movw $fault_device_header, %si
    int $0x24
    movb %al, %cs:fault_answer
    popw %ax
    popw %bx
    popw %cx
    popw %dx
    popw %si
    popw %di
    popw %bp
    popw %ds
    popw %es
    cmpb $3, %cs:fault_answer
    je 7f
    cmpb $2, %cs:fault_answer
    jne 8f
    movw $0x4c00, %ax
8:  ljmpw *%cs:fault_old21
7:  movw $0x53, %ax
    orw $1, %ss:4(%esp)
    iretw

    # Ctrl-C: INT 23h with the caller's registers; when the handler returns, the call goes on.
4:  popal
    popw %ds
    movw %sp, %cs:fault_break_sp
    int $0x23
    movw %cs:fault_break_sp, %sp
    ljmpw *%cs:fault_old21
)");

int main(int argc, char** argv) {
  if (argc < 5 || !parse_plan(argv)) {
    write_bytes(1, "usage: FAULT FUNCTION N KIND PROGRAM [ARGUMENTS]\r\n");
    return 255;
  }
  std::string tail;
  for (int i = 5; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  if (tail.size() > 126) return 255;
  const std::uint32_t old21 = vector_of(0x21);
  fault_set_chain(old21);
  plan.old23 = vector_of(0x23);
  std::uint32_t hook = reinterpret_cast<std::uintptr_t>(&fault_hook);
  std::uint16_t cs;
  asm("movw %%cs, %0" : "=r"(cs));
  set_vector(0x21, (std::uint32_t{cs} << 16) | (hook & 0xffff));
  plan.running = true;
  const bool started = exec(argv[4], tail);
  plan.running = false;
  set_vector(0x21, old21);
  if (!started) return 255;
  dos::Registers r;
  r.ax = 0x4d00;
  dos::call(r);
  write_report(r.ax);
  return r.ax & 0xff;
}

namespace {

void write_bytes(std::uint16_t handle, std::string_view bytes) {
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(bytes.size());
  r.dx = dos::offset_of(bytes.data());
  dos::call(r);
}

// The functions that take a handle in BX.
bool takes_handle(std::uint8_t function) {
  switch (function) {
    case 0x3e:
    case 0x3f:
    case 0x40:
    case 0x42:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x57:
    case 0x5c:
    case 0x68:
      return true;
    default:
      return false;
  }
}

// Counts the call, and when it is the one asked for, says what the hook is to do with it.
void decide() {
  fault_action = pass;
  const auto function = static_cast<std::uint8_t>(fault_ax_in >> 8);
  if (!plan.running || function == 0x4b) return;  // FAULT's own calls
  const bool on_file = takes_handle(function) && fault_bx_in >= 5 && fault_bx_in != 0xffff;
  ++record.all[function];
  if (on_file) ++record.files[function];
  if (function != plan.function || (plan.files_only && !on_file) || plan.n == 0) return;
  const unsigned long n = plan.files_only ? record.files[function] : record.all[function];
  if (n < plan.n || (n > plan.n && !plan.from_n_on)) return;
  const bool write = function == 0x40;
  switch (plan.kind) {
    case Kind::fail:
      fault_action = answer;
      fault_carry = 1;
      fault_ax = plan.code;
      fault_no_memory = function == 0x48 || function == 0x4a;
      if (function == 0x36) {
        fault_carry = 0;
        fault_ax = 0xffff;
      }
      break;
    case Kind::full:
      if (!write || fault_cx_in == 0) return;
      fault_action = answer;
      fault_carry = 0;
      fault_ax = 0;
      fault_no_memory = 0;
      break;
    case Kind::half:
      if (!write || fault_cx_in == 0) return;
      fault_action = halve;
      break;
    case Kind::critical:
      fault_action = raise_critical;
      // A disk error (bit 7 clear) in the data area (bits 2-1: 3), on writing (bit 0), with
      // Ignore (bit 5), Retry (bit 4) and Fail (bit 3) allowed.
      fault_critical_flags = static_cast<std::uint8_t>(0x38 | 0x06 | (write ? 1 : 0));
      fault_critical_code = plan.code;
      break;
    case Kind::ctrl_c: {
      // The vector at 0000:008Ch, which INT 23h takes.
      std::uint32_t now = 0;
      for (std::uint16_t i = 0; i < 4; ++i) {
        now |= std::uint32_t{dos::peek(0, static_cast<std::uint16_t>(0x8c + i))} << (8 * i);
      }
      if (now == plan.old23) {
        ++record.early_breaks;
        return;
      }
      fault_action = raise_break;
      break;
    }
  }
  ++record.faults;
}

bool parse_hex(std::string_view text, std::uint16_t& value) {
  if (text.empty() || text.size() > 4) return false;
  value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = static_cast<std::uint16_t>(value * 16 + digit);
  }
  return true;
}

bool parse_plan(char** argv) {
  std::string_view function = argv[1];
  if (function.size() == 3 && (function.back() == 'f' || function.back() == 'F')) {
    plan.files_only = true;
    function.remove_suffix(1);
  }
  if (function.size() != 2) return false;
  std::uint16_t number;
  if (!parse_hex(function, number) || number > 0xff) return false;
  plan.function = static_cast<std::uint8_t>(number);
  for (const char* p = argv[2]; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    plan.n = plan.n * 10 + static_cast<unsigned long>(*p - '0');
  }
  std::string_view kind = argv[3];
  if (!kind.empty() && kind.back() == '+') {
    plan.from_n_on = true;
    kind.remove_suffix(1);
  }
  if (kind.starts_with("fail:")) {
    plan.kind = Kind::fail;
    return parse_hex(kind.substr(5), plan.code);
  }
  if (kind.starts_with("critical:")) {
    plan.kind = Kind::critical;
    return parse_hex(kind.substr(9), plan.code);
  }
  if (kind == "full") {
    plan.kind = Kind::full;
  } else if (kind == "short") {
    plan.kind = Kind::half;
  } else if (kind == "break") {
    plan.kind = Kind::ctrl_c;
  } else {
    return false;
  }
  return true;
}

// An interrupt's vector as segment:offset (AH=35h, ES:BX).
std::uint32_t vector_of(std::uint8_t number) {
  std::uint16_t segment;
  std::uint16_t offset;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(static_cast<std::uint16_t>(0x3500 | number))
               : "memory", "cc");
  return (std::uint32_t{segment} << 16) | offset;
}

// AH=25h, DS:DX.
void set_vector(std::uint8_t number, std::uint32_t vector) {
  asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<std::uint16_t>(0x2500 | number)),
                 "r"(static_cast<std::uint16_t>(vector >> 16)),
                 "d"(static_cast<std::uint16_t>(vector))
               : "memory", "cc");
}

// Starts the program and waits for its end (AH=4B00h: DS:DX its path, ES:BX the parameter
// block: environment segment 0 for a copy of FAULT's, the command tail, two empty FCBs). An
// older DOS keeps no register over the call but CS and IP, so SS, ESP, DS, ES and EBP are kept
// in the code segment.
bool exec(const char* program, const std::string& tail) {
  static char command_tail[128];
  static char fcb[16];
  static std::uint16_t block[7];
  command_tail[0] = static_cast<char>(tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) command_tail[1 + i] = tail[i];
  command_tail[1 + tail.size()] = '\r';
  const std::uint16_t ds = dos::data_segment();
  block[0] = 0;
  block[1] = dos::offset_of(command_tail);
  block[2] = ds;
  block[3] = dos::offset_of(fcb);
  block[4] = ds;
  block[5] = dos::offset_of(fcb);
  block[6] = ds;
  bool failed;
  std::uint16_t dx = dos::offset_of(program);
  std::uint16_t bx = dos::offset_of(block);
  asm volatile(R"(
    jmp 1f
fault_exec_ss: .word 0
fault_exec_esp: .long 0
fault_exec_ebp: .long 0
fault_exec_ds: .word 0
fault_exec_es: .word 0
1:  movw %%ss, %%cs:fault_exec_ss
    movl %%esp, %%cs:fault_exec_esp
    movl %%ebp, %%cs:fault_exec_ebp
    movw %%ds, %%cs:fault_exec_ds
    movw %%es, %%cs:fault_exec_es
    movw $0x4b00, %%ax
    int $0x21
    movw %%cs:fault_exec_ss, %%ss
    movl %%cs:fault_exec_esp, %%esp
    movl %%cs:fault_exec_ebp, %%ebp
    movw %%cs:fault_exec_ds, %%ds
    movw %%cs:fault_exec_es, %%es
  )"
               : "=@ccc"(failed), "+d"(dx), "+b"(bx)
               :
               : "eax", "ecx", "esi", "edi", "memory");
  return !failed;
}

std::string hex(unsigned long value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 15];
  }
  return text;
}

void write_report(std::uint16_t status) {
  std::string text;
  for (unsigned f = 0; f < 256; ++f) {
    if (record.all[f] == 0) continue;
    text += "calls " + hex(f, 2) + " " + std::to_string(record.all[f]) + " " +
            std::to_string(record.files[f]) + "\r\n";
  }
  text += "faults " + std::to_string(record.faults) + "\r\n";
  const unsigned last_answer = fault_last_answer();
  text += "answer " + (last_answer == 0xff ? std::string("none") : hex(last_answer, 2)) + "\r\n";
  text += "early-breaks " + std::to_string(record.early_breaks) + "\r\n";
  text += "status " + std::to_string(status & 0xff) + " " + std::to_string(status >> 8) + "\r\n";
  dos::Registers r;
  r.ax = 0x3c00;
  r.cx = 0;
  const char name[] = "FAULT.TXT";
  r.dx = dos::offset_of(name);
  if (dos::call(r)) return;
  const std::uint16_t handle = r.ax;
  write_bytes(handle, text);
  r = {};
  r.ax = 0x3e00;
  r.bx = handle;
  dos::call(r);
}

}  // namespace
