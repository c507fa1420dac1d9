#include "common/console.h"

#include <string>

#include "common/printable_name.h"
#include "common/screen_codes.h"

namespace common {

void Console::show_waiting(std::string_view path) {
  const bool reopen = line_open_ && !setup_.apart;
  if (reopen) end_line();
  std::string s(program_);
  s += ": waiting for ";
  s += printable_name(path);
  s += ", which another run is writing\n";
  setup_.errors.sink->write(s);
  if (reopen) reopen_line();
}

void Console::show_reason(std::string_view path, std::string_view reason) {
  if (reason.empty()) return;
  setup_.errors.sink->write(reason_line(program_, path, reason));
}

void Console::end_line() {
  if (!line_open_) return;
  std::string s;
  if (coloured_) screen::add_colour(s, setup_.texts, screen::reset);
  s += '\n';
  setup_.texts.sink->write(s);
  line_open_ = false;
}

void Console::reopen_line() {
  setup_.texts.sink->write(line_);
  line_open_ = true;
}

void Console::show_fatal_text(std::initializer_list<std::string_view> text) {
  end_line_before_error();
  const ConsoleStream& to = setup_.errors;
  std::string s;
  screen::add_control(s, to, screen::bell);
  screen::add_colour(s, to, screen::red);
  s += "    ";
  for (const std::string_view part : text) s += part;
  screen::add_colour(s, to, screen::reset);
  s += '\n';
  to.sink->write(s);
  line_open_ = false;
}

}  // namespace common
