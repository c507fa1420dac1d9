// MS-DOS: files through the INT 21h handle calls, free space through AH=36h, the clock through
// AH=2Ah and AH=2Ch, Ctrl-C and Ctrl-Break through INT 23h, critical errors through INT 24h, and
// the console on standard output. Nothing but DOS is called: no BIOS, no memory of the machine's
// own. One task runs at a time, so an output file needs no lock.
#include "common/platform.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "common/dos/clock.h"
#include "common/dos/command_tail.h"
#include "common/dos/dos.h"
#include "common/guarded_append.h"

extern "C" {
// Set while a write of whole items is under way, and by INT 23h when a Ctrl-C or Ctrl-Break
// came meanwhile; the handlers below read and set them (so they are kept, gnu::used, though
// link-time optimization sees no use of them in the assembly).
[[gnu::used]] volatile std::uint8_t dos_in_write = 0;
[[gnu::used]] volatile std::uint8_t dos_break_pending = 0;
void dos_break_handler();
void dos_critical_error_handler();
}

// The handlers run inside a DOS call, with DS as DOS left it: the data segment is kept in the
// code segment for them. Ctrl-C or Ctrl-Break outside a write ends the program at once; during a
// write of whole items it is noted, the call goes on, and the end of the write ends the
// program. Either way the exit status is 1 (interrupted_status), where DOS's own ending would
// report 0, so that a batch file's IF ERRORLEVEL 1 sees that the run did not finish. A critical
// error (a missing or write-protected disk) fails the call that met it, so that the program
// shows its own message instead of DOS asking "Abort, Retry, Fail?" in the middle of an item.
asm(R"(
    .text
dos_handler_data:
    .word 0
    .globl dos_break_handler
dos_break_handler:
    pushw %ds
    pushw %ax
    movw %cs:dos_handler_data, %ax
    movw %ax, %ds
    cmpb $0, dos_in_write
    je 1f
    movb $1, dos_break_pending
    popw %ax
    popw %ds
    iretw
1:  movw $0x4c01, %ax
    int $0x21
    .globl dos_critical_error_handler
dos_critical_error_handler:
    movb $3, %al
    iretw
    .globl dos_set_handler_data
dos_set_handler_data:
    movw %ds, %ax
    movw %ax, %cs:dos_handler_data
    retl
)");

extern "C" void dos_set_handler_data();

namespace dos {

void write_handle(std::uint16_t handle, const char* bytes, std::size_t count) {
  Registers r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(count);
  r.dx = offset_of(bytes);
  call(r);
}

}  // namespace dos

namespace common {

static_assert(interrupted_status == 1, "dos_break_handler ends the program with AX=4C01h");

namespace {

// One DOS call of up to 64 KiB - 1 bytes at a time.
constexpr std::size_t most_per_call = 0xfff0;

// A path as DOS takes it: ended by a zero byte, as a std::string's bytes are. It refers to the
// string, which outlives the call.
struct DosPath {
  explicit DosPath(const std::string& path) : text(path.c_str()) {}
  const char* text;
  std::uint16_t offset() const { return dos::offset_of(text); }
};

// An open DOS handle and the calls on it.
class Handle {
 public:
  // `owned`: closed when this goes.
  explicit Handle(std::uint16_t handle, bool owned = true) : handle_(handle), open_(owned) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // A character device (the console, NUL, a printer) rather than a disk file (IOCTL AX=4400h,
  // bit 7 of the device word).
  bool is_device() const {
    dos::Registers r;
    r.ax = 0x4400;
    r.bx = handle_;
    return !dos::call(r) && (r.dx & 0x80) != 0;
  }

  // Bytes read, or empty when DOS reports an error.
  std::optional<std::size_t> read(char* to, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      dos::Registers r;
      r.ax = 0x3f00;
      r.bx = handle_;
      r.cx =
          static_cast<std::uint16_t>(count - done < most_per_call ? count - done : most_per_call);
      r.dx = dos::offset_of(to + done);
      if (dos::call(r)) return std::nullopt;
      done += r.ax;
      if (r.ax < r.cx) break;
    }
    return done;
  }

