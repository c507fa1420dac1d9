#include "tests/test_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test {

std::optional<std::string> iconv_convert(const char* to, const char* from, std::string_view bytes) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert");
  std::string in(bytes);
  std::string out(4 * bytes.size() + 16, '\0');
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const bool whole =
      iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1) &&
      iconv(cd, nullptr, nullptr, &out_at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!whole || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    std::string text;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
        text += (b >= 0x20 && b < 0x7f) ? static_cast<char>(b) : '.';
      } else {
        out += "   ";
      }
    }
    out += " |" + text + "|\n";
  }
  return out;
}

::testing::AssertionResult same_bytes(const char* expected_expression,
                                      const char* actual_expression, std::string_view expected,
                                      std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // Up to 1 KiB is shown whole; beyond, four rows before the row of the first difference and
  // twelve from it.
  constexpr std::size_t whole = 1024;
  const bool long_bytes = expected.size() > whole || actual.size() > whole;
  const std::size_t from = long_bytes ? (at / 16 >= 4 ? (at / 16 - 4) * 16 : 0) : 0;
  const std::size_t count = long_bytes ? 16 * 16 : std::string_view::npos;
  const auto shown = [&](std::string_view bytes) {
    return hex(from < bytes.size() ? bytes.substr(from, count) : std::string_view());
  };
  auto failure = ::testing::AssertionFailure();
  failure << expected_expression << " and " << actual_expression << " differ from byte " << at
          << " (" << expected.size() << " and " << actual.size() << " bytes)";
  if (long_bytes) failure << "; from byte " << from;
  failure << "\n"
          << expected_expression << ":\n"
          << shown(expected) << actual_expression << ":\n"
          << shown(actual);
  return failure;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mq-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The command line that starts `program`: the program itself, or the launcher and the
// Windows program of that name (see run_program).
static std::vector<std::string> command_for(const std::string& program) {
  const char* program_dir = std::getenv("E2E_PROGRAM_DIR");
  if (program_dir == nullptr || *program_dir == '\0') return {program};
  const std::string exe =
      std::string(program_dir) + "/" + std::filesystem::path(program).filename().string() + ".exe";
  const char* launcher = std::getenv("E2E_LAUNCHER");
  if (launcher == nullptr || *launcher == '\0') return {exe};
  std::string launcher_path = launcher;
  if (launcher_path.find('/') == std::string::npos) {
    // execve does not search PATH, so the launcher is looked up here.
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string entry; std::getline(path, entry, ':');) {
      const std::string candidate = entry + "/" + launcher_path;
      if (::access(candidate.c_str(), X_OK) == 0) {
        launcher_path = candidate;
        break;
      }
    }
  }
  return {launcher_path, exe};
}

bool windows_programs() {
  const char* program_dir = std::getenv("E2E_PROGRAM_DIR");
  return program_dir != nullptr && *program_dir != '\0';
}

