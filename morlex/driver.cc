#include "morlex/driver.h"

#include <new>

#include "common/command_line.h"
#include "common/disk_space.h"
#include "common/fatal.h"
#include "common/platform.h"
#include "common/rereadable_source.h"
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

void open_and_convert(const CommandLine& command, Console& console);
void convert(const std::string& infile, common::ByteSource& capture_log,
             common::AppendFile& pcvan_log, bool with_headlines, Console& console,
             LineAllocator& allocator, bool input_may_stall = false);
common::Fatal write_failure(const common::WriteError& error);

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
  // A lone "-" for the capture log is refused as the switch it looks like, also after -c.
  if (args.size() < first_path + 2 || args[first_path] == "-" ||
      common::is_misplaced_switch(args[first_path], slash_starts_switches) ||
      common::is_misplaced_switch(args[first_path + 1], slash_starts_switches)) {
    return command;
  }
  command.action = CommandLine::Action::convert;
  command.infile = args[first_path];
  command.outfile = args[first_path + 1];
  return command;
}

// A PC-VAN log that is missing is made only once the checks have passed, so a refused run
// leaves no new file behind.
void open_and_convert(const CommandLine& command, Console& console) {
  std::string why;
  const auto capture_log = common::open_input(command.infile, &why);
  if (!capture_log) throw common::Fatal{cannot_open, 0, command.infile, why};
  const auto pcvan_log =
      common::open_append(command.outfile, &why, common::Creation::when_checked);
  if (!pcvan_log) throw common::Usage{command.outfile, why};
  // Appending to the file being read would read back what is appended.
  if (common::same_file(*capture_log, *pcvan_log)) throw common::Usage{};
  if (common::lacks_disk_space(capture_log->size(), pcvan_log->free_bytes())) {
    throw common::Fatal{disk_full};
  }
  if (!pcvan_log->create(&why)) throw common::Usage{command.outfile, why};
  pcvan_log->on_long_wait([&] { console.show_waiting(command.outfile); });
  // A capture log from a pipe cannot seek: what a telegram frame's skip may read again is kept,
  // past a bound in a temporary file. When none can be made, the reason names its directory.
  common::ScratchFailure scratch_failure;
  common::RereadableSource from_pipe(
      *capture_log, [&scratch_failure] { return common::open_scratch_file(scratch_failure); });
  common::ByteSource& source =
      capture_log->can_seek() ? static_cast<common::ByteSource&>(*capture_log) : from_pipe;
  try {
    convert(command.infile, source, *pcvan_log, command.with_headlines, console,
            default_line_allocator(), !capture_log->can_seek());
  } catch (common::Fatal& fatal) {
    if (fatal.index == cannot_read && !scratch_failure.why.empty()) {
      fatal.path = scratch_failure.directory;
      fatal.reason = scratch_failure.why;
    }
    throw;
  }
}

void convert(const std::string& infile, common::ByteSource& capture_log,
             common::AppendFile& pcvan_log, bool with_headlines, Console& console,
             LineAllocator& allocator, bool input_may_stall) {
  console.show_converting(infile);
  Conversion conversion(capture_log, pcvan_log, console, with_headlines, allocator);
  TenthOfASecond pace;
  if (console.on_terminal()) conversion.keep_up(pace, input_may_stall);
  try {
    conversion.run();
    conversion.flush();
  } catch (const common::WriteError& error) {
    throw write_failure(error);
  } catch (...) {
    // Out of memory or a read error: the items finished before it stay in the PC-VAN log.
    try {
      conversion.flush();
    } catch (const common::WriteError& error) {
      throw write_failure(error);
    }
    try {
      throw;
    } catch (const common::ReadError&) {
      throw common::Fatal{cannot_read};
    } catch (const std::bad_alloc&) {
      // Memory ran out outside the stored lines (the writer's buffer): the same message.
      throw common::Fatal{out_of_memory};
    }
  }
  if (!pcvan_log.close()) throw common::Fatal{cannot_write};
  console.show_closing(conversion.converted_count());
}

common::Fatal write_failure(const common::WriteError& error) {
  return common::Fatal{error.part_left ? cannot_cut_back : cannot_write};
}

// Runs one step of the program and ends the run: the usage text or a fatal message when the
// step threw one. Returns the exit status.
template <typename Step>
int end_run(Console& console, Step step) {
  try {
    step();
    return 0;
  } catch (const common::Usage& usage) {
    console.show_usage();
    if (!usage.reason.empty()) console.show_reason(usage.path, usage.reason);
    return 1;
  } catch (const common::Fatal& fatal) {
    console.show_fatal(fatal.index);
    if (!fatal.reason.empty()) console.show_reason(fatal.path, fatal.reason);
    return fatal_status(fatal.index);
  } catch (const std::bad_alloc&) {
    // Memory that cannot be had outside the conversion (opening, the temporary file's keeping).
    console.show_fatal(out_of_memory);
    return fatal_status(out_of_memory);
  }
}

}  // namespace

// The command line is read before anything is shown: the PC-VAN log decides where the
// console texts go, and --help and --version show no screen.
int run(const std::vector<std::string>& args, common::StandardStreams& streams) {
  const CommandLine command = parse(args);
  Console console(streams.setup(command.outfile));
  if (command.action == CommandLine::Action::help) {
    console.show_help();
    return 0;
  }
  if (command.action == CommandLine::Action::version) {
    console.show_version();
    return 0;
  }
  console.show_screen();
  return end_run(console, [&] {
    if (command.action == CommandLine::Action::usage) throw common::Usage{};
    open_and_convert(command, console);
  });
}

int run_opened(const std::string& infile, common::ByteSource& capture_log,
               common::AppendFile& pcvan_log, bool with_headlines, Console& console,
               LineAllocator& allocator) {
  return end_run(console, [&] {
    convert(infile, capture_log, pcvan_log, with_headlines, console, allocator);
  });
}

}  // namespace morlex
