// What differs between systems: files, free space, locks, signals, the console's streams, a
// clock. Each system's folder (common/posix, common/win32, common/dos) gives the calls below,
// one system call or a few each, and decides nothing: what a program does with them (which
// stream gets which text, when to wait and how long, what a failure is called) is written once,
// in the portable files over them (files.h, guarded_append.h, standard_streams.h). Nothing
// above this header includes a system header.
//
// A new system's folder gives:
// - InputFile: read(), seek(), size(), can_seek();
// - an AppendFile made by deriving from GuardedAppend (guarded_append.h), which asks it for the
//   lock, the file's size, a cut, one write at the end, room set aside, free bytes, closing,
//   making a missing file, and the ending signals' six calls;
// - arguments, open_input_file, open_append_file, open_standard_output, same_file,
//   open_scratch_file, handle_signals, shift_jis_path;
// - ConsoleSink, SystemStreams, console_codeset, names_standard_output, shown_path and
//   program_names_end_in_exe;
// - steady_milliseconds, sleep_milliseconds, slash_separates_directories;
// - where the system has mailboxes (system_facts.h), the Maildir's calls: is_directory,
//   make_directory, list_directory, create_new_file, move_new_file, remove_file,
//   begin_uninterrupted, end_uninterrupted, wall_clock, process_id and host_name;
// - where the capture log is read ahead on a second thread, start_thread and
//   program_has_several_cores of fast/read_ahead.h (and its sources, fast/read_ahead.cc);
//   elsewhere nothing of it;
// - a CMakeLists.txt that adds its sources, names its memory model and defines
//   system_program(), and an extras.cmake (see common/posix).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_io.h"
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
  // Why a read or a seek failed, in the system's words; empty when it gave none (MS-DOS).
  virtual std::string reason() const { return {}; }
};

// Why a file could not be opened: the system's reason, in its own words; or that another
// program holds the file open and shares it with no one (Windows), which files.h words.
struct OpenFailure {
  std::string why;
  bool in_use = false;
  // The file is not there (nor, for a file to be made, its directory); where the system does
  // not say so, false.
  bool missing = false;
};

// An output file (PC-VAN log, command script) opened for appending; created when missing.
// Every write lands at the end of the file as one system write. From begin_write() to
// end_write() a regular file is locked against the other runs that append to it (a pipe or a
// device is written without a lock), and where it ended is noted: take_back() cuts it back only
// while it still ends where this run's bytes end, and a pipe or device never. Ending signals
// wait for end_write() (see handle_signals). Each system's files derive from GuardedAppend.
class AppendFile : public ByteSink {
 public:
  // Bytes an ordinary user may still write on the file system that holds the file; empty
  // when unknown, and for a file that is not a regular file (a pipe, a terminal, a device),
  // whose file system's figure says nothing about the room it has.
  virtual std::optional<std::uint64_t> free_bytes() const = 0;
  // Closes the file; false when the system reports an error.
  virtual bool close() = 0;
  // Makes the file when it was missing and opened with Creation::when_checked, exclusively (it
  // is new), or, when another program made it since, opens what is there: a caller that must
  // not append to a file it reads looks again (same_file) once this is done. True when it
  // exists now, else `*failure` (when given) says why. The first begin_write() makes it at the
  // latest.
  virtual bool create(OpenFailure* failure) {
    (void)failure;
    return true;
  }
  // The run's whole write is one unit (quentar's script): when an ending signal waits for the
  // end of the write, everything written since begin_write() is taken back before it ends the
  // program; once the write is over, the signals no longer end the run, which finishes.
  virtual void write_as_one_unit() {}
  // Called once when begin_write() has waited a second for another run's lock and waits on;
  // `waiting` must outlive the writes.
  virtual void on_long_wait(FunctionRef<void()> waiting) { (void)waiting; }
  // The lock that begin_write() takes could not be had (the system has no locks left, or saw
  // a deadlock): nothing was written since, and the writes fail until end_write().
  virtual bool lock_failed() const { return false; }
  // Why the last lock, write, cut or close of the file failed, in the system's words; empty
  // when it gave none (MS-DOS).
  virtual std::string reason() const { return {}; }
};

