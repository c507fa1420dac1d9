#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/command_line.h"
#include "common/ending_signals.h"
#include "common/guarded_append.h"
#include "common/platform.h"

namespace common {

namespace {

// The largest piece handed to one ReadFile or WriteFile call, which count in 32 bits.
constexpr std::size_t max_transfer = 1u << 30;

// Files are shared for reading and writing, as the DOS programs left them: another program may
// read the PC-VAN log or append to it while a run goes on.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte that runs lock while they append, far past any end a file reaches. A lock on
// Windows also stops other programs' reads and writes of the bytes it covers, so it covers
// none of the file's: the PC-VAN reader may read the log while a run appends to it.
constexpr DWORD lock_offset_low = 0xFFFFFFFE;
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

std::string directory_of(const std::string& path);
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info);
bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);
bool is_console(HANDLE handle);
StandardStreams::Stream console_stream(HANDLE handle, bool dumb,
                                       std::optional<std::uint32_t>& saved);
bool names_standard_output(const std::string& path);
bool is_disk_file(HANDLE handle);

// The system's words for an error code, without the line end it puts after them.
std::string system_reason(DWORD error) {
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
  if (n == 0) return "error " + std::to_string(error);
  return std::string(text, n);
}

class Win32Input final : public InputFile {
 public:
  explicit Win32Input(HANDLE handle) : handle_(handle) {}
  ~Win32Input() override { CloseHandle(handle_); }

  // A pipe ends when its writer closes it.
  std::size_t read(char* buffer, std::size_t capacity) override {
    if (failed()) return 0;
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(capacity < max_transfer ? capacity : max_transfer);
    if (!ReadFile(handle_, buffer, wanted, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
      return fail();
    }
    return n;
  }

  void seek(std::uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) fail();
  }

  std::optional<std::uint64_t> size() const override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  bool can_seek() const override { return is_disk_file(handle_); }

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

// The PC-VAN log or command script. A file on disk is locked for each write of whole items, by
// the lock byte; a pipe or a device is written without a lock.
class Win32Append final : public GuardedAppend {
 public:
  Win32Append(HANDLE handle, std::string directory)
      : GuardedAppend(is_disk_file(handle)), handle_(handle), directory_(std::move(directory)) {}
  // A missing file, made by create().
  Win32Append(std::string path, std::string directory)
      : GuardedAppend(true), handle_(INVALID_HANDLE_VALUE), directory_(std::move(directory)),
        path_(std::move(path)) {}

  bool create(std::string* why) override {
    if (handle_ != INVALID_HANDLE_VALUE) return true;
    const HANDLE handle = CreateFileA(path_.c_str(), GENERIC_WRITE, share_all, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (why != nullptr) *why = system_reason(GetLastError());
      return false;
    }
    handle_ = handle;
    made(is_disk_file(handle));
    return true;
  }
  ~Win32Append() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  // The bytes this user may still write on the volume, quotas counted.
  std::optional<std::uint64_t> free_bytes() const override {
    if (!regular()) return std::nullopt;
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(directory_.c_str(), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(available.QuadPart);
  }

  bool close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
  }

  HANDLE handle() const { return handle_; }

 private:
  bool lock() override {
    OVERLAPPED at = lock_byte();
    return LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
  }

  TryLock try_lock() override {
    OVERLAPPED at = lock_byte();
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return TryLock::had;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? TryLock::held_by_another : TryLock::cannot;
  }

  void unlock() override {
    OVERLAPPED at = lock_byte();
    UnlockFileEx(handle_, 0, 1, 0, &at);
  }

  std::optional<std::uint64_t> file_size() const override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  bool truncate(std::uint64_t size) override {
    LARGE_INTEGER cut;
    cut.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(handle_, cut, nullptr, FILE_BEGIN) && SetEndOfFile(handle_);
  }

  // Each call is one write at the end of the file as it is at that moment (both offsets all
  // ones), so items of two programs appending at once never interleave. The file pointer is
  // left after the bytes written. A failed call that wrote some bytes counts them; the next
  // call then fails with none.
  std::size_t write_at_end(const char* data, std::size_t size) override {
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    const auto piece = static_cast<DWORD>(size < max_transfer ? size : max_transfer);
    DWORD n = 0;
    WriteFile(handle_, data, piece, &n, &at_end);
    return n;
  }

  void enter_write() override;
  void leave_write() override;
  void hold_ending_signals() override;
  void release_ending_signals() override;
  bool ending_signal_came() override;
  void ignore_ending_signals() override;

  static OVERLAPPED lock_byte() {
    OVERLAPPED at{};
    at.Offset = lock_offset_low;
    at.OffsetHigh = lock_offset_high;
    return at;
  }

