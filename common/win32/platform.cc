#include "common/platform.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "common/ending_signals.h"
#include "common/guarded_append.h"
#include "common/win32/win32.h"

namespace common {

namespace {

// The byte that runs lock while they append, far past any end a file reaches. A lock on
// Windows also stops other programs' reads and writes of the bytes it covers, so it covers
// none of the file's: the PC-VAN reader may read the log while a run appends to it.
constexpr DWORD lock_offset_low = 0xFFFFFFFE;
constexpr DWORD lock_offset_high = 0x7FFFFFFF;

std::string directory_of(const std::string& path);
bool is_disk_file(HANDLE handle);

class Win32Input final : public InputFile {
 public:
  explicit Win32Input(HANDLE handle) : handle_(handle) {}
  ~Win32Input() override { CloseHandle(handle_); }

  // A pipe ends when its writer closes it.
  std::size_t read(char* buffer, std::size_t capacity) override {
    if (failed()) return 0;
    DWORD n = 0;
    const auto wanted =
        static_cast<DWORD>(capacity < win32::max_transfer ? capacity : win32::max_transfer);
    if (!ReadFile(handle_, buffer, wanted, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
      error_ = error;
      return fail();
    }
    return n;
  }

  void seek(std::uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) {
      error_ = GetLastError();
      fail();
    }
  }

  std::string reason() const override {
    return error_ != 0 ? win32::system_reason(error_) : std::string();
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
  DWORD error_ = 0;  // of the read or seek that failed
};

// The PC-VAN log or command script. A file on disk is locked for each write of whole items, by
// the lock byte; a pipe or a device is written without a lock.
class Win32Append final : public GuardedAppend {
 public:
  Win32Append(HANDLE handle, std::string directory)
      : GuardedAppend(is_disk_file(handle)), handle_(handle), directory_(std::move(directory)) {}
  // A missing file, made by create().
  Win32Append(std::string path, std::string directory)
      : GuardedAppend(true),
        handle_(INVALID_HANDLE_VALUE),
        directory_(std::move(directory)),
        path_(std::move(path)) {}

  // Made anew, or, when another program made it since it was found missing (another run, or
  // one that put a link there), opened as it is: the caller then looks again at what it is.
  bool make(OpenFailure& failure) override {
    if (handle_ != INVALID_HANDLE_VALUE) return true;
    DWORD error = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int tries = 0; handle == INVALID_HANDLE_VALUE && tries < 3; ++tries) {
      handle = win32::open_shared(path_, GENERIC_WRITE, CREATE_NEW, error);
      if (handle == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS) {
        handle = win32::open_shared(path_, GENERIC_WRITE, OPEN_EXISTING, error);
      }
      if (handle == INVALID_HANDLE_VALUE && error != ERROR_FILE_NOT_FOUND) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
      failure = win32::open_failure(error);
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
    if (!GetDiskFreeSpaceExW(win32::file_name(directory_).c_str(), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(available.QuadPart);
  }

  bool close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0) return true;
    error_ = GetLastError();
    return false;
  }

  std::string reason() const override {
    return error_ != 0 ? win32::system_reason(error_) : std::string();
  }

  HANDLE handle() const { return handle_; }

 private:
  bool lock() override {
    OVERLAPPED at = lock_byte();
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0) return true;
    lock_refused(GetLastError());
    return false;
  }

  // Keeps the reason of a lock that failed. A handle or file system that has no locks answers
  // that the call is not for it (as Wine does for a standard output sent to a file); any other
  // answer is the system's of the moment.
  void lock_refused(DWORD error) {
    error_ = error;
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) takes_no_locks();
  }

  TryLock try_lock() override {
    OVERLAPPED at = lock_byte();
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return TryLock::had;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION) return TryLock::held_by_another;
    lock_refused(error);
    return TryLock::cannot;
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
    if (SetFilePointerEx(handle_, cut, nullptr, FILE_BEGIN) && SetEndOfFile(handle_)) return true;
    error_ = GetLastError();
    return false;
  }

