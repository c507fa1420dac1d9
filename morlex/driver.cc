#include "morlex/driver.h"

#include "common/command_line.h"
#include "common/disk_space.h"
#include "common/fatal.h"
#include "common/out_of_memory.h"
#include "common/platform.h"
#include <cstdlib>

#include "common/rereadable_source.h"
#include "common/transcode.h"
#include "common/utf8_input.h"
#include "morlex/console.h"
#include "morlex/conversion.h"

namespace morlex {

namespace {

struct CommandLine {
  enum class Action { usage, help, version, convert };
  Action action = Action::usage;
  bool with_headlines = true;
  std::string infile;
  std::string outfile;
};

common::RunEnd open_and_convert(const CommandLine& command, Console& console);
bool take_report_switch(std::vector<std::string>& args);
common::RunEnd convert(const std::string& infile, common::ByteSource& capture_log,
                       common::AppendFile& pcvan_log, bool with_headlines, Console& console,
                       LineAllocator& allocator);

// A first argument that begins with "-" is a switch. One that begins with "/" is a switch too,
// unless "/" also separates directories: there only "/" and one more byte is a switch, so an
// absolute path can name the capture log.
bool is_switch(const std::string& arg) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  return arg[0] == '/' && (!common::slash_separates_directories() || arg.size() == 2);
}

CommandLine parse(const std::vector<std::string>& args) {
  CommandLine command;
  if (args.size() < 2) return command;
  if (args[1] == "--help" || args[1] == "--version") {
    command.action = args[1] == "--help" ? CommandLine::Action::help : CommandLine::Action::version;
    return command;
  }
  std::size_t first_path = 1;
  if (is_switch(args[1])) {
    // Only the second character counts: -cx is -c, a lone "-" is refused.
    if (args[1].size() < 2 || (args[1][1] != 'c' && args[1][1] != 'C')) return command;
    command.with_headlines = false;
    first_path = 2;
  }
  const bool slash_starts_switches = !common::slash_separates_directories();
  if (args.size() < first_path + 2 ||
      common::is_misplaced_switch(args[first_path], slash_starts_switches) ||
      common::is_misplaced_switch(args[first_path + 1], slash_starts_switches)) {
    return command;
  }
  command.action = CommandLine::Action::convert;
  command.infile = args[first_path];
  command.outfile = args[first_path + 1];
  return command;
}

common::RunEnd open_and_convert(const CommandLine& command, Console& console) {
  const std::optional<common::InputEncoding> encoding =
      common::parse_input_encoding(std::getenv(common::input_encoding_variable));
  if (!encoding) return common::RunEnd::of({bad_encoding});
  const auto capture_log = common::open_input(command.infile);
  if (!capture_log) return common::RunEnd::of({cannot_open});
  const auto pcvan_log = common::open_append(command.outfile);
  // Appending to the file being read would read back what is appended.
  if (!pcvan_log || common::same_file(*capture_log, *pcvan_log)) return common::RunEnd::usage();
  if (common::lacks_disk_space(capture_log->size(), pcvan_log->free_bytes())) {
    return common::RunEnd::of({disk_full});
  }
  // A capture log from a pipe cannot seek: what a telegram frame's skip may read again is kept.
  // One saved in UTF-8 is read as its code page 932 form.
  common::TextInput input(*capture_log, capture_log->can_seek(), *encoding,
                          common::open_cp932_encoder, common::open_scratch_file);
  console.watch_input(input);
  return convert(command.infile, input.source(), *pcvan_log, command.with_headlines, console,
                 default_line_allocator());
}

// Out of memory or a read error: the items finished before it stay in the PC-VAN log, and a
// failed write of them is the message then.
common::RunEnd convert(const std::string& infile, common::ByteSource& capture_log,
                       common::AppendFile& pcvan_log, bool with_headlines, Console& console,
                       LineAllocator& allocator) {
  console.show_converting(infile);
  Conversion conversion(capture_log, pcvan_log, console, with_headlines, allocator);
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
  if (!pcvan_log.close()) return common::RunEnd::of({cannot_write});
  console.show_closing(conversion.converted_count());
  return {};
}

// Ends the run as `end` says: the usage text or a fatal message. Returns the exit status.
int end_run(Console& console, const common::RunEnd& end) {
  switch (end.kind) {
    case common::RunEnd::Kind::done:
      return 0;
    case common::RunEnd::Kind::usage:
      console.show_usage();
      return 1;
    case common::RunEnd::Kind::fatal:
      break;
  }
  console.show_fatal(end.fatal.index);
  return fatal_status(end.fatal.index);
}

// -v (or /v where "/" starts switches), before the paths, asks for the report of what was left
// out: given apart ("-v -c", "-c -v") it is taken off the command line, and combined with -c
// ("-cv", "-vc") it leaves "-c". Answers whether it was there.
bool take_report_switch(std::vector<std::string>& args) {
  bool report = false;
  for (std::size_t i = 1; i < args.size() && i <= 2; ++i) {
    const std::string& arg = args[i];
    if (!is_switch(arg) || arg.size() < 2 || arg.substr(0, 2) == "--") break;
    bool only_c_and_v = true;
    bool has_v = false;
    bool has_c = false;
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const char c = arg[k];
      has_v = has_v || c == 'v' || c == 'V';
      has_c = has_c || c == 'c' || c == 'C';
      only_c_and_v = only_c_and_v && (c == 'v' || c == 'V' || c == 'c' || c == 'C');
    }
    if (!has_v || !only_c_and_v || arg.size() > 3) continue;
    report = true;
    if (has_c) {
      args[i] = std::string(1, arg[0]) + 'c';
    } else {
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    }
    break;
  }
  return report;
}

}  // namespace

// The command line is read before anything is shown: the PC-VAN log decides where the
// console texts go, and --help and --version show no screen.
int run(const std::vector<std::string>& args, common::StandardStreams& streams) {
  std::vector<std::string> rest = args;
  const bool report = take_report_switch(rest);
  const CommandLine command = parse(rest);
  Console console(streams.setup(command.outfile));
  if (report) console.report_left_out();
  if (command.action == CommandLine::Action::help) {
    console.show_help();
    return 0;
  }
  if (command.action == CommandLine::Action::version) {
    console.show_version();
    return 0;
  }
  console.show_screen();
  const common::OutOfMemoryEnd last_resort(
      [](void* shown) { static_cast<Console*>(shown)->show_fatal(out_of_memory); }, &console);
  if (command.action == CommandLine::Action::usage) {
    return end_run(console, common::RunEnd::usage());
  }
  return end_run(console, open_and_convert(command, console));
}

int run_opened(const std::string& infile, common::ByteSource& capture_log,
               common::AppendFile& pcvan_log, bool with_headlines, Console& console,
               LineAllocator& allocator) {
  return end_run(console,
                 convert(infile, capture_log, pcvan_log, with_headlines, console, allocator));
}

}  // namespace morlex
