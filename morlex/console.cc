#include "morlex/console.h"

#include <string>

namespace morlex {

namespace {

using namespace std::string_view_literals;

constexpr auto clear_screen = "\x1b[2J"sv;
constexpr auto row_1 = "\x1b[1;1H"sv;
constexpr auto row_3 = "\x1b[3;1H"sv;
constexpr auto cyan_background = "\x1b[46m"sv;
constexpr auto yellow_background = "\x1b[43m"sv;
constexpr auto red = "\x1b[31m"sv;
constexpr auto yellow = "\x1b[33m"sv;
constexpr auto reset = "\x1b[m"sv;
constexpr auto bell = "\a"sv;

constexpr auto title = "ZEMRA to PC-VAN  ver.1.80 by Talvenor"sv;
constexpr auto usage = "    usage: MORLEX.EXE [-c|C] [infile] [outfile]\n"sv;

constexpr std::string_view fatal_messages[] = {
    "Cannot open file !",     // the capture log cannot be opened
    "Sorry. Out of Memory.",  // no memory for a stored line
    "Sorry. Diskfull.",       // the PC-VAN log's file system lacks room for the capture log
    "Cannot read file !",     // reading the capture log failed
    "Cannot write file !",    // writing the PC-VAN log failed
    // writing failed, and the part of an item written could not be cut off again
    "Cannot write file !\n    The part-written item could not be cut off.",
};

}  // namespace

void Console::show_screen() {
  std::string s;
  s += clear_screen;
  s += row_1;
  s += cyan_background;
  s.append(15, ' ');
  s += yellow_background;
  s.append(6, ' ');
  s += title;
  s.append(6, ' ');
  s += cyan_background;
  s.append(16, ' ');
  s += reset;
  s += row_3;
  sink_.write(s);
}

void Console::show_usage() {
  sink_.write(bell);
  sink_.write(usage);
}

void Console::show_fatal(int index) {
  std::string s;
  s += bell;
  s += red;
  s += "    ";
  s += fatal_messages[index];
  s += reset;
  s += '\n';
  sink_.write(s);
}

void Console::show_converting(std::string_view infile) {
  std::string s;
  s += yellow;
  s += "    ";
  s += infile;
  s += texts_.converting;
  sink_.write(s);
}

void Console::progress_dot() { sink_.write("."); }

void Console::show_closing(std::int64_t converted_count) {
  std::string s = "Ok\n";
  s += bell;
  s += "\n    ";
  s += std::to_string(converted_count);
  s += texts_.converted;
  s += reset;
  s += '\n';
  sink_.write(s);
}

int fatal_status(int index) { return index == cannot_write || index == cannot_cut_back ? 255 : 1; }

}  // namespace morlex
