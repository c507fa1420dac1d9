// The console's streams on a POSIX system: standard output and standard error through stdio,
// terminals told by isatty, the codeset by the locale.
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "common/standard_streams.h"

namespace common {

namespace {

bool same_inode(int a, int b) {
  struct stat sa, sb;
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FILE* stream_of(bool error) { return error ? stderr : stdout; }

}  // namespace

// Nothing is kept beside what stdio keeps.
struct ConsoleSink::State {};
ConsoleSink::ConsoleSink(bool error) : error_(error) {}
ConsoleSink::~ConsoleSink() = default;

// Most writes are one progress dot, which goes in as one byte rather than through a call of
// fwrite, which costs many times more. Only the program's one thread writes the console, so the
// streams are not locked for it. Buffering, and so what a terminal shows when, stays that of
// stdio.
std::size_t ConsoleSink::write(std::string_view data) {
  FILE* const stream = stream_of(error_);
  if (error_) std::fflush(stdout);
  if (data.size() == 1) {
    putc_unlocked(data[0], stream);
  } else {
    std::fwrite(data.data(), 1, data.size(), stream);
  }
  return data.size();
}

// A terminal obeys escape sequences as it is, and both streams pass bytes unchanged.
SystemStreams::SystemStreams() = default;
SystemStreams::~SystemStreams() { flush(); }

SystemStreams::Kind SystemStreams::kind(bool error) const {
  return {::isatty(error ? 2 : 1) == 1, false};
}

bool SystemStreams::one_file() const { return same_inode(1, 2); }
bool SystemStreams::messages_on_output() const { return false; }
void SystemStreams::hand_out_at_once(bool error) {
  std::setvbuf(stream_of(error), nullptr, _IONBF, 0);
}
void SystemStreams::buffer(bool error) { std::setvbuf(stream_of(error), nullptr, _IOFBF, BUFSIZ); }

void SystemStreams::flush() {
  std::fflush(stdout);
  std::fflush(stderr);
}

// A failure of an earlier write keeps the stream's error flag, but not its reason.
std::string SystemStreams::output_failure() {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return {};
  return std::strerror(errno != 0 ? errno : EIO);
}

// The locale is loaded to ask its codeset only when its name leaves it open, which costs a
// run a dozen pages: the name is the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty, as setlocale takes it, and with none, "C" or "POSIX" it is the C locale, whose console
// shows UTF-8; so does one whose codeset says UTF-8, in any spelling.
bool console_shows_shift_jis() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && *name != '\0') break;
    name = nullptr;
  }
  if (name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) {
    return false;
  }
  const char* dot = std::strchr(name, '.');
  if (dot != nullptr && is_utf8_codeset(dot + 1)) return false;
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && is_shift_jis_codeset(codeset);
}

// The very file (a regular file, a pipe or a terminal; not /dev/null or another device, which
// keeps nothing apart), or, where standard output is a pipe or a terminal, the names
// /dev/stdout and /dev/fd/1 that stand for it.
bool names_standard_output(const std::string& path) {
  struct stat out;
  if (::fstat(1, &out) != 0) return false;
  const bool stream = S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode) || ::isatty(1) == 1;
  if (!stream && !S_ISREG(out.st_mode)) return false;
  struct stat named;
  if (::stat(path.c_str(), &named) == 0 && named.st_dev == out.st_dev &&
      named.st_ino == out.st_ino) {
    return true;
  }
  return stream && (path == "/dev/stdout" || path == "/dev/fd/1");
}

// A terminal shows a name's bytes as they are, whatever its encoding.
std::string shown_path(const std::string& path, bool /*utf8*/) { return path; }

bool program_names_end_in_exe() { return false; }

}  // namespace common
