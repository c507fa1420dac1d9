// The calls of a Maildir: directories, files made afresh and moved into place, the clock, the
// process and the machine, through the wide-character functions.
#include <windows.h>

#include "common/platform.h"
#include "common/win32/win32.h"

namespace common {

namespace {

// Makes and lists directories, writes new files and moves them into place, and reads the clock,
// process id and machine name. A caller creates a file with create_new_file, writes and closes it
// through the returned object, then renames it with move_new_file. Paths are UTF-8 and pass
// through win32::file_name before each system call. Where a function takes `why`, a failure leaves
// the system's words there.
class Win32NewFile final : public NewFile {
 public:
  explicit Win32NewFile(HANDLE handle) : handle_(handle) {}
  ~Win32NewFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool write(std::string_view data) override {
    while (!data.empty()) {
      // WriteFile counts in 32 bits, so 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
      const auto chunk =
          static_cast<DWORD>(data.size() < win32::max_transfer ? data.size() : win32::max_transfer);
      DWORD written = 0;
      if (!WriteFile(handle_, data.data(), chunk, &written, nullptr) || written == 0) return false;
      data.remove_prefix(written);
    }
    return true;
  }
  bool close() override {
    const HANDLE handle = handle_;
    // Cleared before closing, so the destructor cannot close the handle twice; a second close()
    // returns true.
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

}  // namespace

bool is_directory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::file_name(path).c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it is ruled out first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool make_directory(const std::string& path, std::string& why) {
  if (CreateDirectoryW(win32::file_name(path).c_str(), nullptr)) return true;
  // Kept now, because is_directory makes a system call that can replace the last error.
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS && is_directory(path)) return true;
  why = win32::system_reason(error);
  return false;
}

bool list_directory(const std::string& dir, FunctionRef<void(std::string_view name)> each) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(win32::file_name(dir + "\\*").c_str(), &found);
  // Nothing matching counts as an empty listing; a missing directory gives a different error and
  // returns false.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = win32::to_utf8(found.cFileName);
    if (name != "." && name != ".." && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      each(name);
    }
  } while (FindNextFileW(search, &found));
  // Read before FindClose can change it. On false, `each` may already have had some names.
  const bool ended = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  return ended;
}

std::unique_ptr<NewFile> create_new_file(const std::string& path, std::string& why) {
  DWORD error = 0;
  const HANDLE handle = win32::open_shared(path, GENERIC_WRITE, CREATE_NEW, error);
  if (handle == INVALID_HANDLE_VALUE) {
    why = win32::system_reason(error);
    return nullptr;
  }
  return std::make_unique<Win32NewFile>(handle);
}

// Without MOVEFILE_REPLACE_EXISTING the move fails where `to` exists.
bool move_new_file(const std::string& from, const std::string& to, std::string& why) {
  // Without MOVEFILE_COPY_ALLOWED, a move to another volume fails instead of becoming a copy.
  if (MoveFileExW(win32::file_name(from).c_str(), win32::file_name(to).c_str(), 0)) return true;
  why = win32::system_reason(GetLastError());
  return false;
}

bool remove_file(const std::string& path) {
  return DeleteFileW(win32::file_name(path).c_str()) != 0;
}

// FILETIME counts tenths of microseconds from 1601.
WallClock wall_clock() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t from_1601_to_1970 = 116444736000000000ull;
  // For example, 15000000 ticks past 1970 give 1 second and 500000 microseconds.
  const std::uint64_t since_1970 = ticks - from_1601_to_1970;
  return {static_cast<std::int64_t>(since_1970 / 10000000),
          static_cast<std::uint32_t>(since_1970 % 10000000 / 10)};
}

std::uint64_t process_id() { return GetCurrentProcessId(); }

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  // Goes in as the buffer's capacity with the terminator, comes back as the name's length without
  // it.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return {};
  return win32::to_utf8(std::wstring_view(name, size));
}

}  // namespace common