  // One DOS write of up to most_per_call bytes: how many it wrote, fewer than asked when the
  // disk is full, 0 when DOS reports an error.
  std::size_t write_once(const char* from, std::size_t count) {
    dos::Registers r;
    r.ax = 0x4000;
    r.bx = handle_;
    r.cx = static_cast<std::uint16_t>(count < most_per_call ? count : most_per_call);
    r.dx = dos::offset_of(from);
    return dos::call(r) ? 0 : r.ax;
  }

  // Moves to `offset` from the start (AL=0) or the end (AL=2); the new position from the
  // start, or empty on an error.
  std::optional<std::uint32_t> seek(std::uint32_t offset, std::uint8_t from) {
    dos::Registers r;
    r.ax = static_cast<std::uint16_t>(0x4200 | from);
    r.bx = handle_;
    r.cx = static_cast<std::uint16_t>(offset >> 16);
    r.dx = static_cast<std::uint16_t>(offset);
    if (dos::call(r)) return std::nullopt;
    return (static_cast<std::uint32_t>(r.dx) << 16) | r.ax;
  }

  // The file's size, from a seek to its end; the position is kept.
  std::optional<std::uint32_t> size() {
    const auto here = seek(0, 1);
    if (!here) return std::nullopt;
    const auto end = seek(0, 2);
    if (!seek(*here, 0) || !end) return std::nullopt;
    return end;
  }

  // Cuts the file at `length` bytes: a write of no bytes at a position ends the file there.
  // Not every DOS does it (DOSBox leaves a file on a disk image as it was), so the file's end
  // is looked up again: true only when the file now ends there.
  bool truncate(std::uint32_t length) {
    if (!seek(length, 0)) return false;
    dos::Registers r;
    r.ax = 0x4000;
    r.bx = handle_;
    r.cx = 0;
    if (dos::call(r)) return false;
    const auto end = seek(0, 2);
    return end && *end == length;
  }

  bool close() {
    if (!open_) return true;
    open_ = false;
    dos::Registers r;
    r.ax = 0x3e00;
    r.bx = handle_;
    return !dos::call(r);
  }

  std::uint16_t number() const { return handle_; }
  // Takes over `handle`, once the file it names is made.
  void adopt(std::uint16_t handle) {
    close();
    handle_ = handle;
    open_ = true;
  }

 private:
  std::uint16_t handle_;
  bool open_;
};

// DOS's error codes for a file that is not there, for a directory that is not there, and for a
// search that found nothing.
constexpr std::uint16_t file_not_found = 2;
constexpr std::uint16_t path_not_found = 3;
constexpr std::uint16_t no_more_files = 18;

// Opens `path` with the access of AL (0 read, 1 write); empty when DOS refuses, with its error
// code in `error` when one is given.
std::optional<std::uint16_t> open_handle(const DosPath& path, std::uint8_t access,
                                         std::uint16_t* error = nullptr) {
  dos::Registers r;
  r.ax = static_cast<std::uint16_t>(0x3d00 | access);
  r.dx = path.offset();
  if (dos::call(r)) {
    if (error != nullptr) *error = r.ax;
    return std::nullopt;
  }
  return r.ax;
}

// Creates `path` as an empty normal file, only where no file of that name is (AH=5Bh): the
// call that would create or empty it (AH=3Ch) could empty a PC-VAN log that failed to open
// for another reason.
std::optional<std::uint16_t> create_new_handle(const DosPath& path) {
  dos::Registers r;
  r.ax = 0x5b00;
  r.cx = 0;
  r.dx = path.offset();
  if (dos::call(r)) return std::nullopt;
  return r.ax;
}

// Whether the directory that `path` puts its file in is there: a search of all its entries
// (AH=4Eh; hidden, system and directory entries too) finds one, or answers that there is none,
// as an empty root directory does; "path not found" or an unknown drive says it is not. DOS
// itself is not asked by opening the file: DOSBox answers "file not found" for a path whose
// directory is missing when its directories are separated by "/". The search's entry lands in
// the DTA, which is the PSP's command tail, read at the start.
bool directory_exists(const std::string& path) {
  const std::string search = dos::directory_search(path);
  dos::Registers r;
  r.ax = 0x4e00;
  r.cx = 0x16;
  r.dx = dos::offset_of(search.c_str());
  return !dos::call(r) || r.ax == file_not_found || r.ax == no_more_files;
}

// The full name DOS gives a path (AH=60h, drive and directories spelt out in capitals), so two
// spellings of one file compare equal; the path itself where DOS cannot say.
std::string true_name(const std::string& path) {
  const DosPath from(path);
  char to[128] = {};
  dos::Registers r;
  r.ax = 0x6000;
  r.si = from.offset();
  r.di = dos::offset_of(to);
  if (dos::call(r)) return path;
  return std::string(to, std::strlen(to));
}

// The size of a file is taken once, as it is opened, by a seek to its end and back to its
// start (DOS has no other way to it, and a file does not change while a run reads it). When
// the way back fails, what is read would not be the file's start: the file is failed from the
// start, so that the first read reports it, rather than the end of the file being met at once.
class DosInput final : public InputFile {
 public:
  DosInput(std::uint16_t handle, std::string name)
      : handle_(handle), device_(handle_.is_device()), name_(std::move(name)) {
    if (device_) return;
    const std::optional<std::uint32_t> end = handle_.seek(0, 2);
    if (!handle_.seek(0, 0)) {
      fail();
      return;
    }
    size_ = end;
  }