  // Each call is one write at the end of the file as it is at that moment (both offsets all
  // ones), so items of two programs appending at once never interleave. The file pointer is
  // left after the bytes written. A failed call that wrote some bytes counts them; the next
  // call then fails with none.
  std::size_t write_at_end(const char* data, std::size_t size) override {
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;
    at_end.OffsetHigh = 0xFFFFFFFF;
    const auto piece = static_cast<DWORD>(size < win32::max_transfer ? size : win32::max_transfer);
    DWORD n = 0;
    if (!WriteFile(handle_, data, piece, &n, &at_end)) error_ = GetLastError();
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
  std::string path_;       // of a file not made yet
  DWORD error_ = 0;        // of the last call that failed
  bool holding_ = false;
};

// The temporary file that keeps what a reader of a pipe may read again, deleted when closed.
// A write or read that fails says why in the failure handed to open_scratch_file, with the
// file's directory.
class Win32Scratch final : public ScratchFile {
 public:
  Win32Scratch(HANDLE handle, std::string directory, ScratchFailure& failure)
      : handle_(handle), directory_(std::move(directory)), failure_(failure) {}
  ~Win32Scratch() override { CloseHandle(handle_); }

  bool write_at(std::uint64_t offset, std::string_view bytes) override {
    while (!bytes.empty()) {
      OVERLAPPED at = at_offset(offset);
      const auto piece = static_cast<DWORD>(
          bytes.size() < win32::max_transfer ? bytes.size() : win32::max_transfer);
      DWORD n = 0;
      if (!WriteFile(handle_, bytes.data(), piece, &n, &at) || n == 0) return failed();
      offset += n;
      bytes.remove_prefix(n);
    }
    return true;
  }

  bool read_at(std::uint64_t offset, char* to, std::size_t count) override {
    while (count != 0) {
      OVERLAPPED at = at_offset(offset);
      const auto piece =
          static_cast<DWORD>(count < win32::max_transfer ? count : win32::max_transfer);
      DWORD n = 0;
      if (!ReadFile(handle_, to, piece, &n, &at) || n == 0) return failed();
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

  bool failed() {
    const DWORD error = GetLastError();
    failure_ = {directory_, error != 0 ? win32::system_reason(error) : std::string()};
    return false;
  }

  HANDLE handle_;
  std::string directory_;
  ScratchFailure& failure_;
};

// Shared with the console's event handler, which runs on a thread of its own.
EndingSignals ending_signals;

// Held by a write that is one unit while it decides its end; the handler waits for it.
SRWLOCK deciding = SRWLOCK_INIT;
// Set once a unit is whole: Ctrl-C and Ctrl-Break no longer end the run.
std::atomic<bool> ignoring{false};

// Ctrl-C and Ctrl-Break end the program at once, unless a write is under way: this thread then
// waits, and the end of the write ends the program. The console closing, a log-off and a
// shut-down end the program once the handlers return, so they wait the same way (the system
// grants them a few seconds). Each ends it with the status of a program that Ctrl-C ended, never
// 0, which would call the run complete; it is ended here, not left to the system's own handler,
// which does not end it with that status everywhere. Nothing is left to clean up: no write is
// under way, none can begin, and the main thread may be anywhere. Once a unit is whole, Ctrl-C
// and Ctrl-Break are passed over; the console closing still ends it.
BOOL WINAPI on_console_event(DWORD event) {
  AcquireSRWLockExclusive(&deciding);
  ReleaseSRWLockExclusive(&deciding);
  if (ignoring.load() && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) return TRUE;
  if (ending_signals.end_now(static_cast<int>(event) + 1)) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  }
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

void begin_uninterrupted() {
  if (!ending_signals.begin_write()) {
    for (;;) Sleep(INFINITE);
  }
}

// The status is the one Ctrl-C gives a program that does not handle it.
void end_uninterrupted() {
  if (ending_signals.end_write() != 0) ExitProcess(STATUS_CONTROL_C_EXIT);
}

void Win32Append::enter_write() { begin_uninterrupted(); }

void Win32Append::leave_write() { end_uninterrupted(); }

// Paths are UTF-8, as arguments() makes them, and go to the wide-character file functions.
std::unique_ptr<InputFile> open_input_file(const std::string& path, OpenFailure* failure) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened, as wanted.
  DWORD error = 0;
  const HANDLE handle = win32::open_shared(path, GENERIC_READ, OPEN_EXISTING, error);
  if (handle == INVALID_HANDLE_VALUE) {
    if (failure != nullptr) *failure = win32::open_failure(error);
    return nullptr;
  }
  return std::make_unique<Win32Input>(handle);
}

// Opened for writing, not only appending, so that a part-written item can be cut off again.
// A missing file that is made later needs its directory: "path not found" refuses it at once.
std::unique_ptr<AppendFile> open_append_file(const std::string& path, OpenFailure* failure,
                                             Creation creation) {
  const DWORD disposition = creation == Creation::at_open ? OPEN_ALWAYS : OPEN_EXISTING;
  DWORD error = 0;
  const HANDLE handle = win32::open_shared(path, GENERIC_WRITE, disposition, error);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error == ERROR_FILE_NOT_FOUND && creation == Creation::when_checked) {
      return std::make_unique<Win32Append>(path, directory_of(path));
    }
    if (failure != nullptr) *failure = win32::open_failure(error);
    return nullptr;
  }
  return std::make_unique<Win32Append>(handle, directory_of(path));
}

