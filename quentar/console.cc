#include "quentar/console.h"

#include <string>
#include <string_view>

#include "common/printable_name.h"
#include "common/screen_codes.h"
#include "common/utf8_input.h"

namespace quentar {

namespace {

using namespace std::string_view_literals;

constexpr auto banner = " <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>\n"sv;
constexpr auto usage = "\n      usage: quentar [-v] infile outfile\n"sv;
constexpr auto exe_usage = "\n      usage: QUENTAR.EXE [infile] [outfile]\n"sv;
constexpr auto version = "quentar " PACKAGE_VERSION " (Zarnotek QUENTAR ver.0.10)\n"sv;
// What --help adds after the usage line.
constexpr auto help =
    "      -v        say on standard error which line of the reply file was refused\n"
    "      infile    the reply file; its name chooses the board in QUENTAR.CFG\n"
    "      outfile   the file the command script is appended to; - for standard output\n"
    "      --help    this text; --version: the program's version\n"
    "      Exit status: 0 appended, 1 the usage text or a message, 255 the script\n"
    "      could not be written; ended by Ctrl-C, a hang-up or SIGTERM, nothing of\n"
    "      the script stays.\n"
    "      See quentar(1).\n"sv;
// "Now Converting..." waits for its "Ok!!" on its line.
constexpr auto converting = "\tNow Converting..."sv;
constexpr auto ok = "Ok!!\n"sv;

using namespace common::screen;

// A bell: only a terminal gets it.
void add_bell(std::string& s, const common::ConsoleStream& to) { add_control(s, to, bell); }

}  // namespace

void Console::show_usage() {
  std::string s = "\n";
  add_bell(s, errors());
  s += banner;
  s += setup().exe_names ? exe_usage : usage;
  errors().sink->write(s);
}

void Console::show_help() {
  std::string s = "\n";
  s += banner;
  s += setup().exe_names ? exe_usage : usage;
  s += help;
  texts().sink->write(s);
}

void Console::show_version() { texts().sink->write(version); }

void Console::show_fatal(const common::Fatal& fatal) {
  const std::string_view text = fatal_texts[fatal.index].text;
  if (const auto at = text.find("{}"); at != std::string_view::npos) {
    show_fatal_text({text.substr(0, at), std::to_string(fatal.detail), text.substr(at + 2)});
  } else {
    show_fatal_text({text});
  }
  show_reason(fatal.path, fatal.reason);
}

void Console::show_converting() {
  std::string s = "\n";
  s += banner;
  s += '\n';
  s += converting;
  texts().sink->write(s);
  line_opened(converting, false);
}

void Console::show_ok(std::uint64_t unmappable, std::uint64_t invalid) {
  std::string s;
  add_bell(s, texts());
  s += ok;
  s += common::replaced_lines(texts().utf8 ? common::utf8_replaced : common::shift_jis_replaced,
                              unmappable, invalid);
  texts().sink->write(s);
  line_ended();
}

// The converting line is ended first, for good: the report and the message follow it on lines
// of their own, on one stream and on two. The name is shown as every other line shows it.
void Console::report_refusal(std::string_view infile, const common::Fatal& fatal) {
  const FatalText& message = fatal_texts[fatal.index];
  if (message.refusal.empty()) return;
  end_line();
  const long line = message.line == RefusedLine::none     ? 0
                    : message.line == RefusedLine::detail ? fatal.detail
                                                          : 1;
  std::string s = common::printable_name(infile);
  s += ':';
  if (line != 0) {
    s += std::to_string(line);
    s += ':';
  }
  s += " reply refused: ";
  s += message.refusal;
  s += '\n';
  errors().sink->write(s);
}

}  // namespace quentar