  std::size_t read(char* buffer, std::size_t capacity) override {
    if (failed()) return 0;
    const auto n = handle_.read(buffer, capacity);
    return n ? *n : fail();
  }

  void seek(std::uint64_t offset) override {
    if (failed()) return;
    if (offset > 0xffffffffu || !handle_.seek(static_cast<std::uint32_t>(offset), 0)) fail();
  }

  std::optional<std::uint64_t> size() const override { return size_; }

  bool can_seek() const override { return !device_; }

  const std::string& name() const { return name_; }

 private:
  Handle handle_;
  bool device_;
  std::string name_;
  std::optional<std::uint64_t> size_;
};

// DOS runs one program at a time, so nothing else appends meanwhile and no lock is needed
// (lock() answers that there is none); GuardedAppend still checks that the file ends where
// this run's bytes end before it cuts them off.
class DosAppend final : public GuardedAppend {
 public:
  DosAppend(std::uint16_t handle, bool device, std::string name, std::uint8_t drive)
      : GuardedAppend(!device), handle_(handle), name_(std::move(name)), drive_(drive) {}
  // A missing file, made by create() once the run's checks have passed; until then, and when
  // it cannot be made, it takes no bytes and has no size.
  DosAppend(std::string path, std::string name, std::uint8_t drive)
      : GuardedAppend(true),
        handle_(0, false),
        name_(std::move(name)),
        drive_(drive),
        path_(std::move(path)) {}

  bool make(OpenFailure& /*failure*/) override {
    if (path_.empty()) return true;
    const auto handle = create_new_handle(DosPath(path_));
    if (!handle) return false;
    handle_.adopt(*handle);
    path_.clear();
    return true;
  }

  // AH=36h for the drive of the path: available clusters x sectors per cluster x bytes per
  // sector. A device has no free space to speak of.
  std::optional<std::uint64_t> free_bytes() const override {
    if (!regular()) return std::nullopt;
    dos::Registers r;
    r.ax = 0x3600;
    r.dx = drive_;
    dos::call(r);
    if (r.ax == 0xffff) return std::nullopt;
    return std::uint64_t{r.ax} * r.bx * r.cx;
  }

  bool close() override { return handle_.close(); }

  const std::string& name() const { return name_; }