// The program's arguments, the program's name first, as the paths of this system's files are
// given to the open calls: on POSIX systems argv's bytes as they are; on Windows the command
// line as the system keeps it, in UTF-16, turned into UTF-8.
std::vector<std::string> arguments(int argc, char** argv);

// When an output file that is missing is made: at once, or only on AppendFile::create(), so
// that a run that its checks refuse leaves no new file behind.
enum class Creation { at_open, when_checked };

// One try at opening a file for reading; null when it cannot be opened or names a directory,
// and then `*failure` (when given) says why.
std::unique_ptr<InputFile> open_input_file(const std::string& path, OpenFailure* failure);
// One try at opening a file for appending, creating it when missing (see Creation); null when
// that fails, with `*failure` as for open_input_file. A missing file that is to be made later
// is refused at once when its directory cannot take it.
std::unique_ptr<AppendFile> open_append_file(const std::string& path, OpenFailure* failure,
                                             Creation creation);
// Standard output as a file that is appended to as it is (a regular file at its end).
std::unique_ptr<AppendFile> open_standard_output(OpenFailure* failure);
// True when both name one file (the same device and inode, links included).
bool same_file(const InputFile& input, const AppendFile& output);

// That directory, and why no temporary file can be made there (the system's reason).
struct ScratchFailure {
  std::string directory;
  std::string why;
};
// An unnamed temporary file in the system's place for them ($TMPDIR, else /tmp; on Windows
// the user's temporary directory); null when none can be made, and then `failure` says why.
// A write or read of the file that fails later (its file system full) says why there too, so
// `failure` must outlive the file.
std::unique_ptr<ScratchFile> open_scratch_file(ScratchFailure& failure);
inline std::unique_ptr<ScratchFile> open_scratch_file() {
  static ScratchFailure untold;
  return open_scratch_file(untold);
}

// Sets, once at the start of a program, how it meets the signals that end it (an interrupt, a
// hang-up, a request to terminate; on Windows Ctrl-C, Ctrl-Break and the console closing).
// They end it at once, as by default, except while an output file is written, between
// AppendFile::begin_write() and end_write(): then it ends as soon as that write is over, by
// the same signal. A signal that was ignored when the program started stays ignored. A broken
// pipe and the file-size limit are ignored, so the write that meets them fails instead. Where
// the system has no way of its own to end a program by a signal (MS-DOS), it ends with
// interrupted_status.
void handle_signals();
inline constexpr int interrupted_status = 1;

// The name of the file at `path` (as arguments() gives it) in Shift-JIS, as QUENTAR.CFG holds
// the names of reply files: on POSIX systems the bytes as they are; on Windows converted, and
// empty when the name holds a character that Shift-JIS has not.
std::optional<std::string> shift_jis_path(const std::string& path);

// Standard output (`error` false) or standard error as a sink for console texts. Each text is
// handed to the system whole, never split over two writes, and a write to standard error first
// hands the system what standard output holds, so it always comes after what was written there.
// On POSIX systems bytes reach the stream exactly as written; on DOS each newline goes out as
// CR LF, as a DOS program writes in text mode. On Windows a console is given the texts in
// UTF-16 and any other stream gets CR LF line ends. Failures to write to either are not the
// conversion's concern.
class ConsoleSink final : public ByteSink {
 public:
  explicit ConsoleSink(bool error);
  ~ConsoleSink() override;
  ConsoleSink(const ConsoleSink&) = delete;
  ConsoleSink& operator=(const ConsoleSink&) = delete;
  std::size_t write(std::string_view data) override;

  // What this system keeps of the stream besides (Windows: its handle, its kind and the texts
  // not yet handed out); SystemStreams sets it up.
  struct State;

 private:
  friend class SystemStreams;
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

// The program's standard output and standard error as the system has them, found once when
// this object is made at the program's start. Where a console has to be told to obey escape
// sequences (Windows), it is told so while this object lives.
class SystemStreams {
 public:
  SystemStreams();
  ~SystemStreams();
  SystemStreams(const SystemStreams&) = delete;
  SystemStreams& operator=(const SystemStreams&) = delete;

