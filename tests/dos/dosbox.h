// Runs the MS-DOS programs in DOSBox, headless, many runs to one start of DOSBox.
//
// Each run gets a directory of its own on drive C: (a scratch directory of the host, mounted),
// holding the files it starts with. A batch file goes into each directory in turn, runs the
// program with standard output redirected to SCREEN.TXT (a DOS program writes its whole screen
// there), and turns the exit status into the file STATUS.TXT with a chain of `if errorlevel`
// lines, as DOSBox hands back no status of its own. The runs are shared out among a few DOSBox
// processes that run side by side, each with a time limit, so a program that hangs costs one
// process and leaves the runs of that process without a status.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dos {

// Free bytes of the empty floppy disk of 160 KB that a run can have as drive A:. Its geometry
// is laid down in dosbox.cc: 320 sectors of 512 bytes, one sector a cluster, one boot sector,
// two copies of a one-sector FAT and a root directory of four sectors, which leaves 313
// clusters of 512 bytes for files.
inline constexpr unsigned long floppy_free_bytes = 313UL * 512UL;

struct Run {
  // As typed at the DOS prompt: the program's name (MORLEX or QUENTAR, found in C:\BIN through
  // PATH) and its command tail, which the program gets as DOS passes it. Each "{dir}" in it
  // becomes the name of the run's directory, which is C:\{dir}.
  std::string command;
  // The files of the run's directory before the run: 8.3 names in upper case, and their bytes.
  std::vector<std::pair<std::string, std::string>> files;
  // Environment variables set (SET NAME=value) for the run alone.
  std::vector<std::pair<std::string, std::string>> environment;
  // Drive A: is an empty floppy disk of its own (floppy_free_bytes free); these files of the
  // run's directory are copied onto it before the run, and those that are there afterwards are
  // copied back over them.
  bool floppy = false;
  std::vector<std::string> floppy_files;
  // When not 0, conventional memory is taken from DOS (with LOADFIX) before the program starts,
  // so that about this many KiB are left free once the program has been loaded.
  unsigned free_kib_after_load = 0;
  // When not 0, conventional memory is taken from DOS (with LOADFIX) so that MEM reports this
  // many KB free, or one less, when the program starts; what MEM reported is in MEM.TXT of the
  // run's directory (free_kib_reported).
  unsigned free_kib_at_start = 0;
};

// `text` with each "{dir}" made `name`, the name of a run's directory as its batch file types it.
std::string with_dir_name(std::string text, std::string_view name);

struct Outcome {
  std::string screen;  // standard output, byte for byte
  int status = -1;     // exit status; -1 when the run left none
  std::string dir;     // the run's directory on the host, to read its files afterwards
  // The DOSBox process of the run was killed at its time limit.
  bool timed_out = false;
};

// A scratch directory of its own for each DOSBox process, kept until the Session ends.
class Session {
 public:
  // `program_dir` holds MORLEX.EXE and QUENTAR.EXE, and FAULT.EXE where the runs use it; the
  // runs find them in C:\BIN.
  explicit Session(std::string program_dir);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs every run and returns their outcomes in the same order. `processes` DOSBox processes
  // run side by side; each is killed after `timeout_seconds`.
  std::vector<Outcome> run_all(const std::vector<Run>& runs, unsigned processes,
                               unsigned timeout_seconds);

  // The bytes of a file that a run left in its directory; "" when it left none.
  static std::string file(const Outcome& outcome, const std::string& name);
  static bool has_file(const Outcome& outcome, const std::string& name);
  // The free conventional memory that MEM reported before a run with free_kib_at_start.
  static unsigned free_kib_reported(const Outcome& outcome);

 private:
  std::string program_dir_;
  std::vector<std::string> roots_;
};

}  // namespace dos