 private:
  bool lock() override { return false; }
  TryLock try_lock() override { return TryLock::cannot; }
  void unlock() override {}
  std::optional<std::uint64_t> file_size() const override {
    if (missing()) return std::nullopt;
    return const_cast<Handle&>(handle_).size();
  }
  bool truncate(std::uint64_t size) override {
    return !missing() && size <= 0xffffffffu && handle_.truncate(static_cast<std::uint32_t>(size));
  }
  // DOS has no appending mode: each write moves to the end first.
  std::size_t write_at_end(const char* data, std::size_t size) override {
    if (missing() || (regular() && !handle_.seek(0, 2))) return 0;
    return handle_.write_once(data, size);
  }
  // Not made yet: its handle is none of its own, so no call may use it.
  bool missing() const { return !path_.empty(); }
  void enter_write() override { dos_in_write = 1; }
  // A Ctrl-C or Ctrl-Break that came during the write ends the program now, unless the write
  // was one unit that is whole: then the run finishes, and a later one is only noted.
  void leave_write() override {
    if (ignoring_) {
      dos_break_pending = 0;
      return;
    }
    dos_in_write = 0;
    if (dos_break_pending != 0) dos::exit(interrupted_status);
  }
  // The handler only notes a Ctrl-C while a write is under way, so nothing is to be held back.
  void hold_ending_signals() override {}
  void release_ending_signals() override {}
  bool ending_signal_came() override { return dos_break_pending != 0; }
  void ignore_ending_signals() override { ignoring_ = true; }

  Handle handle_;
  std::string name_;
  std::uint8_t drive_;
  std::string path_;  // of a file still to be made by create()
  bool ignoring_ = false;
};

// Points interrupt `number` at `handler` in the code segment (AH=25h takes DS:DX).
void set_vector(std::uint8_t number, void (*handler)()) {
  const auto offset = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler));
  asm volatile("pushw %%ds\n\tpushw %%cs\n\tpopw %%ds\n\tint $0x21\n\tpopw %%ds"
               :
               : "a"(static_cast<std::uint16_t>(0x2500 | number)), "d"(offset)
               : "memory");
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// DOS keeps no file from being opened by another program: there is no failure but `other`.
std::unique_ptr<InputFile> open_input_file(const std::string& path, OpenFailure* /*failure*/) {
  const auto handle = open_handle(DosPath(path), 0);
  if (!handle) return nullptr;
  return std::unique_ptr<InputFile>(new (std::nothrow) DosInput(*handle, true_name(path)));
}

// DOS has no appending mode: the file is opened for writing, or created when it is not there
// (at once, or by create()), and each write goes to its end. What it held is never emptied. A
// file to be made later needs a directory to make it in: when that is missing, the path is
// refused now, whichever way it is spelt. DOS's error codes are not shown: its messages are the
// programs' own.
std::unique_ptr<AppendFile> open_append_file(const std::string& path, OpenFailure* /*failure*/,
                                             Creation creation) {
  const DosPath dos_path(path);
  std::uint16_t error = 0;
  auto handle = open_handle(dos_path, 1, &error);
  if (!handle && error == file_not_found && !directory_exists(path)) error = path_not_found;
  if (!handle && error == file_not_found && creation == Creation::when_checked) {
    return std::unique_ptr<AppendFile>(new (std::nothrow)
                                           DosAppend(path, true_name(path), dos::drive_of(path)));
  }
  if (!handle && error == file_not_found) handle = create_new_handle(dos_path);
  if (!handle) return nullptr;
  const bool device = Handle(*handle, false).is_device();
  return std::unique_ptr<AppendFile>(
      new (std::nothrow) DosAppend(*handle, device, true_name(path), dos::drive_of(path)));
}

// A handle of its own on standard output (AH=45h), so closing it leaves standard output.
std::unique_ptr<AppendFile> open_standard_output(OpenFailure* /*failure*/) {
  dos::Registers r;
  r.ax = 0x4500;
  r.bx = 1;
  if (dos::call(r)) return nullptr;
  const bool device = Handle(r.ax, false).is_device();
  return std::unique_ptr<AppendFile>(new (std::nothrow) DosAppend(r.ax, device, std::string(), 0));
}

bool same_file(const InputFile& input, const AppendFile& output) {
  return static_cast<const DosInput&>(input).name() == static_cast<const DosAppend&>(output).name();
}

// Every DOS file can seek; what a device gives is not kept for a second reading.
std::unique_ptr<ScratchFile> open_scratch_file(ScratchFailure& /*failure*/) { return nullptr; }

