// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// The bytes as hex pairs, 16 to a row with their printable ASCII beside them, so a mismatch
// shows both sides byte for byte.
std::string hex(std::string_view bytes);

// Compares two byte strings and, when they differ, says from which byte and shows both in hex:
// whole, or for long ones the rows around that byte.
::testing::AssertionResult same_bytes(const char* expected_expression,
                                      const char* actual_expression, std::string_view expected,
                                      std::string_view actual);
#define EXPECT_BYTES(expected, actual) EXPECT_PRED_FORMAT2(::test::same_bytes, expected, actual)
#define ASSERT_BYTES(expected, actual) ASSERT_PRED_FORMAT2(::test::same_bytes, expected, actual)

// `bytes` converted by the C library's iconv from the encoding `from` to `to` (as iconv names
// them: "CP932", "UTF-8"), every byte of them; nothing when iconv refuses any.
std::optional<std::string> iconv_convert(const char* to, const char* from, std::string_view bytes);

// Console escape sequences, named as the tests read them.
inline constexpr std::string_view esc_clear = "\x1b[2J";
inline constexpr std::string_view esc_row1 = "\x1b[1;1H";
inline constexpr std::string_view esc_row3 = "\x1b[3;1H";
inline constexpr std::string_view esc_red = "\x1b[31m";
inline constexpr std::string_view esc_yellow = "\x1b[33m";
inline constexpr std::string_view esc_cyan_bg = "\x1b[46m";
inline constexpr std::string_view esc_yellow_bg = "\x1b[43m";
inline constexpr std::string_view esc_reset = "\x1b[m";

// A fresh directory under the system's temporary directory, removed with its files at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool file_exists(const std::string& path);

// The result of running a program.
struct RunResult {
  std::string out;  // standard output, byte for byte (with Streams::terminal, both streams)
  std::string err;  // standard error, byte for byte, where it is a stream of its own
  int status = -1;  // exit status; -1 when it did not exit normally
};

// Where a run's standard output and standard error go. A pseudo-terminal is read byte for
// byte, with no newline translation.
enum class Streams {
  pipes,            // each a pipe of its own
  terminal,         // both one pseudo-terminal, read into RunResult::out
  terminal_output,  // standard output a pseudo-terminal, standard error a pipe
  terminal_errors,  // standard output a pipe, standard error a pseudo-terminal
};

struct RunOptions {
  std::string locale = "C";
  // The program may not grow a file beyond this many bytes: a write that would is cut short
  // there and the next one fails, as on a full disk.
  std::optional<std::uint64_t> file_size_limit;
  Streams streams = Streams::pipes;
  // More of the program's environment, as NAME=value (TERM, NO_COLOR, LOCPATH).
  std::vector<std::string> environment;
  // When not empty, standard output is this file, emptied first, instead of a pipe.
  std::string output_file;
  // Standard output carries the bytes of a PC-VAN log or script ("-" as the output), not
  // console texts: they are handed back as they came, on every system.
  bool output_is_file_form = false;
  // `program` is a program of this system (a reader of what the programs wrote), started as
  // it is also where the Windows programs are tested.
  bool of_this_system = false;
};

// Runs `program` with `args` in directory `dir`, with LC_ALL set to `options.locale`, PATH to
// the system's directories, the rest of `options.environment`, and nothing on standard input.
//
// The same end-to-end tests run the Windows programs: when E2E_PROGRAM_DIR names the directory
// that holds morlex.exe and quentar.exe, `program` stands for the .exe of its name there, started
// through E2E_LAUNCHER (for example "wine"), which then also gets HOME and every WINE* variable.
// Their console texts through a pipe end their lines in CR LF, as Windows text files do: each is
// checked for it (a failure of the test where a line ends otherwise) and handed back with "\n"
// line ends, through console_lines(), so that one expected text serves both builds.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const RunOptions& options);
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir, const std::string& locale = "C",
                             std::optional<std::uint64_t> file_size_limit = std::nullopt) {
  RunOptions options;
  options.locale = locale;
  options.file_size_limit = file_size_limit;
  return run_program(program, args, dir, options);
}

// `texts` with every CR LF made "\n"; a "\n" without a CR before it fails the running test.
std::string console_lines(std::string_view texts);

// True when run_program starts the Windows programs. A test that needs what they cannot have
// (tmpfs, /dev/full, a POSIX path) skips with GTEST_SKIP() and says why.
bool windows_programs();

// An absolute path of this system's files as the programs run take it: for the Windows
// programs under Wine, on its drive Z:, the root of this file system, with backslashes, as
// there an argument that begins with "/" is a switch.
inline std::string program_path(std::string path) {
  if (!windows_programs()) return path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// A file that opens but cannot be read, named as the programs run take paths: a namespace
// file of /proc, which the kernel refuses to read whoever opened it, so under Wine too (whose
// server opens the files its programs read) every read fails the same way.
inline std::string unreadable_file() { return program_path("/proc/self/ns/mnt"); }

// `text` `times` times over.
inline std::string repeat(std::string_view text, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += text;
  return s;
}

// How a program started with start_program() gets its standard streams, and the limit on the
// size of the files it writes and the environment (as run_program's).
struct StartOptions {
  int stdin_fd = -1;   // /dev/null when -1
  int stdout_fd = -1;  // /dev/null when -1
  int stderr_fd = -1;  // /dev/null when -1
  std::string locale = "C";
  std::optional<std::uint64_t> file_size_limit;
  std::vector<std::string> environment;  // as RunOptions::environment
  bool of_this_system = false;           // as RunOptions::of_this_system
};

// Starts `program` as run_program does, without waiting for it. The signals that end a program
// and SIGPIPE are at their default actions in it, as SIGXFSZ is for the programs built here
// (the Windows programs' launcher gets it ignored). Returns its process ID; throws when it
// cannot be started.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const StartOptions& options = {});

// A pseudo-terminal of 80 columns and 24 rows that passes output bytes as they are, for a
// program started with start_program(). Both ends are closed on exec; the child gets the
// terminal through dup2. Throws when none can be had.
void open_terminal(int& master, int& slave);

// Reads from `fd` into `into` until it holds `wanted`, the end comes, or `seconds` have passed;
// true when `wanted` came.
bool read_until(int fd, std::string& into, std::string_view wanted, int seconds = 10);

// The line after a message that names the file and the system's reason, as err(3) writes it:
// "morlex: nowhere/out.log: No such file or directory". The Windows programs give the reason in
// the system's words, so there it stands as "…" both here and in what reasons_hidden() makes
// of a program's standard error.
std::string reason(std::string_view program, std::string_view path, std::string_view why);
std::string reasons_hidden(std::string_view err);

// How a started program ended: its exit status, or -1 and the signal that killed it.
struct Ending {
  int status = -1;
  int signal = 0;
};
Ending wait_program(int pid);

// Runs `program` as start_program() does, its standard input a pipe that `input` is written to
// (and then closed) while it runs, and waits for it.
Ending run_with_input_pipe(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir, std::string_view input,
                           StartOptions options = {});

}  // namespace test
