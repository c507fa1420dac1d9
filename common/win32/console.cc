// The Windows console: the command line in UTF-16, the standard streams and how each console
// text reaches them.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "common/platform.h"
#include "common/win32/win32.h"

namespace common {

namespace {

// Progress dots wait for the next text, or until this many are waiting, on a console; texts
// for a file or a pipe wait until this many bytes are waiting or the other stream is written.
constexpr std::size_t console_waiting = 64;
constexpr std::size_t stream_waiting = 4096;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// Whether a standard stream is a console that obeys escape sequences once it is asked to; its
// mode before is kept in `saved` to be given back.
bool obeys_escapes(HANDLE handle, std::optional<std::uint32_t>& saved) {
  DWORD mode = 0;
  if (!is_console(handle) || !GetConsoleMode(handle, &mode)) return false;
  const bool obeys =
      SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  if (obeys) saved = mode;
  return obeys;
}

}  // namespace

// The texts that wait to be handed to the system, whole, and where they go; what the stream is,
// and the console's mode before it was asked to obey escape sequences, given back at the end.
struct ConsoleSink::State {
  HANDLE handle = nullptr;
  bool console = false;
  bool terminal = false;
  std::optional<std::uint32_t> saved_mode;
  std::string waiting;
  DWORD failed = 0;  // the error of a hand-out that the system did not take whole
  // The other standard stream, whose waiting texts go out before any of this one's.
  State* other = nullptr;

  // One WriteConsoleW or WriteFile for all that waits, unless the system takes less at a time.
  void hand_out() {
    if (waiting.empty()) return;
    if (console) {
      const std::wstring wide = win32::to_wide(waiting);
      for (std::size_t done = 0; done < wide.size();) {
        DWORD n = 0;
        const auto piece =
            static_cast<DWORD>(wide.size() - done < 0x8000 ? wide.size() - done : 0x8000);
        if (!WriteConsoleW(handle, wide.data() + done, piece, &n, nullptr) || n == 0) {
          failed = GetLastError();
          break;
        }
        done += n;
      }
    } else {
      for (std::size_t done = 0; done < waiting.size();) {
        DWORD n = 0;
        const auto piece = static_cast<DWORD>(waiting.size() - done);
        if (!WriteFile(handle, waiting.data() + done, piece, &n, nullptr) || n == 0) {
          failed = GetLastError();
          break;
        }
        done += n;
      }
    }
    waiting.clear();
  }
};

ConsoleSink::ConsoleSink(bool error) : error_(error), state_(std::make_unique<State>()) {
  state_->handle = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

ConsoleSink::~ConsoleSink() { state_->hand_out(); }

// A text is never split: a console decodes each write by itself, and the half of a character
// or of an escape sequence would show as garbage. A file or a pipe gets the CR LF line ends of
// Windows text files.
std::size_t ConsoleSink::write(std::string_view data) {
  State& s = *state_;
  if (s.other != nullptr) s.other->hand_out();
  if (s.console) {
    s.waiting += data;
  } else {
    for (const char c : data) {
      if (c == '\n') s.waiting += '\r';
      s.waiting += c;
    }
  }
  if (s.console ? data.size() > 1 || s.waiting.size() >= console_waiting
                : s.waiting.size() >= stream_waiting) {
    s.hand_out();
  }
  return data.size();
}

// The command line as the system keeps it, split by the rules of the C runtime's own argv.
std::vector<std::string> arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
  LocalFree(wide);
  return args;
}

std::optional<std::string> shift_jis_path(const std::string& path) {
  return win32::to_shift_jis(win32::to_wide(path));
}

// A console is asked to obey escape sequences; one that refuses is written to as a stream that
// is no terminal.
SystemStreams::SystemStreams() {
  for (ConsoleSink* sink : {&out_, &err_}) {
    ConsoleSink::State& state = *sink->state_;
    state.console = is_console(state.handle);
    state.terminal = obeys_escapes(state.handle, state.saved_mode);
  }
  out_.state_->other = err_.state_.get();
  err_.state_->other = out_.state_.get();
}

// Standard error's mode was read after standard output's was changed, which may have been the
// same console's: it is given back first, so the console ends as it was.
SystemStreams::~SystemStreams() {
  flush();
  for (ConsoleSink* sink : {&err_, &out_}) {
    const ConsoleSink::State& state = *sink->state_;
    if (state.saved_mode) SetConsoleMode(state.handle, *state.saved_mode);
  }
}

// A console shows any text, as it is given UTF-16; a stream that is no console gets the bytes
// of the system's ANSI code page.
SystemStreams::Kind SystemStreams::kind(bool error) const {
  const ConsoleSink::State& state = *(error ? err_ : out_).state_;
  return {state.terminal, state.console};
}

bool SystemStreams::one_file() const { return out_.state_->console && err_.state_->console; }
bool SystemStreams::messages_on_output() const { return false; }
// The sinks hand their texts out as they see fit (ConsoleSink::write).
void SystemStreams::hand_out_at_once(bool) {}
void SystemStreams::buffer(bool) {}

void SystemStreams::flush() {
  out_.state_->hand_out();
  err_.state_->hand_out();
}

std::string SystemStreams::output_failure() {
  out_.state_->hand_out();
  const DWORD failed = out_.state_->failed;
  return failed != 0 ? win32::system_reason(failed) : std::string();
}

bool console_shows_shift_jis() { return GetACP() == 932; }

// True when `path` names the disk file that standard output is.
bool names_standard_output(const std::string& path) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK) {
    return false;
  }
  // No access asked for: another program's refusal to share the file does not apply.
  const HANDLE named = CreateFileW(win32::file_name(path).c_str(), 0, win32::share_all, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = win32::same_file(out, named);
  CloseHandle(named);
  return same;
}

std::string shown_path(const std::string& path, bool utf8) {
  if (utf8) return path;
  return win32::to_shift_jis_shown(win32::to_wide(path));
}

bool program_names_end_in_exe() { return true; }

}  // namespace common