  HANDLE handle_;
  std::string directory_;  // where the file lies, for the free-space figure
  std::string path_;  // of a file not made yet
  bool holding_ = false;
};

// The temporary file that keeps what a reader of a pipe may read again, deleted when closed.
class Win32Scratch final : public ScratchFile {
 public:
  explicit Win32Scratch(HANDLE handle) : handle_(handle) {}
  ~Win32Scratch() override { CloseHandle(handle_); }

  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      OVERLAPPED at = at_offset(offset);
      const auto piece =
          static_cast<DWORD>(bytes.size() < max_transfer ? bytes.size() : max_transfer);
      DWORD n = 0;
      if (!WriteFile(handle_, bytes.data(), piece, &n, &at) || n == 0) return false;
      offset += n;
      bytes.remove_prefix(n);
    }
    return true;
  }

  bool read_at(std::uint64_t offset, char* to, std::size_t count) override {
    while (count != 0) {
      OVERLAPPED at = at_offset(offset);
      const auto piece = static_cast<DWORD>(count < max_transfer ? count : max_transfer);
      DWORD n = 0;
      if (!ReadFile(handle_, to, piece, &n, &at) || n == 0) return false;
      offset += n;
      to += n;
      count -= n;
    }
    return true;
  }

 private:
  static OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }

  HANDLE handle_;
};

// Shared with the console's event handler, which runs on a thread of its own.
EndingSignals ending_signals;

// Held by a write that is one unit while it decides its end; the handler waits for it.
SRWLOCK deciding = SRWLOCK_INIT;
// Set once a unit is whole: Ctrl-C and Ctrl-Break no longer end the run.
std::atomic<bool> ignoring{false};

// Ctrl-C and Ctrl-Break end the program at once, through the next handler (by default the
// system's), unless a write is under way: this thread then waits, and the end of the write
// ends the program. The console closing, a log-off and a shut-down end the program once the
// handlers return, so they wait the same way (the system grants them a few seconds). Once a
// unit is whole, Ctrl-C and Ctrl-Break are passed over; the console closing still ends it.
BOOL WINAPI on_console_event(DWORD event) {
  AcquireSRWLockExclusive(&deciding);
  ReleaseSRWLockExclusive(&deciding);
  if (ignoring.load() && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) return TRUE;
  if (ending_signals.end_now(static_cast<int>(event) + 1)) return FALSE;
  for (;;) Sleep(INFINITE);
}

}  // namespace

void Win32Append::hold_ending_signals() {
  AcquireSRWLockExclusive(&deciding);
  holding_ = true;
}

void Win32Append::release_ending_signals() {
  if (!holding_) return;
  holding_ = false;
  ReleaseSRWLockExclusive(&deciding);
}

// An event that came during the write waits on the handler's thread for its end.
bool Win32Append::ending_signal_came() { return ending_signals.signal_waits(); }

void Win32Append::ignore_ending_signals() { ignoring.store(true); }

void Win32Append::enter_write() {
  if (!ending_signals.begin_write()) {
    for (;;) Sleep(INFINITE);
  }
}

// The status is the one Ctrl-C gives a program that does not handle it.
void Win32Append::leave_write() {
  if (ending_signals.end_write() != 0) ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Paths are the narrow strings of the command line, in the system's ANSI code page, and go to
// the ANSI file functions as they are.
std::unique_ptr<InputFile> open_input(const std::string& path, std::string* why) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened, as wanted.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (why != nullptr) *why = system_reason(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32Input>(handle);
}

// Opened for writing, not only appending, so that a part-written item can be cut off again.
// A missing file that is made later needs its directory: "path not found" refuses it at once.
std::unique_ptr<AppendFile> open_append(const std::string& path, std::string* why,
                                        Creation creation) {
  if (path == standard_output_name) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return nullptr;
    }
    return std::make_unique<Win32Append>(copy, std::string());
  }
  const DWORD disposition = creation == Creation::at_open ? OPEN_ALWAYS : OPEN_EXISTING;
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, share_all, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND && creation == Creation::when_checked) {
      return std::make_unique<Win32Append>(path, directory_of(path));
    }
    if (why != nullptr) *why = system_reason(error);
    return nullptr;
  }
  return std::make_unique<Win32Append>(handle, directory_of(path));
}

// One file is one volume serial number and one file index, whatever path or link named it.
bool same_file(const InputFile& input, const AppendFile& output) {
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!file_identity(static_cast<const Win32Input&>(input).handle(), a) ||
      !file_identity(static_cast<const Win32Append&>(output).handle(), b)) {
    return false;
  }
  return same_identity(a, b);
}