  // What one stream is: a terminal that obeys escape sequences (POSIX: isatty; Windows: a
  // console that accepts them; DOS: the console, always, through its ANSI driver); one that
  // shows any text it is given in UTF-8 (a Windows console, which is written in UTF-16).
  struct Kind {
    bool terminal = false;
    bool shows_utf8 = false;
  };
  Kind kind(bool error) const;
  // Both are one file (one terminal, or 2>&1).
  bool one_file() const;
  // Standard error cannot be sent apart from the console (DOS), so a program's messages go to
  // standard output with its other texts, which `>` can send to a file.
  bool messages_on_output() const;
  ConsoleSink& sink(bool error) { return error ? err_ : out_; }
  // How a stream is buffered: each text handed to the system at once, for a terminal that is
  // to show it now; or in the system's large buffers, for standard error when it carries the
  // texts of standard output, with a progress dot in nearly every text. Where the sinks keep
  // their own order of handing out (Windows, DOS) this changes nothing.
  void hand_out_at_once(bool error);
  void buffer(bool error);
  // Hands the system what either stream holds.
  void flush();
  // Hands the system what standard output holds: the system's reason when standard output
  // did not take all that was written to it (a full device, a closed pipe), else empty; empty
  // also where the system gives no reason (MS-DOS).
  std::string output_failure();

 private:
  // What the system keeps of the streams is in their sinks' states (Windows: the consoles'
  // modes, given back at the end).
  ConsoleSink out_{false};
  ConsoleSink err_{true};
};

// Whether the console shows Shift-JIS on a stream that is not shows_utf8, by its codeset
// (is_shift_jis_codeset of standard_streams.h): POSIX, the locale's (where the environment
// leaves it open, a name that is "C" or says UTF-8 needing no look); Windows, the system's ANSI
// code page; MS-DOS, always.
bool console_shows_shift_jis();
// True when `path` names the file that standard output is, by another name.
bool names_standard_output(const std::string& path);
// `path`, as arguments() gives it, in the encoding of a console stream (`utf8` or Shift-JIS),
// so that the line that echoes it is in one encoding: on POSIX systems and DOS as it is; on
// Windows, for Shift-JIS, converted, with "?" for a character Shift-JIS has not.
std::string shown_path(const std::string& path, bool utf8);
// The system names programs NAME.EXE (Windows, DOS), as their usage texts then do.
bool program_names_end_in_exe();

// A clock that only goes forward, in milliseconds from an unspecified start: how long a
// terminal has waited for news of the conversion.
std::uint64_t steady_milliseconds();
// Waits that long (a signal that ends the program still ends it at once).
void sleep_milliseconds(unsigned milliseconds);

// True where "/" separates directories in a path.
bool slash_separates_directories();

// The calls of a Maildir (morlex -m), where the system has mailboxes.

// True when `path` names a directory.
bool is_directory(const std::string& path);
// Makes the directory `path`; true when it is there now, made or found. Else `why` says why.
bool make_directory(const std::string& path, std::string& why);
// Calls `each` with the name of every file in the directory `dir` (no "." or ".."); false when
// the directory cannot be read.
bool list_directory(const std::string& dir, FunctionRef<void(std::string_view name)> each);
// A file made afresh for writing, which no other program has open.
class NewFile {
 public:
  virtual ~NewFile() = default;
  // Writes all of `data`; false when that fails.
  virtual bool write(std::string_view data) = 0;
  // False when the system reports an error.
  virtual bool close() = 0;
};
// Makes `path`, which must not exist yet; null when that fails, and then `why` says why.
std::unique_ptr<NewFile> create_new_file(const std::string& path, std::string& why);
// Gives the file `from` the name `to`, in another directory of the same file system, without
// ever putting it in the place of a file named so: false, with `why`, when `to` exists or the
// system refuses.
bool move_new_file(const std::string& from, const std::string& to, std::string& why);
// Removes the file; false when it cannot.
bool remove_file(const std::string& path);
// The ending signals wait from begin_uninterrupted() until end_uninterrupted(), as they wait
// for an AppendFile's write, and one that came meanwhile then ends the program; no AppendFile
// is written in between.
void begin_uninterrupted();
void end_uninterrupted();
// The time of day: seconds since 1970-01-01 00:00 UTC and the microseconds after them.
struct WallClock {
  std::int64_t seconds = 0;
  std::uint32_t microseconds = 0;
};
WallClock wall_clock();
// This process's number, and the name of the machine it runs on (empty when unknown).
std::uint64_t process_id();
std::string host_name();

}  // namespace common
