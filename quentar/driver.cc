#include "quentar/driver.h"

#include <memory>
#include <new>
#include <optional>

#include "common/command_line.h"
#include "common/disk_space.h"
#include "common/fatal.h"
#include "common/platform.h"
#include "common/rereadable_source.h"
#include "quentar/board_table.h"
#include "quentar/command_script.h"
#include "quentar/console.h"

namespace quentar {

namespace {

void convert(const std::string& infile, const std::string& outfile, Console& console);
BoardTable read_settings();

}  // namespace

// The command line is read before anything is shown: the output file decides where the
// console texts go.
int run(const std::vector<std::string>& args, common::StandardStreams& streams) {
  const bool help = args.size() >= 2 && args[1] == "--help";
  const bool version = args.size() >= 2 && args[1] == "--version";
  const bool slash_starts_switches = !common::slash_separates_directories();
  // A lone "-" for the reply file is refused, as by morlex: standard input is /dev/stdin.
  const bool usable = !help && !version && args.size() == 3 && args[1] != "-" &&
                      !common::is_misplaced_switch(args[1], slash_starts_switches) &&
                      !common::is_misplaced_switch(args[2], slash_starts_switches);
  Console console(streams.setup(usable ? args[2] : ""));
  if (help) console.show_help();
  if (version) console.show_version();
  if (help || version) return 0;
  try {
    if (!usable) throw common::Usage{};
    convert(args[1], args[2], console);
    return 0;
  } catch (const common::Usage& usage) {
    console.show_usage();
    console.show_reason(usage.path, usage.reason);
    return 1;
  } catch (const common::Fatal& fatal) {
    console.show_fatal(fatal);
    return fatal_status(fatal.index);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had anywhere ends the run with its message, not an abort.
    console.show_fatal(common::Fatal{out_of_memory});
    return fatal_status(out_of_memory);
  }
}

namespace {

// Checks the files and the board in the order the messages rank, then appends the script.
// "Ok!!" comes only once the script is in the file and the file is closed.
// A script file that is missing is made only once the board is found, so a refused run leaves
// no new file behind. The script is one unit: a signal during its write takes it all back.
void convert(const std::string& infile, const std::string& outfile, Console& console) {
  std::string why;
  const auto reply_file = common::open_input(infile, &why);
  if (!reply_file) throw common::Fatal{cannot_open, 0, infile, why};
  const auto script_file = common::open_append(outfile, &why, common::Creation::when_checked);
  if (!script_file) throw common::Usage{outfile, why};
  // Appending to the reply file would read back what is appended.
  if (common::same_file(*reply_file, *script_file)) throw common::Usage{};
  if (common::lacks_disk_space(reply_file->size(), script_file->free_bytes())) {
    throw common::Fatal{disk_full};
  }
  const BoardTable boards = read_settings();
  const std::size_t board = find_board_for_file(boards, infile);
  if (!script_file->create(&why)) throw common::Usage{outfile, why};
  script_file->write_as_one_unit();
  script_file->on_long_wait([&] { console.show_waiting(outfile); });
  console.show_converting();

  // A refused or unreadable reply file adds nothing, and a failed write is taken back, so no
  // script is left without its "//" and "s" to keep the host's editor open for the next one.
  // A reply from a pipe is read again from its start after the checks: it is kept as it comes,
  // in memory up to a bound and then in an unnamed temporary file, so memory stays bounded
  // however long it is. When no temporary file can be made, the reason names its directory.
  common::ScratchFailure scratch_failure;
  common::RereadableSource from_pipe(
      *reply_file, [&scratch_failure] { return common::open_scratch_file(scratch_failure); });
  const bool piped = !reply_file->can_seek();
  if (piped) from_pipe.keep_from(0, {});
  common::ByteSource& reply = piped ? static_cast<common::ByteSource&>(from_pipe) : *reply_file;
  try {
    append_command_script(reply, piped ? std::nullopt : reply_file->size(), boards[board].code,
                          *script_file);
  } catch (const common::ReadError&) {
    if (!scratch_failure.why.empty()) {
      throw common::Fatal{cannot_read, 0, scratch_failure.directory, scratch_failure.why};
    }
    throw common::Fatal{cannot_read};
  } catch (const common::WriteError& error) {
    throw common::Fatal{error.part_left ? cannot_cut_back : cannot_write};
  }
  if (!script_file->close()) throw common::Fatal{cannot_write};
  console.show_ok();
}

// The settings file is looked for in the current directory under its upper-case name, then,
// since names differ in case here, under its lower-case name.
BoardTable read_settings() {
  std::string why;
  std::string lower_why;
  auto settings = common::open_input("QUENTAR.CFG", &why);
  if (!settings) settings = common::open_input("quentar.cfg", &lower_why);
  // The reason is the upper-case name's, unless the lower-case one failed otherwise (it is
  // there, and cannot be read).
  if (!settings && lower_why != why) {
    throw common::Fatal{cannot_open_settings, 0, "quentar.cfg", lower_why};
  }
  if (!settings) throw common::Fatal{cannot_open_settings, 0, "QUENTAR.CFG", why};
  try {
    return load_board_table(*settings);
  } catch (const common::ReadError&) {
    throw common::Fatal{cannot_read};
  }
}

}  // namespace

}  // namespace quentar