std::size_t ConsoleSink::write(std::string_view data) {
  if (error_) std::fflush(stdout);
  std::fwrite(data.data(), 1, data.size(), error_ ? stderr : stdout);
  return data.size();
}

// Both streams in binary mode, so "\n" stays one byte and the console texts reach a pipe or a
// file exactly. A console is asked to obey escape sequences; one that refuses is written to as
// a stream that is no terminal.
StandardStreams::StandardStreams() {
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  const char* no_color = std::getenv("NO_COLOR");
  colours_ = no_color == nullptr || *no_color == '\0';
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  out_stream_ = console_stream(out, dumb, saved_out_mode_);
  err_stream_ = console_stream(err, dumb, saved_err_mode_);
  one_file_ = is_console(out) && is_console(err);
}

// Standard error's mode was read after standard output's was changed, which may have been the
// same console's: it is given back first, so the console ends as it was.
StandardStreams::~StandardStreams() {
  flush();
  if (saved_err_mode_) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), *saved_err_mode_);
  if (saved_out_mode_) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), *saved_out_mode_);
}

ConsoleSetup StandardStreams::setup(const std::string& outfile) {
  const auto stream = [this](ConsoleSink& sink, const Stream& s) {
    return ConsoleStream{&sink, s.terminal, s.terminal && colours_, s.utf8};
  };
  ConsoleSetup setup;
  setup.exe_names = true;
  setup.errors = stream(err_, err_stream_);
  if (!outfile.empty() && (outfile == standard_output_name || names_standard_output(outfile))) {
    // Unbuffered, standard error would take one system call for every progress dot.
    std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
    setup.texts = setup.errors;
  } else {
    setup.texts = stream(out_, out_stream_);
    setup.apart = !one_file_;
  }
  // A console shows each text at once; the dots come in a few writes a second.
  if (setup.texts.terminal) std::setvbuf(setup.texts.sink == &err_ ? stderr : stdout, nullptr, _IONBF, 0);
  return setup;
}

void StandardStreams::flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

std::uint64_t steady_milliseconds() { return GetTickCount64(); }

void sleep_milliseconds(unsigned milliseconds) { Sleep(milliseconds); }

// A file in the user's temporary directory, deleted by the system when it is closed, also when
// the program ends any other way.
std::unique_ptr<ScratchFile> open_scratch_file(ScratchFailure& failure) {
  char directory[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof directory, directory);
  if (length == 0 || length > MAX_PATH) {
    failure = {"%TEMP%", system_reason(GetLastError())};
    return nullptr;
  }
  char name[MAX_PATH + 1];
  if (GetTempFileNameA(directory, "mq", 0, name) == 0) {
    failure = {directory, system_reason(GetLastError())};
    return nullptr;
  }
  const HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failure = {directory, system_reason(GetLastError())};
    DeleteFileA(name);
    return nullptr;
  }
  return std::make_unique<Win32Scratch>(handle);
}

std::unique_ptr<ScratchFile> open_scratch_file() {
  ScratchFailure failure;
  return open_scratch_file(failure);
}

void handle_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

// "/" starts a switch on Windows; paths separate directories with backslashes.
bool slash_separates_directories() { return false; }

namespace {

// The directory that holds the file at path, for GetDiskFreeSpaceExA: "logs\PCVAN.LOG" gives
// "logs\", "C:PCVAN.LOG" gives "C:", a bare name the current directory. The path is walked by
// characters of the ANSI code page, since in code page 932 a trail byte may be 0x5C ("\").
std::string directory_of(const std::string& path) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size();) {
    const char c = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    ++i;
    if (c == '\\' || c == '/' || (c == ':' && i == 2)) end = i;
  }
  return end == 0 ? std::string(".") : path.substr(0, end);
}

bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) != 0;
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// What one standard stream is. A console counts as a terminal once it obeys escape sequences;
// its mode before is kept in `saved` to be given back. Its texts follow its output code page;
// those of a stream that is no console, the system's ANSI code page.
StandardStreams::Stream console_stream(HANDLE handle, bool dumb,
                                       std::optional<std::uint32_t>& saved) {
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
    return {false, GetACP() != 932};
  }
  const bool terminal = !dumb && SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT |
                                                            ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  if (terminal) saved = mode;
  return {terminal, GetConsoleOutputCP() != 932};
}

// True when `path` names the disk file that standard output is.
bool names_standard_output(const std::string& path) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr || !is_disk_file(out)) {
    return false;
  }
  const HANDLE named = CreateFileA(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a, b;
  const bool same = file_identity(out, a) && file_identity(named, b) && same_identity(a, b);
  CloseHandle(named);
  return same;
}

bool is_disk_file(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

}  // namespace common
