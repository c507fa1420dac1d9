#include "quentar/driver.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/command_line.h"
#include "common/disk_space.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/function_ref.h"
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
common::RunEnd read_settings(std::unique_ptr<common::InputFile>& settings, BoardTable& boards);

// The script file as the script is written to it. A missing one is made at the first write, once
// every check has passed, and `check` (which makes it) looks at what was made then: made anew
// it is a new file, but one that another program put there meanwhile may be a link to the reply
// file or the settings file, which the run would read back as it appends. Until `check` has
// passed, nothing is written, and refusal() holds how the run ends.
class CheckedScript final : public common::ByteSink {
 public:
  CheckedScript(common::AppendFile& file, common::FunctionRef<common::RunEnd()> check)
      : file_(file), check_(check) {}
  void begin_write() override {
    if (!checked_) refusal_ = check_();
    checked_ = true;
    if (refusal_.done()) file_.begin_write();
  }
  std::size_t write(std::string_view data) override {
    return refusal_.done() ? file_.write(data) : 0;
  }
  void end_write() override {
    if (refusal_.done()) file_.end_write();
  }
  bool take_back(std::uint64_t count) override {
    return refusal_.done() ? file_.take_back(count) : count == 0;
  }
  const common::RunEnd& refusal() const { return refusal_; }

 private:
  common::AppendFile& file_;
  common::FunctionRef<common::RunEnd()> check_;
  bool checked_ = false;
  common::RunEnd refusal_;
};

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
  // The answer is the run's whole output: one that did not reach standard output (a full
  // device, a closed pipe) is no answer.
  if (command.action == common::CommandLine::Action::help ||
      command.action == common::CommandLine::Action::version) {
    const std::string why = streams.output_failure();
    if (why.empty()) return 0;
    console.show_reason("standard output", why);
    return 1;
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
  // Appending to the reply file would read back what is appended; to the settings file, add
  // entries to it.
  const auto refused_as = [&](const common::InputFile& input, std::string_view why) {
    if (!common::same_file(input, *script_file)) return common::RunEnd{};
    return common::RunEnd::usage(outfile, std::string(why));
  };
  if (const common::RunEnd end = refused_as(*reply_file, same_as_reply_file); !end.done()) {
    return end;
  }
  if (common::lacks_disk_space(reply_file->size(), script_file->free_bytes())) {
    return common::RunEnd::of({disk_full});
  }
  BoardTable boards;
  std::unique_ptr<common::InputFile> settings;
  if (const common::RunEnd end = read_settings(settings, boards); !end.done()) return end;
  if (const common::RunEnd end = refused_as(*settings, same_as_settings_file); !end.done()) {
    return end;
  }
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

  // The script file is made (when missing) at the first write, and checked again as it is then.
  // One that cannot be made then is a script that could not be written.
  const auto check_made = [&]() -> common::RunEnd {
    if (!script_file->create(&failure)) {
      return common::RunEnd::of({cannot_write, 0, outfile, common::reason_of(failure)});
    }
    if (const common::RunEnd end = refused_as(*reply_file, same_as_reply_file); !end.done()) {
      return end;
    }
    return refused_as(*settings, same_as_settings_file);
  };
  CheckedScript script(*script_file, check_made);

  // A refused or unreadable reply file adds nothing, and a failed write is taken back, so no
  // script is left without its "//" and "s" to keep the host's editor open for the next one.
  // A reply from a pipe, or one saved in UTF-8 and read as its code page 932 form, is read
  // again from its start after the checks: it is kept as it comes, in memory up to a bound and
  // then in an unnamed temporary file, so memory stays bounded however long it is. When that
  // file cannot be made or written, the reason names its directory.
  common::ScratchFailure scratch_failure;
  const auto open_scratch = [&scratch_failure] {
    return common::open_scratch_file(scratch_failure);
  };
  common::TextInput input(*reply_file, reply_file->can_seek(), *encoding,
                          common::open_cp932_encoder, open_scratch);
  const bool kept = &input.source() != reply_file.get();
  if (kept) input.source().keep_from(0, {});
  if (auto fatal = append_command_script(input.source(), kept ? std::nullopt : reply_file->size(),
                                         boards[*board].code, script)) {
    if (!script.refusal().done()) return script.refusal();
    if (fatal->index == cannot_read) {
      if (!scratch_failure.why.empty()) {
        fatal->path = scratch_failure.directory;
        fatal->reason = scratch_failure.why;
      } else if (reply_file->failed()) {
        fatal->path = infile;
        fatal->reason = reply_file->reason();
      }
    }
    if (fatal->index == cannot_write && script_file->lock_failed()) fatal->index = cannot_lock;
    if (fatal->index == cannot_write || fatal->index == cannot_cut_back ||
        fatal->index == cannot_lock) {
      fatal->path = outfile;
      fatal->reason = script_file->reason();
    }
    return common::RunEnd::of(*fatal);
  }
  if (!script_file->close())
    return common::RunEnd::of({cannot_write, 0, outfile, script_file->reason()});
  console.show_ok(input.unmappable(), input.invalid());
  return {};
}

// The settings file is looked for in the current directory under its upper-case name, then,
// since names differ in case here, under its lower-case name. It stays open, so that the script
// file can be told from it.
common::RunEnd read_settings(std::unique_ptr<common::InputFile>& settings, BoardTable& boards) {
  common::OpenFailure upper;
  common::OpenFailure lower;
  const char* name = "QUENTAR.CFG";
  settings = common::open_input(name, &upper);
  if (!settings && !upper.in_use) {
    name = "quentar.cfg";
    settings = common::open_input(name, &lower);
  }
  // The reason is that of the name that is there and cannot be opened: the lower-case one when
  // the upper-case one is missing and it is not, else the upper-case one.
  if (!settings && !upper.in_use && upper.missing && !lower.missing) {
    return common::RunEnd::of({cannot_open_settings, 0, "quentar.cfg", common::reason_of(lower)});
  }
  if (!settings) {
    return common::RunEnd::of({cannot_open_settings, 0, "QUENTAR.CFG", common::reason_of(upper)});
  }
  if (auto refused = load_board_table(*settings, boards)) {
    if (refused->index == cannot_read) {
      refused->path = name;
      refused->reason = settings->reason();
    }
    return common::RunEnd::of(*refused);
  }
  return {};
}

}  // namespace

}  // namespace quentar
