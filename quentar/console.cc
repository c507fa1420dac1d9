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
constexpr auto usage = "\n      usage: quentar infile outfile\n"sv;
constexpr auto exe_usage = "\n      usage: QUENTAR.EXE [infile] [outfile]\n"sv;
constexpr auto version = "quentar " PACKAGE_VERSION " (Zarnotek QUENTAR ver.0.10)\n"sv;
// What --help adds after the usage line.
constexpr auto help =
    "      -v        say on standard error which line of the reply file was refused\n"
    "      infile    the reply file; its name chooses the board in QUENTAR.CFG\n"
    "      outfile   the file the command script is appended to; - for standard output\n"
    "      --help    this text; --version: the program's version\n"
    "      Exit status: 0 appended, 1 the usage text or a message, 255 the script\n"
    "      could not be written; killed by a signal, nothing of the script stays.\n"
    "      See quentar(1).\n"sv;
constexpr auto converting = "\n\tNow Converting..."sv;
constexpr auto ok = "Ok!!\n"sv;

using namespace common::screen;

// A bell: only a terminal gets it.
void add_bell(std::string& s, const common::ConsoleStream& to) { add_control(s, to, bell); }

}  // namespace

void Console::show_usage() {
  std::string s = "\n";
  add_bell(s, setup_.errors);
  s += banner;
  s += setup_.exe_names ? exe_usage : usage;
  setup_.errors.sink->write(s);
}

void Console::show_help() {
  std::string s = "\n";
  s += banner;
  s += setup_.exe_names ? exe_usage : usage;
  s += help;
  setup_.texts.sink->write(s);
}

void Console::show_version() { setup_.texts.sink->write(version); }

// On two streams, the converting line is ended on its own before the message goes to the
// other, so neither is left on an unfinished line.
void Console::show_fatal(const common::Fatal& fatal) {
  if (line_open_ && setup_.apart) setup_.texts.sink->write("\n");
  line_open_ = false;
  const common::ConsoleStream& to = setup_.errors;
  const std::string_view text = fatal_texts[fatal.index];
  std::string s;
  add_bell(s, to);
  add_colour(s, to, red);
  s += "    ";
  if (const auto at = text.find("{}"); at != std::string_view::npos) {
    s += text.substr(0, at);
    s += std::to_string(fatal.detail);
    s += text.substr(at + 2);
  } else {
    s += text;
  }
  add_colour(s, to, reset);
  s += '\n';
  to.sink->write(s);
  show_reason(fatal.path, fatal.reason);
}

// On one stream the converting line is ended first and shown again after the waiting line, so
// "Ok!!" still follows it.
void Console::show_waiting(std::string_view path) {
  const bool reopen = line_open_ && !setup_.apart;
  if (reopen) setup_.texts.sink->write("\n");
  std::string s = "quentar: waiting for ";
  s += common::printable_name(path);
  s += ", which another run is writing\n";
  setup_.errors.sink->write(s);
  if (reopen) setup_.texts.sink->write(converting.substr(1));
}

void Console::show_reason(std::string_view path, std::string_view reason) {
  if (reason.empty()) return;
  setup_.errors.sink->write(common::reason_line("quentar", path, reason));
}

void Console::show_converting() {
  std::string s = "\n";
  s += banner;
  s += converting;
  setup_.texts.sink->write(s);
  line_open_ = true;
}

void Console::show_ok(std::uint64_t unmappable, std::uint64_t invalid) {
  std::string s;
  add_bell(s, setup_.texts);
  s += ok;
  s += common::replaced_lines(
      setup_.texts.utf8 ? common::utf8_replaced : common::shift_jis_replaced, unmappable, invalid);
  setup_.texts.sink->write(s);
  line_open_ = false;
}

// The line where the reply file breaks the script: its first line for everything that the
// header command is made of, the "//" line's own number, and none for an empty file.
void Console::report_refusal(std::string_view infile, const common::Fatal& fatal) {
  long line = 1;
  std::string_view why;
  switch (fatal.index) {
    case empty_file:
      line = 0;
      why = "the file is empty";
      break;
    case bad_reply_number:
      why = "the title's reply number has no digit, or more than 5";
      break;
    case line_ends_message:
      line = fatal.detail;
      why = "the line is \"//\", which would end the message";
      break;
    case title_splits_command:
      why = "the title holds \";\", which would split the command";
      break;
    case line_1_splits_command:
      why = "the line holds \";\", which would split the command";
      break;
    default:
      return;
  }
  // On one stream the converting line is ended first and shown again after the report, so the
  // message stands after it as without -v.
  const bool reopen = line_open_ && !setup_.apart;
  if (line_open_) setup_.texts.sink->write("\n");
  line_open_ = false;
  std::string s(infile);
  s += ':';
  if (line != 0) {
    s += std::to_string(line);
    s += ':';
  }
  s += " reply refused: ";
  s += why;
  s += '\n';
  setup_.errors.sink->write(s);
  if (reopen) {
    setup_.texts.sink->write(converting.substr(1));
    line_open_ = true;
  }
}

}  // namespace quentar
