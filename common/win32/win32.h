// What the Windows files of the platform layer share: the program's paths and texts are UTF-8,
// and the system's wide-character functions take UTF-16; files are opened shared with every
// other program.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/platform.h"

namespace common::win32 {

// The largest piece handed to one ReadFile or WriteFile call, which count in 32 bits.
inline constexpr std::size_t max_transfer = 1u << 30;

// Another program may do what it likes with a file a run has open: read the PC-VAN log, append
// to it, rename or delete it.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// `wide` in code page 932 (Shift-JIS). Strict: empty when a character has no Shift-JIS form
// (no look-alike stands in for it). Shown: "?" in its place.
std::optional<std::string> to_shift_jis(std::wstring_view wide);
std::string to_shift_jis_shown(std::wstring_view wide);

// The name under which the file functions find the file at `path` (UTF-8) whatever its length:
// the path itself while it is shorter than MAX_PATH; else its full path in the form that has no
// length limit (\\?\C:\... or \\?\UNC\server\share\...).
std::wstring file_name(const std::string& path);

// The system's words for an error code, in UTF-8, without the line end it puts after them.
std::string system_reason(DWORD error);

// CreateFileW of `path` with every sharing allowed, one try. On failure `error` is the system's
// error code (ERROR_SHARING_VIOLATION when another program holds the file open and shares it
// with no one).
HANDLE open_shared(const std::string& path, DWORD access, DWORD disposition, DWORD& error);

// What a failed open_shared() says: the system's words, or that another program has the file
// to itself (which common/files.h tries again).
OpenFailure open_failure(DWORD error);

// True when the two handles are one file: one volume serial number and one file index.
bool same_file(HANDLE a, HANDLE b);

}  // namespace common::win32