// A handle of its own on standard output, so that closing it leaves standard output open.
std::unique_ptr<AppendFile> open_standard_output(OpenFailure* failure) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, GetStdHandle(STD_OUTPUT_HANDLE), process, &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    if (failure != nullptr) failure->why = win32::system_reason(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32Append>(copy, std::string());
}

// One file is one volume serial number and one file index, whatever path or link named it.
bool same_file(const InputFile& input, const AppendFile& output) {
  return win32::same_file(static_cast<const Win32Input&>(input).handle(),
                          static_cast<const Win32Append&>(output).handle());
}

std::uint64_t steady_milliseconds() { return GetTickCount64(); }

void sleep_milliseconds(unsigned milliseconds) { Sleep(milliseconds); }

// A file in the user's temporary directory, deleted by the system when it is closed, also when
// the program ends any other way.
// The directory's name may hold any character (the user's name), so the wide functions are used.
std::unique_ptr<ScratchFile> open_scratch_file(ScratchFailure& failure) {
  wchar_t directory[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) {
    failure = {"%TEMP%", win32::system_reason(GetLastError())};
    return nullptr;
  }
  const std::string shown = win32::to_utf8(std::wstring_view(directory, length));
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(directory, L"mq", 0, name) == 0) {
    failure = {shown, win32::system_reason(GetLastError())};
    return nullptr;
  }
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    failure = {shown, win32::system_reason(GetLastError())};
    DeleteFileW(name);
    return nullptr;
  }
  return std::make_unique<Win32Scratch>(handle, shown, failure);
}

void handle_signals() { SetConsoleCtrlHandler(on_console_event, TRUE); }

// "/" starts a switch on Windows; paths separate directories with backslashes.
bool slash_separates_directories() { return false; }

namespace {

// The directory that holds the file at path, for GetDiskFreeSpaceExW: "logs\PCVAN.LOG" gives
// "logs\", "C:PCVAN.LOG" gives "C:", a bare name the current directory. The path is UTF-8, in
// which no byte of a character of more bytes is a "\", a "/" or a ":".
std::string directory_of(const std::string& path) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' || c == '/' || (c == ':' && i == 1)) end = i + 1;
  }
  return end == 0 ? std::string(".") : path.substr(0, end);
}

bool is_disk_file(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace

}  // namespace common