// DOS's date and time of day (AH=2Ah, AH=2Ch), never the BIOS: a machine whose BIOS is not an
// IBM PC's runs the programs too. The date is asked before and after the time, and when
// midnight came between, the time is asked again, so date and time are of one day.
std::uint64_t steady_milliseconds() {
  // CX and DX of a call that gives them and cannot fail.
  const auto ask = [](std::uint16_t function) {
    std::uint16_t cx;
    std::uint16_t dx;
    asm volatile("int $0x21" : "=c"(cx), "=d"(dx), "+a"(function) : : "cc");
    return std::uint32_t{cx} << 16 | dx;
  };
  const std::uint32_t before = ask(0x2a00);
  std::uint32_t time = ask(0x2c00);
  const std::uint32_t date = ask(0x2a00);
  if (date != before) time = ask(0x2c00);
  const auto byte = [](std::uint32_t word, int shift) {
    return static_cast<std::uint8_t>(word >> shift);
  };
  return dos::milliseconds_since_1980(
      {static_cast<std::uint16_t>(date >> 16), byte(date, 8), byte(date, 0)},
      {byte(time, 24), byte(time, 16), byte(time, 8), byte(time, 0)});
}

void sleep_milliseconds(unsigned milliseconds) {
  const std::uint64_t start = steady_milliseconds();
  while (steady_milliseconds() - start < milliseconds) {
  }
}

void handle_signals() {
  dos_set_handler_data();
  set_vector(0x23, dos_break_handler);
  set_vector(0x24, dos_critical_error_handler);
}

// A name is the bytes the command tail gave, Shift-JIS as DOS keeps it.
std::optional<std::string> shift_jis_path(const std::string& path) { return path; }

// Nothing is kept beside the handle, which is always standard output's.
struct ConsoleSink::State {};
ConsoleSink::ConsoleSink(bool error) : error_(error) {}
ConsoleSink::~ConsoleSink() = default;

// Unbuffered: each text, each progress dot included, is one DOS call, so the screen shows it
// at once. Everything goes to standard output, as DOS cannot send standard error elsewhere.
// Standard output is written as a DOS program writes it in text mode: each newline goes out
// as CR LF, which the console needs to start the next line at its left edge.
std::size_t ConsoleSink::write(std::string_view data) {
  const std::uint16_t handle = error_ ? 2 : 1;
  const std::size_t size = data.size();
  while (!data.empty()) {
    const std::size_t newline = data.find('\n');
    const std::size_t n = newline == std::string_view::npos ? data.size() : newline;
    for (std::size_t done = 0; done < n;) {
      const std::size_t part = n - done < most_per_call ? n - done : most_per_call;
      dos::write_handle(handle, data.data() + done, part);
      done += part;
    }
    if (newline == std::string_view::npos) break;
    dos::write_handle(handle, "\r\n", 2);
    data.remove_prefix(newline + 1);
  }
  return size;
}

// The DOS console is ANSI and Shift-JIS: the screen is drawn with escape sequences and colours.
// Standard error cannot be sent elsewhere, so every text, the messages included, goes to
// standard output, as DOS programs write them; standard error carries them only when standard
// output is the output file itself ("-").
SystemStreams::SystemStreams() = default;
SystemStreams::~SystemStreams() = default;
SystemStreams::Kind SystemStreams::kind(bool /*error*/) const { return {true, false}; }
bool SystemStreams::one_file() const { return true; }
bool SystemStreams::messages_on_output() const { return true; }
// Every text goes to DOS as it is written (ConsoleSink::write).
void SystemStreams::hand_out_at_once(bool) {}
void SystemStreams::buffer(bool) {}
void SystemStreams::flush() {}
std::string SystemStreams::output_failure() { return {}; }

bool console_shows_shift_jis() { return true; }
// Only "-" names standard output here.
bool names_standard_output(const std::string& /*path*/) { return false; }
std::string shown_path(const std::string& path, bool /*utf8*/) { return path; }
bool program_names_end_in_exe() { return true; }

// "\" separates directories; "/" starts a switch.
bool slash_separates_directories() { return false; }

}  // namespace common
