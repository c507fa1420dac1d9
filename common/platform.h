// What differs between systems: files, free space, locks, signals, the console. Answered once per
// system (common/posix, common/win32, common/dos); nothing above this header
// includes a system header.
//
// A new system's platform file holds system calls only, and gives:
// - InputFile: read() of up to a count of bytes where the file stands (fail() on an error),
//   seek(), size() and can_seek();
// - AppendFile, by deriving from GuardedAppend (guarded_append.h), which keeps the rule of whole
//   items: lock(), try_lock() and unlock() (lock() may answer false where the system has no
//   locks), file_size(), truncate(), write_at_end() of one system write, where the system
//   can, reserve() of room for a write that keeps the file's size, enter_write() and
//   leave_write() for the ending signals (EndingSignals), the four calls by which a write that
//   is one unit decides its end (hold_ending_signals and the rest), and free_bytes() and
//   close();
// - arguments, open_input, open_append (with the OpenFailure the system gives), same_file,
//   open_scratch_file (a ScratchFile of write_at and read_at), handle_signals, shift_jis_path,
//   ConsoleSink (its State, constructor, destructor and write), StandardStreams,
//   steady_milliseconds, sleep_milliseconds and slash_separates_directories, as declared below;
// - where the capture log is to be read ahead on a second thread: the PositionalFile read,
//   start_thread and program_has_several_cores of read_ahead.h; elsewhere nothing of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "common/console_setup.h"
#include "common/function_ref.h"

namespace common {

// An input file (capture log, reply file, settings file) opened for reading.
class InputFile : public ByteSource {
 public:
  // Size in bytes; empty when it cannot be read.
  virtual std::optional<std::uint64_t> size() const = 0;
  // False for a pipe or a terminal, which is read once as its bytes come: seek() then fails,
  // and a reader that goes back to a mark reads it through a RereadableSource.
  virtual bool can_seek() const = 0;
};

// An output file (PC-VAN log, command script) opened for appending; created when missing.
// Every write lands at the end of the file as one system write. From begin_write() to
// end_write() a regular file is locked against the other runs that append to it (a pipe or a
// device is written without a lock), and where it ended is noted: take_back() cuts it back only
// while it still ends where this run's bytes end, and a pipe or device never. Ending signals
// wait for end_write() (see handle_signals).
class AppendFile : public ByteSink {
 public:
  // Bytes an ordinary user may still write on the file system that holds the file; empty
  // when unknown, and for a file that is not a regular file (a pipe, a terminal, a device),
  // whose file system's figure says nothing about the room it has.
  virtual std::optional<std::uint64_t> free_bytes() const = 0;
  // Closes the file; false when the system reports an error.
  virtual bool close() = 0;
  // Makes the file when it was missing and opened with Creation::when_checked; true when it
  // exists now. Else `*why` (when given) is the system's reason. The first begin_write()
  // makes it at the latest.
  virtual bool create(std::string* why) {
    (void)why;
    return true;
  }
  // The run's whole write is one unit (quentar's script): when an ending signal waits for the
  // end of the write, everything written since begin_write() is taken back before it ends the
  // program; once the write is over, the signals no longer end the run, which finishes.
  virtual void write_as_one_unit() {}
  // Called once when begin_write() has waited a second for another run's lock and waits on;
  // `waiting` must outlive the writes.
  virtual void on_long_wait(FunctionRef<void()> waiting) { (void)waiting; }
};

// The program's arguments, the program's name first, as the paths of this system's files are
// given to open_input() and open_append(): on POSIX systems argv's bytes as they are; on Windows
// the command line as the system keeps it, in UTF-16, turned into UTF-8.
std::vector<std::string> arguments(int argc, char** argv);

// Why a file could not be opened: the system's reason, in its own words, and whether another
// program holds the file open and refuses to share it (Windows), also after a short wait.
struct OpenFailure {
  std::string why;
  bool in_use = false;
};

// When open_append makes a missing file: at once, or only on AppendFile::create(), so that a
// run that its checks refuse leaves no new file behind.
enum class Creation { at_open, when_checked };

// Opens a file for reading; null when it cannot be opened or names a directory, and then
// `*failure` (when given) says why.
std::unique_ptr<InputFile> open_input(const std::string& path, OpenFailure* failure = nullptr);
// Opens a file for appending, creating it when missing (see Creation); null when that fails,
// with `*failure` as for open_input. A missing file that is to be made later is refused at once
// when its directory cannot take it. The name "-" (standard_output_name) is standard output,
// which is appended to as it is; no file "-" is made.
std::unique_ptr<AppendFile> open_append(const std::string& path, OpenFailure* failure = nullptr,
                                        Creation creation = Creation::at_open);
// True when both name one file (the same device and inode, links included).
bool same_file(const InputFile& input, const AppendFile& output);
// That directory, and why no temporary file can be made there (the system's reason).
struct ScratchFailure {
  std::string directory;
  std::string why;
};
// An unnamed temporary file in the system's place for them ($TMPDIR, else /tmp; on Windows
// the user's temporary directory); null when none can be made, and then `failure` says why.
std::unique_ptr<ScratchFile> open_scratch_file(ScratchFailure& failure);
inline std::unique_ptr<ScratchFile> open_scratch_file() {
  ScratchFailure failure;
  return open_scratch_file(failure);
}

// Sets, once at the start of a program, how it meets the signals that end it (an interrupt, a
// hang-up, a request to terminate; on Windows Ctrl-C, Ctrl-Break and the console closing).
// They end it at once, as by default, except while an output file is written, between
// AppendFile::begin_write() and end_write(): then it ends as soon as that write is over, by
// the same signal. A signal that was ignored when the program started stays ignored. A broken
// pipe and the file-size limit are ignored, so the write that meets them fails instead.
void handle_signals();

// The name of the file at `path` (as arguments() gives it) in Shift-JIS, as QUENTAR.CFG holds
// the names of reply files: on POSIX systems the bytes as they are; on Windows converted, and
// empty when the name holds a character that Shift-JIS has not.
std::optional<std::string> shift_jis_path(const std::string& path);

// Standard output (`error` false) or standard error as a sink for console texts. Each text is
// handed to the system whole, never split over two writes, and a write to standard error first
// hands the system what standard output holds, so it always comes after what was written there.
// On POSIX systems bytes reach the stream exactly as written; on DOS each newline goes out as
// CR LF, as a DOS program writes in text mode. On Windows a console is given the
// texts in UTF-16 and any other stream gets CR LF line ends (see StandardStreams). Failures to
// write to either are not the conversion's concern.
class ConsoleSink final : public ByteSink {
 public:
  explicit ConsoleSink(bool error);
  ~ConsoleSink() override;
  ConsoleSink(const ConsoleSink&) = delete;
  ConsoleSink& operator=(const ConsoleSink&) = delete;
  std::size_t write(std::string_view data) override;

