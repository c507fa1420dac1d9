#include "common/win32/win32.h"

#include <climits>

namespace common::win32 {

namespace {

// The first `size` characters of a string: the conversion functions count in int.
int length_of(std::size_t size) { return size < INT_MAX ? static_cast<int>(size) : INT_MAX; }

}  // namespace

std::wstring to_wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = length_of(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), n);
  return wide;
}

std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = length_of(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

// Without WC_NO_BEST_FIT_CHARS a character that Shift-JIS lacks would become a look-alike
// ("a" for "ä"), which could name another reply file's board.
std::optional<std::string> to_shift_jis(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int length = length_of(wide.size());
  BOOL lacking = FALSE;
  const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0,
                                    nullptr, &lacking);
  if (n == 0 || lacking) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), length, bytes.data(), n, nullptr,
                      nullptr);
  return bytes;
}

// A character beyond the 16-bit range is a pair of UTF-16 units, which the conversion would
// show as two "?": it is made one first.
std::string to_shift_jis_shown(std::wstring_view wide) {
  std::wstring units;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const wchar_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      units += L'?';
      if (c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
        ++i;
      }
    } else {
      units += c;
    }
  }
  if (units.empty()) return {};
  const int length = length_of(units.size());
  const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, units.data(), length, nullptr, 0,
                                    "?", nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, units.data(), length, bytes.data(), n, "?",
                      nullptr);
  return bytes;
}

// A short path goes to the system as it was typed, so device names (NUL, CON) and relative
// paths keep their meaning. The long form takes no "/" for "\" and no "." or "..", which
// GetFullPathNameW resolves first.
std::wstring file_name(const std::string& path) {
  const std::wstring wide = to_wide(path);
  if (wide.size() < MAX_PATH || wide.starts_with(L"\\\\?\\")) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return wide;
  full.resize(n);
  if (full.starts_with(L"\\\\.\\")) return wide;  // a device
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string system_reason(DWORD error) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text / sizeof text[0], nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r' || text[n - 1] == L' ')) --n;
  if (n == 0) return "error " + std::to_string(error);
  return to_utf8(std::wstring_view(text, n));
}

HANDLE open_shared(const std::string& path, DWORD access, DWORD disposition, DWORD& error) {
  const HANDLE handle = CreateFileW(file_name(path).c_str(), access, share_all, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) error = GetLastError();
  return handle;
}

OpenFailure open_failure(DWORD error) {
  if (error == ERROR_SHARING_VIOLATION) return {std::string(), true};
  return {system_reason(error), false,
          error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND};
}

bool same_file(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return GetFileInformationByHandle(a, &ia) != 0 && GetFileInformationByHandle(b, &ib) != 0 &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace common::win32
