#include "morlex/console.h"

#include <string>

#include "common/printable_name.h"
#include "common/screen_codes.h"
#include "common/system_facts.h"

namespace morlex {

namespace {

using namespace std::string_view_literals;

constexpr auto title = "ZEMRA to PC-VAN  ver.1.80 by Talvenor"sv;
constexpr auto usage = "    usage: morlex [-c|-C] [-m] [-u] [-v] infile outfile\n"sv;
constexpr auto exe_usage = "    usage: MORLEX.EXE [-c|C] [infile] [outfile]\n"sv;
constexpr auto version = "morlex " PACKAGE_VERSION "\n"sv;
// What --help adds after the usage line.
constexpr auto help_switches = "    -c, -C    leave the new-message lists out (/c and /C too)\n"sv;
// Where the system has mailboxes.
constexpr auto help_mail_switches =
    "    -m        write mail messages instead, to an mbox or a Maildir (/m too)\n"
    "    -u        leave out the items that outfile already holds (/u too)\n"sv;
constexpr auto help =
    "    -v        name each item left out, with its line, on standard error (/v too)\n"
    "    infile    the capture log to convert\n"
    "    outfile   the PC-VAN log the items are appended to; - for standard output\n"
    "    --help    this text; --version: the program's version\n"
    "    Exit status: 0 converted, 1 the usage text or a message, 255 the PC-VAN log\n"
    "    could not be written; ended by Ctrl-C, a hang-up or SIGTERM, whole\n"
    "    items stay.\n"
    "    See morlex(1).\n"sv;

using namespace common::screen;

// Texts and errors both to `sink`, as to a terminal with colours.
common::ConsoleSetup one_terminal(common::ByteSink& sink, bool utf8) {
  common::ConsoleSetup setup;
  setup.texts = {&sink, true, true, utf8};
  setup.errors = setup.texts;
  return setup;
}

}  // namespace

Console::Console(const common::ConsoleSetup& setup)
    : common::Console("morlex", setup),
      texts_(setup.texts.utf8 ? texts::utf8_console : texts::shift_jis_console) {}

Console::Console(common::ByteSink& sink, const texts::ConsoleTexts& texts)
    : common::Console("morlex", one_terminal(sink, &texts == &texts::utf8_console)),
      texts_(texts) {}

// The title bar is the first row, so without a terminal it needs no line end before it; row 3
// starts on the line after it.
void Console::show_screen() {
  const common::ConsoleStream& to = texts();
  std::string s;
  add_control(s, to, clear_screen);
  add_control(s, to, row_1);
  add_colour(s, to, cyan_background);
  s.append(15, ' ');
  add_colour(s, to, yellow_background);
  s.append(6, ' ');
  s += title;
  s.append(6, ' ');
  add_colour(s, to, cyan_background);
  s.append(16, ' ');
  add_colour(s, to, reset);
  s += to.terminal ? row_3 : "\n"sv;
  to.sink->write(s);
}

void Console::show_usage() {
  end_line_before_error();
  std::string s;
  add_control(s, errors(), bell);
  s += setup().exe_names ? exe_usage : usage;
  errors().sink->write(s);
}

void Console::show_help() {
  std::string s(setup().exe_names ? exe_usage : usage);
  s += help_switches;
  if constexpr (common::system_facts::has_mailboxes) s += help_mail_switches;
  s += help;
  texts().sink->write(s);
}

void Console::show_version() { texts().sink->write(version); }

// A report held for -v comes first, after the converting line.
void Console::show_fatal(int index) {
  show_report();
  show_fatal_text({fatal_texts[index]});
}

// The line stays yellow until the closing line resets the colour. The mailboxes' texts are
// there only where the system has mailboxes.
void Console::show_converting(std::string_view infile, OutputForm form) {
  infile_ = infile;
  std::string& s = converting_line_;
  s.clear();
  add_colour(s, texts(), yellow);
  s += "    ";
  s += common::printable_name(infile);
  std::string_view text = texts_.converting;
  if constexpr (common::system_facts::has_mailboxes) {
    const texts::MailboxConsoleTexts& mailbox =
        texts().utf8 ? texts::utf8_mailbox_console : texts::shift_jis_mailbox_console;
    if (form == OutputForm::mbox) text = mailbox.converting_mbox;
    if (form == OutputForm::maildir) text = mailbox.converting_maildir;
  } else {
    (void)form;
  }
  s += text;
  texts().sink->write(s);
  line_opened(s, true);
}

void Console::progress_dots(std::size_t count) {
  if (count != 0) texts().sink->write(std::string(count, '.'));
}

void Console::show_closing(std::int64_t converted_count, std::optional<std::int64_t> left_out) {
  std::string s = "Ok\n";
  add_control(s, texts(), bell);
  s += "\n    ";
  s += std::to_string(converted_count);
  s += texts_.converted;
  s += '\n';
  if constexpr (common::system_facts::has_mailboxes) {
    if (left_out) {
      s += "    ";
      s += std::to_string(*left_out);
      s += texts_.left_out;
      s += '\n';
    }
  }
  if (input_ != nullptr) {
    s += common::replaced_lines(texts().utf8 ? common::utf8_replaced : common::shift_jis_replaced,
                                input_->unmappable(), input_->invalid());
  }
  if (s.back() == '\n') s.pop_back();
  add_colour(s, texts(), reset);
  s += '\n';
  texts().sink->write(s);
  line_ended();
  show_report();
}

void Console::report_item(std::uint64_t line, std::initializer_list<std::string_view> parts) {
  report_ += common::printable_name(infile_);
  report_ += ':';
  report_ += std::to_string(line);
  report_ += ": ";
  for (const std::string_view part : parts) report_ += part;
  report_ += '\n';
}

// A converting line still open is ended first, on one stream and on two.
void Console::show_report() {
  if (report_.empty()) return;
  end_line();
  errors().sink->write(report_);
  report_.clear();
}

}  // namespace morlex
