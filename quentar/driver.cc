#include "quentar/driver.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/command_line.h"
#include "common/disk_space.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/out_of_memory.h"
#include "common/platform.h"
#include "common/standard_streams.h"
#include "common/system_facts.h"
#include "common/text_input.h"
#include "common/transcode.h"
#include "common/utf8_input.h"
#include "quentar/board_table.h"
#include "quentar/command_script.h"
#include "quentar/console.h"

namespace quentar {

namespace {

common::RunEnd convert(const std::string& infile, const std::string& outfile, Console& console);
common::RunEnd read_settings(BoardTable& boards);

}  // namespace

// The command line is read before anything is shown: the output file decides where the
// console texts go.
int run(const std::vector<std::string>& args, common::StandardStreams& streams) {
  // -v reports the line of the reply file that was refused.
  const common::CommandLine command =
      common::parse_command_line(args, {"v", !common::slash_separates_directories(), false});
  Console console(streams.setup(command.outfile));
  if (command.action == common::CommandLine::Action::help) console.show_help();
  if (command.action == common::CommandLine::Action::version) console.show_version();
  if (command.action == common::CommandLine::Action::help ||
      command.action == common::CommandLine::Action::version) {
    return 0;
  }
  const common::OutOfMemoryEnd last_resort(
      [](void* shown) { static_cast<Console*>(shown)->show_fatal(common::Fatal{out_of_memory}); },
      &console);
  const common::RunEnd end = command.action == common::CommandLine::Action::run
                                 ? convert(command.infile, command.outfile, console)
                                 : common::RunEnd::usage();
  switch (end.kind) {
    case common::RunEnd::Kind::done:
      return 0;
    case common::RunEnd::Kind::usage:
      console.show_usage();
      console.show_reason(end.fatal.path, end.fatal.reason);
      return 1;
    case common::RunEnd::Kind::fatal:
      break;
  }
  if (command.has('v')) console.report_refusal(command.infile, end.fatal);
  console.show_fatal(end.fatal);
  return fatal_status(end.fatal.index);
}

namespace {

// Checks the files and the board in the order the messages rank, then appends the script.
// "Ok!!" comes only once the script is in the file and the file is closed.
// A script file that is missing is made only when the script's first bytes go out, once every
// check has passed, so a refused run leaves no new file behind. The script is one unit: a signal
// during its write takes it all back.
common::RunEnd convert(const std::string& infile, const std::string& outfile, Console& console) {
  const std::optional<common::InputEncoding> encoding =
      common::parse_input_encoding(std::getenv(common::input_encoding_variable));
  if (!encoding) return common::RunEnd::of({bad_encoding});
  common::OpenFailure failure;
  const auto reply_file = common::open_input(infile, &failure);
  if (!reply_file) return common::RunEnd::of({cannot_open, 0, infile, common::reason_of(failure)});
  // A script file that another program keeps to itself is named as such: the command line was
  // right, and the usage text would say it was not.
  const auto script_file = common::open_append(outfile, &failure, common::Creation::when_checked);
  if (!script_file && failure.in_use)
    return common::RunEnd::of({cannot_open, 0, outfile, common::reason_of(failure)});
  if (!script_file) return common::RunEnd::usage(outfile, common::reason_of(failure));
  // Appending to the reply file would read back what is appended.
  if (common::same_file(*reply_file, *script_file)) return common::RunEnd::usage();
  if (common::lacks_disk_space(reply_file->size(), script_file->free_bytes())) {
    return common::RunEnd::of({disk_full});
  }
  BoardTable boards;
  if (const common::RunEnd end = read_settings(boards); !end.done()) return end;
  // QUENTAR.CFG holds Shift-JIS names; a name that Shift-JIS cannot hold fits none of them.
  const std::optional<std::string> name = common::shift_jis_path(infile);
  const std::optional<std::size_t> board = name ? find_board_for_file(boards, *name) : std::nullopt;
  if (!board) return common::RunEnd::of({not_defined});
  script_file->write_as_one_unit();
  // Where one program runs at a time, no other run holds the lock and none is waited for.
  const auto show_waiting = [&] { console.show_waiting(outfile); };
  if constexpr (!common::system_facts::one_program_at_a_time) {
    script_file->on_long_wait(show_waiting);
  }
  console.show_converting();

  // A refused or unreadable reply file adds nothing, and a failed write is taken back, so no
  // script is left without its "//" and "s" to keep the host's editor open for the next one.
  // A reply from a pipe, or one saved in UTF-8 and read as its code page 932 form, is read
  // again from its start after the checks: it is kept as it comes, in memory up to a bound and
  // then in an unnamed temporary file, so memory stays bounded however long it is. When no
  // temporary file can be made, the reason names its directory.
  common::ScratchFailure scratch_failure;
  const auto open_scratch = [&scratch_failure] {
    return common::open_scratch_file(scratch_failure);
  };
  common::TextInput input(*reply_file, reply_file->can_seek(), *encoding,
                          common::open_cp932_encoder, open_scratch);
  const bool kept = &input.source() != reply_file.get();
  if (kept) input.source().keep_from(0, {});
  if (auto fatal = append_command_script(input.source(), kept ? std::nullopt : reply_file->size(),
                                         boards[*board].code, *script_file)) {
    if (fatal->index == cannot_read && !scratch_failure.why.empty()) {
      fatal->path = scratch_failure.directory;
      fatal->reason = scratch_failure.why;
    }
    return common::RunEnd::of(*fatal);
  }
  if (!script_file->close()) return common::RunEnd::of({cannot_write});
  console.show_ok(input.unmappable(), input.invalid());
  return {};
}

// The settings file is looked for in the current directory under its upper-case name, then,
// since names differ in case here, under its lower-case name.
common::RunEnd read_settings(BoardTable& boards) {
  common::OpenFailure upper;
  common::OpenFailure lower;
  auto settings = common::open_input("QUENTAR.CFG", &upper);
  if (!settings && !upper.in_use) settings = common::open_input("quentar.cfg", &lower);
  // The reason is the upper-case name's, unless the lower-case one failed otherwise (it is
  // there, and cannot be read).
  const std::string upper_why = common::reason_of(upper);
  const std::string lower_why = common::reason_of(lower);
  if (!settings && !upper.in_use && lower_why != upper_why) {
    return common::RunEnd::of({cannot_open_settings, 0, "quentar.cfg", lower_why});
  }
  if (!settings) {
    return common::RunEnd::of({cannot_open_settings, 0, "QUENTAR.CFG", upper_why});
  }
  boards = load_board_table(*settings);
  if (settings->failed()) return common::RunEnd::of({cannot_read});
  return {};
}

}  // namespace

}  // namespace quentar
