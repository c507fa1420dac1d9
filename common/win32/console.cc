// The Windows console: the command line in UTF-16, the standard streams and how each console
// text reaches them.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "common/command_line.h"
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

// What one standard stream is. A console counts as a terminal once it obeys escape sequences;
// its mode before is kept in `saved` to be given back. A console is given UTF-16, made from the
// texts in UTF-8, so it shows them whatever its code page; a stream that is no console gets
// the bytes of the system's ANSI code page.
StandardStreams::Stream console_stream(HANDLE handle, bool dumb,
                                       std::optional<std::uint32_t>& saved) {
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
    return {false, GetACP() != 932};
  }
  const bool terminal = !dumb && SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT |
                                                            ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  if (terminal) saved = mode;
  return {terminal, true};
}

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

}  // namespace

// The texts that wait to be handed to the system, whole, and where they go.
struct ConsoleSink::State {
  HANDLE handle = nullptr;
  bool console = false;
  std::string waiting;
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
        if (!WriteConsoleW(handle, wide.data() + done, piece, &n, nullptr) || n == 0) break;
        done += n;
      }
    } else {
      for (std::size_t done = 0; done < waiting.size();) {
        DWORD n = 0;
        const auto piece = static_cast<DWORD>(waiting.size() - done);
        if (!WriteFile(handle, waiting.data() + done, piece, &n, nullptr) || n == 0) break;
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
StandardStreams::StandardStreams() {
  const char* term = std::getenv("TERM");
  const bool dumb = term != nullptr && std::strcmp(term, "dumb") == 0;
  const char* no_color = std::getenv("NO_COLOR");
  colours_ = no_color == nullptr || *no_color == '\0';
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  out_stream_ = console_stream(out, dumb, saved_out_mode_);
  err_stream_ = console_stream(err, dumb, saved_err_mode_);
  out_.state_->console = is_console(out);
  err_.state_->console = is_console(err);
  out_.state_->other = err_.state_.get();
  err_.state_->other = out_.state_.get();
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
    setup.texts = setup.errors;
    texts_on_errors_ = true;
  } else {
    setup.texts = stream(out_, out_stream_);
    setup.apart = !one_file_;
  }
  return setup;
}

std::string StandardStreams::shown_path(const std::string& path) const {
  if ((texts_on_errors_ ? err_stream_ : out_stream_).utf8) return path;
  return win32::to_shift_jis_shown(win32::to_wide(path));
}

void StandardStreams::flush() {
  out_.state_->hand_out();
  err_.state_->hand_out();
}

}  // namespace common
