#include "quentar/console.h"

#include <string>
#include <string_view>

#include "common/screen_codes.h"

namespace quentar {

namespace {

using namespace std::string_view_literals;

constexpr auto banner = " <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>\n"sv;
constexpr auto usage = "\n      usage: quentar infile outfile\n"sv;
constexpr auto exe_usage = "\n      usage: QUENTAR.EXE [infile] [outfile]\n"sv;
constexpr auto version = "quentar " PACKAGE_VERSION " (Zarnotek QUENTAR ver.0.10)\n"sv;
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
}

void Console::show_converting() {
  std::string s = "\n";
  s += banner;
  s += converting;
  setup_.texts.sink->write(s);
  line_open_ = true;
}

void Console::show_ok() {
  std::string s;
  add_bell(s, setup_.texts);
  s += ok;
  setup_.texts.sink->write(s);
  line_open_ = false;
}

}  // namespace quentar
