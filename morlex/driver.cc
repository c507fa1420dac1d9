#include "morlex/driver.h"

#include <cstdlib>

#include "common/command_line.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/function_ref.h"
#include "common/out_of_memory.h"
#include "common/platform.h"
#include "common/rereadable_source.h"
#include "common/standard_streams.h"
#include "common/system_facts.h"
#include "common/text_input.h"
#include "common/transcode.h"
#include "common/utf8_input.h"
#include "morlex/appended_output.h"
#include "morlex/console.h"
#include "morlex/conversion.h"
#include "morlex/mail_run.h"

namespace morlex {

namespace {

common::RunEnd open_and_convert(const common::CommandLine& command,
                                const common::StandardStreams& streams, Console& console);
common::RunEnd open_pcvan_log(const std::string& path, const std::string& shown_out,
                              const common::InputFile& capture_log,
                              std::unique_ptr<common::AppendFile>& pcvan_log);
// Where the items of a conversion go: the sink, its closing, how the items are written, and
// whether the closing lines count those left out (-u).
struct Output {
  common::ByteSink& sink;
  common::FunctionRef<bool()> close;
  ItemOutput items;
  bool counts_left_out = false;
};
common::RunEnd convert(const std::string& infile, common::ByteSource& capture_log,
                       const Output& output, bool with_headlines, Console& console,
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
  // -m and -u: another output, opened and read by mail_run.h, which a build without mailboxes
  // has not.
  std::unique_ptr<MailRun> mail_run;
  if (command.has('m') || command.has('u')) {
    if constexpr (!common::system_facts::has_mailboxes) {
      return common::RunEnd::of({no_mailboxes});
    } else {
      const common::RunEnd opened = open_mail_run(command, shown_out, *capture_log, mail_run);
      if (!opened.done()) return opened;
    }
  }
  std::unique_ptr<common::AppendFile> pcvan_log;
  if (!mail_run) {
    const common::RunEnd opened =
        open_pcvan_log(command.outfile, shown_out, *capture_log, pcvan_log);
    if (!opened.done()) return opened;
  }
  // Where one program runs at a time, no other run holds the lock and none is waited for.
  const auto show_waiting = [&] { console.show_waiting(shown_out); };
  if constexpr (!common::system_facts::one_program_at_a_time) {
    if (mail_run) {
      mail_run->on_long_wait(show_waiting);
    } else {
      pcvan_log->on_long_wait(show_waiting);
    }
  }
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
  const auto close_pcvan_log = [&] { return pcvan_log->close(); };
  const auto close_mail_run = [&] { return mail_run->close(); };
  const Output output =
      mail_run ? Output{mail_run->sink(), close_mail_run, mail_run->output(), command.has('u')}
               : Output{*pcvan_log, close_pcvan_log, {}, false};
  common::RunEnd end = convert(shown_in, input.source(), output, !command.has('c'), console,
                               default_line_allocator(), !capture_log->can_seek());
  // The reason names the file it concerns: the temporary file's directory, or the capture log;
  // the output for a failed write.
  if (end.kind == common::RunEnd::Kind::fatal && end.fatal.index == cannot_read) {
    if (!scratch_failure.why.empty()) {
      end.fatal.path = scratch_failure.directory;
      end.fatal.reason = scratch_failure.why;
    } else if (capture_log->failed()) {
      end.fatal.path = shown_in;
      end.fatal.reason = capture_log->reason();
    }
  }
  // A failed write or close of the PC-VAN log or mbox: its lock that could not be had, and why.
  const common::AppendFile* const appended = pcvan_log  ? pcvan_log.get()
                                             : mail_run ? mail_run->appended()
                                                        : nullptr;
  if (appended != nullptr && end.kind == common::RunEnd::Kind::fatal &&
      (end.fatal.index == cannot_write || end.fatal.index == cannot_cut_back)) {
    if (appended->lock_failed()) end.fatal.index = cannot_lock;
    end.fatal.path = shown_out;
    end.fatal.reason = appended->reason();
  }
  // A Maildir message that could not be made or moved into new/ names its file.
  if (mail_run && end.kind == common::RunEnd::Kind::fatal && end.fatal.index == cannot_write &&
      !mail_run->why().empty()) {
    end.fatal.path = mail_run->failed_path();
    end.fatal.reason = mail_run->why();
  }
  return end;
}

// The PC-VAN log, checked and made when missing.
common::RunEnd open_pcvan_log(const std::string& path, const std::string& shown_out,
                              const common::InputFile& capture_log,
                              std::unique_ptr<common::AppendFile>& pcvan_log) {
  const common::RunEnd opened = open_appended_output(path, shown_out, capture_log, pcvan_log);
  if (!opened.done()) return opened;
  return make_appended_output(shown_out, capture_log, *pcvan_log);
}

// Out of memory or a read error: the items finished before it stay in the PC-VAN log, and a
// failed write of them is the message then.
common::RunEnd convert(const std::string& infile, common::ByteSource& capture_log,
                       const Output& output, bool with_headlines, Console& console,
                       LineAllocator& allocator, bool input_may_stall) {
  console.show_converting(infile, output.items.form);
  Conversion conversion(capture_log, output.sink, console, with_headlines, allocator, output.items);
  TenthOfASecond pace;
  if (console.on_terminal()) conversion.keep_up(pace, input_may_stall);
  conversion.run();
  conversion.flush();
  switch (conversion.failure()) {
    case common::Failure::none:
      break;
    case common::Failure::read:
      return common::RunEnd::of({cannot_read});
    case common::Failure::write:
      return common::RunEnd::of({cannot_write});
    case common::Failure::write_part_left:
      return common::RunEnd::of({cannot_cut_back});
    case common::Failure::out_of_memory:
      return common::RunEnd::of({out_of_memory});
  }
  if (!output.close()) return common::RunEnd::of({cannot_write});
  console.show_closing(conversion.converted_count(),
                       output.counts_left_out
                           ? std::optional<std::int64_t>(conversion.left_out_count())
                           : std::nullopt);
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
  // -c leaves the new-message lists out; -m writes mail messages; -u leaves out what the output
  // holds; -v reports what was left out.
  const common::CommandLine command = common::parse_command_line(
      args, {"cmuv", !common::slash_separates_directories(), true, true});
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
  const auto close = [&] { return pcvan_log.close(); };
  return end_run(console, convert(infile, capture_log, {pcvan_log, close, {}}, with_headlines,
                                  console, allocator));
}

}  // namespace morlex
