#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);
bool is_console(HANDLE handle);
StandardStreams::Stream console_stream(HANDLE handle, bool dumb,
                                       std::optional<std::uint32_t>& saved);
bool names_standard_output(const std::string& path);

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
    if (GetFileType(handle_) != FILE_TYPE_DISK) return std::nullopt;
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
  return same_identity(a, b);
}

void ConsoleSink::write(std::string_view data) {
  if (error_) std::fflush(stdout);
  std::fwrite(data.data(), 1, data.size(), error_ ? stderr : stdout);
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
  if (!outfile.empty() && names_standard_output(outfile)) {
    // Unbuffered, standard error would take one system call for every progress dot.
    std::setvbuf(stderr, nullptr, _IOFBF, BUFSIZ);
    setup.texts = setup.errors;
  } else {
    setup.texts = stream(out_, out_stream_);
    setup.apart = !one_file_;
  }
  return setup;
}

void StandardStreams::flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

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
  if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK) {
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

}  // namespace

}  // namespace common
