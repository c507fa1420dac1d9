#include "morlex/driver.h"

#include <cstdlib>

#include "common/command_line.h"
#include "common/disk_space.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/out_of_memory.h"
#include "common/platform.h"
#include "common/rereadable_source.h"
#include "common/standard_streams.h"
#include "common/text_input.h"
#include "common/transcode.h"
#include "common/utf8_input.h"
#include "morlex/console.h"
#include "morlex/conversion.h"

namespace morlex {

namespace {

common::RunEnd open_and_convert(const common::CommandLine& command,
                                const common::StandardStreams& streams, Console& console);
common::RunEnd convert(const std::string& infile, common::ByteSource& capture_log,
                       common::AppendFile& pcvan_log, bool with_headlines, Console& console,
                       LineAllocator& allocator, bool input_may_stall = false);

// Due every tenth of a second.
class TenthOfASecond final : public Pace {
 public:
  bool due() override {
    const std::uint64_t now = common::steady_milliseconds();
    if (now - last_ < 100) return false;
    last_ = now;
    return true;
  }

 private:
  std::uint64_t last_ = common::steady_milliseconds();
};

// A PC-VAN log that is missing is made only once the checks have passed, so a refused run
// leaves no new file behind. A file that another program keeps to itself is named as such, the
// PC-VAN log too: the command line was right, and the usage text would say it was not.
common::RunEnd open_and_convert(const common::CommandLine& command,
                                const common::StandardStreams& streams, Console& console) {
  // The paths as the console shows them, in its own encoding.
  const std::string shown_in = streams.shown_path(command.infile);
  const std::string shown_out = streams.shown_path(command.outfile);
  const std::optional<common::InputEncoding> encoding =
      common::parse_input_encoding(std::getenv(common::input_encoding_variable));
  if (!encoding) return common::RunEnd::of({bad_encoding});
  common::OpenFailure failure;
  const auto capture_log = common::open_input(command.infile, &failure);
  if (!capture_log)
    return common::RunEnd::of({cannot_open, 0, shown_in, common::reason_of(failure)});
  const auto pcvan_log =
      common::open_append(command.outfile, &failure, common::Creation::when_checked);
  if (!pcvan_log && failure.in_use) {
    return common::RunEnd::of({cannot_open, 0, shown_out, common::reason_of(failure)});
  }
  if (!pcvan_log) return common::RunEnd::usage(shown_out, common::reason_of(failure));
  // Appending to the file being read would read back what is appended. A PC-VAN log made
  // here is looked at again as made: another program may have put a link in its place.
  const auto same = [&] { return common::same_file(*capture_log, *pcvan_log); };
  if (same()) return common::RunEnd::usage(shown_out, std::string(same_as_capture_log));
  if (common::lacks_disk_space(capture_log->size(), pcvan_log->free_bytes())) {
    return common::RunEnd::of({disk_full});
  }
  if (!pcvan_log->create(&failure)) {
    return common::RunEnd::usage(shown_out, common::reason_of(failure));
  }
  if (same()) return common::RunEnd::usage(shown_out, std::string(same_as_capture_log));
  const auto show_waiting = [&] { console.show_waiting(shown_out); };
  pcvan_log->on_long_wait(show_waiting);
  // A capture log from a pipe cannot seek: what a telegram frame's skip may read again is kept,
  // past a bound in a temporary file. When none can be made, the reason names its directory.
  // One saved in UTF-8 is read as its code page 932 form.
  common::ScratchFailure scratch_failure;
  const auto open_scratch = [&scratch_failure] {
    return common::open_scratch_file(scratch_failure);
  };
  common::TextInput input(*capture_log, capture_log->can_seek(), *encoding,
                          common::open_cp932_encoder, open_scratch);
  console.watch_input(input);
  common::RunEnd end = convert(shown_in, input.source(), *pcvan_log, !command.has('c'), console,
                               default_line_allocator(), !capture_log->can_seek());
  // The reason names the file it concerns: the temporary file's directory, or the capture log.
  if (end.kind == common::RunEnd::Kind::fatal && end.fatal.index == cannot_read) {
    if (!scratch_failure.why.empty()) {
      end.fatal.path = scratch_failure.directory;
      end.fatal.reason = scratch_failure.why;
    } else if (capture_log->failed()) {
      end.fatal.path = shown_in;
      end.fatal.reason = capture_log->reason();
    }
  }
  if (end.kind == common::RunEnd::Kind::fatal &&
      (end.fatal.index == cannot_write || end.fatal.index == cannot_cut_back ||
       end.fatal.index == cannot_lock)) {
    end.fatal.path = shown_out;
  }
  return end;
}

// Out of memory or a read error: the items finished before it stay in the PC-VAN log, and a
// failed write of them is the message then.
common::RunEnd convert(const std::string& infile, common::ByteSource& capture_log,
                       common::AppendFile& pcvan_log, bool with_headlines, Console& console,
                       LineAllocator& allocator, bool input_may_stall) {
  console.show_converting(infile);
  Conversion conversion(capture_log, pcvan_log, console, with_headlines, allocator);
  TenthOfASecond pace;
  if (console.on_terminal()) conversion.keep_up(pace, input_may_stall);
  conversion.run();
  conversion.flush();
  // A failed write or close carries the system's reason, for the PC-VAN log's name.
  switch (conversion.failure()) {
    case common::Failure::none:
      break;
    case common::Failure::read:
      return common::RunEnd::of({cannot_read});
    case common::Failure::write:
      if (pcvan_log.lock_failed())
        return common::RunEnd::of({cannot_lock, 0, "", pcvan_log.reason()});
      return common::RunEnd::of({cannot_write, 0, "", pcvan_log.reason()});
    case common::Failure::write_part_left:
      return common::RunEnd::of({cannot_cut_back, 0, "", pcvan_log.reason()});
    case common::Failure::out_of_memory:
      return common::RunEnd::of({out_of_memory});
  }
  if (!pcvan_log.close()) return common::RunEnd::of({cannot_write, 0, "", pcvan_log.reason()});
  console.show_closing(conversion.converted_count());
  return {};
}

// Ends the run as `end` says: the usage text or a fatal message, each with the system's reason
// after it when there is one. Returns the exit status.
int end_run(Console& console, const common::RunEnd& end) {
  switch (end.kind) {
    case common::RunEnd::Kind::done:
      return 0;
    case common::RunEnd::Kind::usage:
      console.show_usage();
      if (!end.fatal.reason.empty()) console.show_reason(end.fatal.path, end.fatal.reason);
      return 1;
    case common::RunEnd::Kind::fatal:
      break;
  }
  console.show_fatal(end.fatal.index);
  if (!end.fatal.reason.empty()) console.show_reason(end.fatal.path, end.fatal.reason);
  return fatal_status(end.fatal.index);
}

}  // namespace

// The command line is read before anything is shown: the PC-VAN log decides where the
// console texts go, and --help and --version show no screen.
int run(const std::vector<std::string>& args, common::StandardStreams& streams) {
  // -c leaves the new-message lists out; -v reports what was left out.
  const common::CommandLine command =
      common::parse_command_line(args, {"cv", !common::slash_separates_directories(), true});
  Console console(streams.setup(command.outfile));
  if (command.has('v')) console.report_left_out();
  // The answer to --help or --version is the run's whole output: one that did not reach
  // standard output (a full device, a closed pipe) is no answer.
  if (command.action == common::CommandLine::Action::help ||
      command.action == common::CommandLine::Action::version) {
    if (command.action == common::CommandLine::Action::help) console.show_help();
    if (command.action == common::CommandLine::Action::version) console.show_version();
    const std::string why = streams.output_failure();
    if (why.empty()) return 0;
    console.show_reason("standard output", why);
    return 1;
  }
  console.show_screen();
  const common::OutOfMemoryEnd last_resort(
      [](void* shown) { static_cast<Console*>(shown)->show_fatal(out_of_memory); }, &console);
  if (command.action == common::CommandLine::Action::usage) {
    return end_run(console, common::RunEnd::usage());
  }
  return end_run(console, open_and_convert(command, streams, console));
}

int run_opened(const std::string& infile, common::ByteSource& capture_log,
               common::AppendFile& pcvan_log, bool with_headlines, Console& console,
               LineAllocator& allocator) {
  return end_run(console,
                 convert(infile, capture_log, pcvan_log, with_headlines, console, allocator));
}

}  // namespace morlex
