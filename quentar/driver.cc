#include "quentar/driver.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "common/command_line.h"
#include "common/disk_space.h"
#include "common/fatal.h"
#include "common/out_of_memory.h"
#include "common/platform.h"
#include "common/transcode.h"
#include "common/utf8_input.h"
#include "quentar/board_table.h"
#include "quentar/command_script.h"
#include "quentar/console.h"

namespace quentar {

namespace {

common::RunEnd convert(const std::string& infile, const std::string& outfile, Console& console);
common::RunEnd read_settings(BoardTable& boards);

// -v (or /v) before the two paths asks for the report of what the reply checks refused; it is
// taken off the command line. Answers whether it was there.
bool take_report_switch(std::vector<std::string>& args) {
  if (args.size() != 4 || (args[1] != "-v" && args[1] != "/v")) return false;
  args.erase(args.begin() + 1);
  return true;
}

}  // namespace

// The command line is read before anything is shown: the output file decides where the
// console texts go.
int run(const std::vector<std::string>& all_args, common::StandardStreams& streams) {
  std::vector<std::string> args = all_args;
  const bool report = take_report_switch(args);
  const bool help = args.size() >= 2 && args[1] == "--help";
  const bool version = args.size() >= 2 && args[1] == "--version";
  const bool slash_starts_switches = !common::slash_separates_directories();
  const bool usable = !help && !version && args.size() == 3 &&
                      !common::is_misplaced_switch(args[1], slash_starts_switches) &&
                      !common::is_misplaced_switch(args[2], slash_starts_switches);
  Console console(streams.setup(usable ? args[2] : ""));
  if (help) console.show_help();
  if (version) console.show_version();
  if (help || version) return 0;
  const common::OutOfMemoryEnd last_resort(
      [](void* shown) {
        static_cast<Console*>(shown)->show_fatal(common::Fatal{out_of_memory});
      },
      &console);
  const common::RunEnd end = usable ? convert(args[1], args[2], console) : common::RunEnd::usage();
  switch (end.kind) {
    case common::RunEnd::Kind::done:
      return 0;
    case common::RunEnd::Kind::usage:
      console.show_usage();
      return 1;
    case common::RunEnd::Kind::fatal:
      break;
  }
  if (report) console.report_refusal(args[1], end.fatal);
  console.show_fatal(end.fatal);
  return fatal_status(end.fatal.index);
}

namespace {

// Checks the files and the board in the order the messages rank, then appends the script.
// "Ok!!" comes only once the script is in the file and the file is closed.
common::RunEnd convert(const std::string& infile, const std::string& outfile, Console& console) {
  const std::optional<common::InputEncoding> encoding =
      common::parse_input_encoding(std::getenv(common::input_encoding_variable));
  if (!encoding) return common::RunEnd::of({bad_encoding});
  const auto reply_file = common::open_input(infile);
  if (!reply_file) return common::RunEnd::of({cannot_open});
  const auto script_file = common::open_append(outfile);
  // Appending to the reply file would read back what is appended.
  if (!script_file || common::same_file(*reply_file, *script_file)) return common::RunEnd::usage();
  if (common::lacks_disk_space(reply_file->size(), script_file->free_bytes())) {
    return common::RunEnd::of({disk_full});
  }
  BoardTable boards;
  if (const common::RunEnd end = read_settings(boards); !end.done()) return end;
  const std::optional<std::size_t> board = find_board_for_file(boards, infile);
  if (!board) return common::RunEnd::of({not_defined});
  console.show_converting();

  // A refused or unreadable reply file adds nothing, and a failed write is taken back, so no
  // script is left without its "//" and "s" to keep the host's editor open for the next one.
  // A reply file saved in UTF-8 is read as its code page 932 form, which cannot seek: its
  // script is composed whole, as for a reply file of unknown size.
  common::TextInput input(*reply_file, reply_file->can_seek(), *encoding,
                          common::open_cp932_encoder, common::open_scratch_file);
  const std::optional<std::uint64_t> reply_size =
      input.converting() || &input.source() != reply_file.get() ? std::nullopt
                                                                 : reply_file->size();
  if (const auto fatal = append_command_script(input.source(), reply_size,
                                               boards[*board].code, *script_file)) {
    return common::RunEnd::of(*fatal);
  }
  if (!script_file->close()) return common::RunEnd::of({cannot_write});
  console.show_ok(input.unmappable(), input.invalid());
  return {};
}

// The settings file is looked for in the current directory under its upper-case name, then,
// since names differ in case here, under its lower-case name.
common::RunEnd read_settings(BoardTable& boards) {
  auto settings = common::open_input("QUENTAR.CFG");
  if (!settings) settings = common::open_input("quentar.cfg");
  if (!settings) return common::RunEnd::of({cannot_open_settings});
  boards = load_board_table(*settings);
  if (settings->failed()) return common::RunEnd::of({cannot_read});
  return {};
}

}  // namespace

}  // namespace quentar