  // What this system keeps of the stream besides (Windows: its handle, its kind and the texts
  // not yet handed out); StandardStreams sets it up.
  struct State;

 private:
  friend class StandardStreams;
  bool error_;
  std::unique_ptr<State> state_;
};

// Shows "    TEXT" and a line end on standard error, plain: for memory that runs out before the
// console is set up, when no console says yet how to show a message.
inline void show_plain_message(std::string_view text) {
  ConsoleSink error(true);
  error.write("    ");
  error.write(text);
  error.write("\n");
}

// A program's standard output and standard error, and what they are, found once when this
// object is made at the program's start: whether each is a terminal that obeys escape sequences
// (POSIX: isatty; Windows: a console handle that accepts them) with TERM other than "dumb";
// whether NO_COLOR, set and not empty, turns colours off; and the encoding of the Japanese texts
// (POSIX: Shift-JIS when the locale's codeset is Shift-JIS or CP932, else UTF-8; Windows: UTF-8
// for a console, which is given UTF-16 made from it and so shows the texts whatever its code
// page, and for any other stream the system's ANSI code page, 932 meaning Shift-JIS and any other
// UTF-8). Where a console has to be told to obey escape sequences, it is told so while this
// object lives.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // The console of a run whose output file is `outfile` (empty when it has none): the texts on
  // standard output and the errors on standard error; both on standard error when `outfile`
  // names standard output itself (or is "-"), so that the output holds nothing but what is
  // appended to it. A terminal that gets the texts is written unbuffered, so what is shown is
  // on the screen at once. Called once, before anything is written.
  ConsoleSetup setup(const std::string& outfile);
  // `path`, as arguments() gives it, in the encoding of the stream that setup() chose for the
  // texts, so that the line that echoes it is in one encoding: on POSIX systems as it is; on
  // Windows, for a stream in Shift-JIS, converted, with "?" for a character Shift-JIS has not.
  std::string shown_path(const std::string& path) const;
  // Hands the system what either stream holds.
  void flush();

  // What one of the streams is.
  struct Stream {
    bool terminal = false;
    bool utf8 = true;
  };

 private:
  ConsoleSink out_{false};
  ConsoleSink err_{true};
  Stream out_stream_;
  Stream err_stream_;
  // The texts go to standard error (setup() found the output file to be standard output).
  bool texts_on_errors_ = false;
  bool colours_ = true;
  // Standard output and standard error are one file (one terminal, or 2>&1).
  bool one_file_ = false;
  // The consoles' modes before they were changed, given back at the end.
  std::optional<std::uint32_t> saved_out_mode_;
  std::optional<std::uint32_t> saved_err_mode_;
};

// A clock that only goes forward, in milliseconds from an unspecified start: how long a
// terminal has waited for news of the conversion.
std::uint64_t steady_milliseconds();
// Waits that long (a signal that ends the program still ends it at once).
void sleep_milliseconds(unsigned milliseconds);

// True where "/" separates directories in a path.
bool slash_separates_directories();

}  // namespace common