namespace {

// One end of a stream that the parent reads, and what it has read from it.
struct Reader {
  int fd = -1;
  std::string* into = nullptr;
};

// Reads every reader until all are at their end. A pseudo-terminal's master reports an error
// (EIO) once the program and its children have closed the terminal: that is its end.
void read_all(std::vector<Reader> readers) {
  while (!readers.empty()) {
    std::vector<pollfd> fds;
    for (const Reader& r : readers) fds.push_back({r.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(readers[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(readers[i].fd);
        readers.erase(readers.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      readers[i].into->append(buffer, static_cast<std::size_t>(n));
    }
  }
}

void open_pipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace

void open_terminal(int& master, int& slave) {
  termios settings{};
  ::cfmakeraw(&settings);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, &settings, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
}

int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const StartOptions& options) {
  std::vector<std::string> argv_strings =
      options.of_this_system ? std::vector<std::string>{program} : command_for(program);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings{"LC_ALL=" + options.locale, "PATH=/usr/bin:/bin"};
  env_strings.insert(env_strings.end(), options.environment.begin(), options.environment.end());
  if (windows_programs() && !options.of_this_system) {
    // The launcher finds its prefix and settings through these.
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view var = *e;
      if (var.starts_with("HOME=") || var.starts_with("WINE")) env_strings.emplace_back(var);
    }
  }
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  const bool ignore_file_size_signal = windows_programs() && options.file_size_limit;

  // Between fork and exec only calls that are safe in a child of a threaded program.
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(options.stdin_fd >= 0 ? options.stdin_fd : null_fd, 0);
    ::dup2(options.stdout_fd >= 0 ? options.stdout_fd : null_fd, 1);
    ::dup2(options.stderr_fd >= 0 ? options.stderr_fd : null_fd, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
    // Wine does not expect the signal: ignored, the write fails as the programs here make it.
    if (ignore_file_size_signal) ::signal(SIGXFSZ, SIG_IGN);
    if (options.file_size_limit) {
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(*options.file_size_limit);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

Ending run_with_input_pipe(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir, std::string_view input, StartOptions options) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
  options.stdin_fd = fds[0];
  const int pid = start_program(program, args, dir, options);
  ::close(fds[0]);
  std::thread writer([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = ::write(fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fds[1]);
  });
  const Ending ending = wait_program(pid);
  writer.join();
  return ending;
}

Ending wait_program(int pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return {};
  }
  Ending ending;
  if (WIFEXITED(wstatus)) ending.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) ending.signal = WTERMSIG(wstatus);
  return ending;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const RunOptions& options) {
  // For each of standard output and standard error: the parent's end and the child's.
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int terminal[2] = {-1, -1};
  int output_file = -1;
  const Streams streams = options.streams;
  if (streams != Streams::pipes) open_terminal(terminal[0], terminal[1]);
  if (!options.output_file.empty()) {
    output_file =
        ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output_file < 0) throw std::runtime_error("cannot open " + options.output_file);
  } else if (streams != Streams::terminal && streams != Streams::terminal_output) {
    open_pipe(out);
  }
  if (streams != Streams::terminal && streams != Streams::terminal_errors) open_pipe(err);

  StartOptions start;
  start.stdout_fd = output_file >= 0 ? output_file : (out[1] >= 0 ? out[1] : terminal[1]);
  start.stderr_fd = err[1] >= 0 ? err[1] : terminal[1];
  start.locale = options.locale;
  start.file_size_limit = options.file_size_limit;
  start.environment = options.environment;
  start.of_this_system = options.of_this_system;
  const int pid = start_program(program, args, dir, start);

  RunResult result;
  for (const int fd : {out[1], err[1], terminal[1], output_file}) {
    if (fd >= 0) ::close(fd);
  }
  std::vector<Reader> readers;
  if (out[0] >= 0) readers.push_back({out[0], &result.out});
  if (err[0] >= 0) readers.push_back({err[0], &result.err});
  if (terminal[0] >= 0) {
    readers.push_back(
        {terminal[0], streams == Streams::terminal_errors ? &result.err : &result.out});
  }
  read_all(readers);
  result.status = wait_program(pid).status;
  if (windows_programs() && !options.of_this_system) {
    if (out[0] >= 0 && !options.output_is_file_form) result.out = console_lines(result.out);
    if (err[0] >= 0) result.err = console_lines(result.err);
  }
  return result;
}

std::string console_lines(std::string_view texts) {
  std::string lines;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == '\n' && (i == 0 || texts[i - 1] != '\r')) {
      ADD_FAILURE() << "a line end without CR in the console texts\n" << hex(texts);
    }
    if (texts[i] == '\r' && i + 1 < texts.size() && texts[i + 1] == '\n') continue;
    lines += texts[i];
  }
  return lines;
}

}  // namespace test

namespace test {

bool read_until(int fd, std::string& into, std::string_view wanted, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (into.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace test

namespace test {

std::string reason(std::string_view program, std::string_view path, std::string_view why) {
  std::string line(program);
  line += ": ";
  line += path;
  line += ": ";
  line += windows_programs() ? std::string_view("…") : why;
  return line + "\n";
}

// Each line that begins with a program's name and a colon keeps what comes up to its second
// ": ", the path's end.
std::string reasons_hidden(std::string_view err) {
  if (!windows_programs()) return std::string(err);
  std::string out;
  while (!err.empty()) {
    const std::size_t end = err.find('\n');
    std::string_view line = err.substr(0, end);
    err = end == std::string_view::npos ? std::string_view() : err.substr(end + 1);
    if (line.starts_with("morlex: ") || line.starts_with("quentar: ")) {
      const std::size_t path_end = line.find(": ", line.find(": ") + 2);
      if (path_end != std::string_view::npos) line = line.substr(0, path_end + 2);
      out += line;
      out += "…\n";
    } else {
      out += line;
      if (end != std::string_view::npos) out += '\n';
    }
  }
  return out;
}

}  // namespace test
