#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "common/platform.h"

namespace common {

namespace {

// The largest piece handed to one ReadFile or WriteFile call, which count in 32 bits.
constexpr std::size_t max_transfer = 1u << 30;

// Files are shared for reading and writing, as the DOS programs left them: another program may
// read the PC-VAN log or append to it while a run goes on.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string directory_of(const std::string& path);
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info);

class Win32Input final : public InputFile {
 public:
  explicit Win32Input(HANDLE handle) : handle_(handle) {}
  ~Win32Input() override { CloseHandle(handle_); }

  std::size_t read(char* buffer, std::size_t capacity) override {
    DWORD n = 0;
    const auto wanted = static_cast<DWORD>(capacity < max_transfer ? capacity : max_transfer);
    if (!ReadFile(handle_, buffer, wanted, &n, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      throw ReadError{};
    }
    return n;
  }

  void seek(std::uint64_t offset) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN)) throw ReadError{};
  }

  std::optional<std::uint64_t> size() const override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size) || size.QuadPart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

class Win32Append final : public AppendFile {
 public:
  Win32Append(HANDLE handle, std::string directory)
      : handle_(handle), directory_(std::move(directory)) {}
  ~Win32Append() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  // Each call is one write at the end of the file as it is at that moment (both offsets all
  // ones), so items of two programs appending at once never interleave. The file pointer is
  // left after the bytes written.
  void write(std::string_view data) override {
    std::uint64_t written = 0;
    while (!data.empty()) {
      OVERLAPPED at_end{};
      at_end.Offset = 0xFFFFFFFF;
      at_end.OffsetHigh = 0xFFFFFFFF;
      const auto piece =
          static_cast<DWORD>(data.size() < max_transfer ? data.size() : max_transfer);
      DWORD n = 0;
      const bool ok = WriteFile(handle_, data.data(), piece, &n, &at_end);
      written += n;
      if (!ok || n == 0) throw WriteError{written};
      data.remove_prefix(n);
    }
  }

  void take_back(std::uint64_t count) override {
    if (count == 0) return;
    LARGE_INTEGER zero{}, end{};
    if (!SetFilePointerEx(handle_, zero, &end, FILE_CURRENT)) return;
    if (end.QuadPart < 0 || static_cast<std::uint64_t>(end.QuadPart) < count) return;
    LARGE_INTEGER cut;
    cut.QuadPart = end.QuadPart - static_cast<LONGLONG>(count);
    if (SetFilePointerEx(handle_, cut, nullptr, FILE_BEGIN)) SetEndOfFile(handle_);
  }

  // The bytes this user may still write on the volume, quotas counted.
  std::optional<std::uint64_t> free_bytes() const override {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(directory_.c_str(), &available, nullptr, nullptr)) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(available.QuadPart);
  }

  bool close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  std::string directory_;  // where the file lies, for the free-space figure
};

}  // namespace

// Paths are the narrow strings of the command line, in the system's ANSI code page, and go to
// the ANSI file functions as they are.
std::unique_ptr<InputFile> open_input(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory cannot be opened, as wanted.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32Input>(handle);
}

// Opened for writing, not only appending, so that a part-written item can be cut off again.
std::unique_ptr<AppendFile> open_append(const std::string& path) {
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32Append>(handle, directory_of(path));
}

// One file is one volume serial number and one file index, whatever path or link named it.
bool same_file(const InputFile& input, const AppendFile& output) {
  BY_HANDLE_FILE_INFORMATION a, b;
  if (!file_identity(static_cast<const Win32Input&>(input).handle(), a) ||
      !file_identity(static_cast<const Win32Append&>(output).handle(), b)) {
    return false;
  }
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Standard output in binary mode, so "\n" stays one byte and the console texts reach a pipe or
// a file exactly. A console is asked to obey escape sequences; an older one that refuses shows
// them as text, and the programs run on.
ConsoleSink::ConsoleSink() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != INVALID_HANDLE_VALUE && out != nullptr && GetConsoleMode(out, &mode) &&
      SetConsoleMode(out, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    saved_mode_ = mode;
  }
}

ConsoleSink::~ConsoleSink() {
  std::fflush(stdout);
  if (saved_mode_) SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), *saved_mode_);
}

void ConsoleSink::write(std::string_view data) { std::fwrite(data.data(), 1, data.size(), stdout); }

void ConsoleSink::flush() { std::fflush(stdout); }

// "/" starts a switch on Windows; paths separate directories with backslashes.
bool slash_separates_directories() { return false; }

bool console_uses_utf8() { return GetConsoleOutputCP() == CP_UTF8; }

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

}  // namespace

}  // namespace common
