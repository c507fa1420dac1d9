// The console manners of both built programs, through pipes and on a pseudo-terminal: the
// screen and its colours only on a terminal (and not for TERM=dumb, colours not for NO_COLOR),
// errors on standard error, the encoding of the Japanese texts by the locale, --help and
// --version, and an output file that is standard output itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/morlex_output.h"
#include "tests/pcvan_log.h"
#include "tests/test_util.h"

namespace {

using test::esc_clear;
using test::esc_cyan_bg;
using test::esc_red;
using test::esc_reset;
using test::esc_row1;
using test::esc_row3;
using test::esc_yellow;
using test::esc_yellow_bg;
using test::Streams;

const std::string morlex = MORLEX_PATH;
const std::string quentar = QUENTAR_PATH;
const std::string version = PACKAGE_VERSION;

// A capture log of one board message, and the item it gives, in code page 932 and in UTF-8.
const std::string capture_log =
    "Message #0001 from: AB01 Ann\r\n"
    "Time: 90/12/20 21:05:30 Board: Chat\r\n"
    "Subj: Hi\r\n"
    "hello\r\n";
const std::string item_sjis =
    test::board_item("#0001", "Chat", "AB01    ", "90/12/20", "21:05", " -1",
                     "Hi" + std::string(42, ' ') + "Ann", "hello\r\n");
const std::string item_utf8 = test::iconv_convert("UTF-8", "CP932", item_sjis).value();

// A directory with the capture log m.log, a settings file and a new post POST1.TXT.
struct Files {
  Files() {
    test::write_file(dir.file("m.log"), capture_log);
    test::write_file(dir.file("QUENTAR.CFG"), "POST\t02\r\n");
    test::write_file(dir.file("POST1.TXT"), "hello\r\nbody\r\n");
    test::write_file(dir.file("OTHER1.TXT"), "hello\r\n");
  }
  test::TempDir dir;
};

// morlex's screen on a terminal, as it has always been drawn: cleared, the title bar on row 1 in
// its colours, the cursor on row 3.
std::string terminal_screen(bool colours) {
  const auto colour = [colours](std::string_view sequence) {
    return colours ? std::string(sequence) : std::string();
  };
  return std::string(esc_clear) + std::string(esc_row1) + colour(esc_cyan_bg) +
         std::string(15, ' ') + colour(esc_yellow_bg) + std::string(6, ' ') +
         "ZEMRA to PC-VAN  ver.1.80 by Talvenor" + std::string(6, ' ') + colour(esc_cyan_bg) +
         std::string(16, ' ') + colour(esc_reset) + std::string(esc_row3);
}

// A run of morlex on m.log that converts its one item, on a terminal.
std::string terminal_success(bool colours) {
  return terminal_screen(colours) + (colours ? std::string(esc_yellow) : "") +
         test::converting("m.log") + ".Ok\n\a\n    1" +
         test::console_text(morlex::texts::converted) + (colours ? std::string(esc_reset) : "") +
         "\n";
}

std::string terminal_fatal(const std::string& message, bool colours = true) {
  return colours ? "\a" + std::string(esc_red) + "    " + message + std::string(esc_reset) + "\n"
                 : "\a    " + message + "\n";
}

const std::string morlex_usage = "    usage: morlex [-c|-C] [-m] [-u] [-v] infile outfile\n";
const std::string banner = " <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>\n";
const std::string quentar_usage = "\n      usage: quentar [-v] infile outfile\n";
const std::string quentar_converting = "\n" + banner + "\n\tNow Converting...";

// --help: the usage line, a line for each switch and argument, the exit statuses and the
// manual page.
std::string morlex_help() {
  return test::usage() +
         "    -c, -C    leave the new-message lists out (/c and /C too)\n"
         "    -m        write mail messages instead, to an mbox or a Maildir (/m too)\n"
         "    -u        leave out the items that outfile already holds (/u too)\n"
         "    -v        name each item left out, with its line, on standard error (/v too)\n"
         "    infile    the capture log to convert\n"
         "    outfile   the PC-VAN log the items are appended to; - for standard output\n"
         "    --help    this text; --version: the program's version\n"
         "    Exit status: 0 converted, 1 the usage text or a message, 255 the PC-VAN log\n"
         "    could not be written; ended by Ctrl-C, a hang-up or SIGTERM, whole\n"
         "    items stay.\n"
         "    See morlex(1).\n";
}
const std::string quentar_help_lines =
    "      -v        say on standard error which line of the reply file was refused\n"
    "      infile    the reply file; its name chooses the board in QUENTAR.CFG\n"
    "      outfile   the file the command script is appended to; - for standard output\n"
    "      --help    this text; --version: the program's version\n"
    "      Exit status: 0 appended, 1 the usage text or a message, 255 the script\n"
    "      could not be written; ended by Ctrl-C, a hang-up or SIGTERM, nothing of\n"
    "      the script stays.\n"
    "      See quentar(1).\n";

struct Case {
  const char* name;
  const std::string& program;
  std::vector<std::string> args;
  Streams streams;
  std::vector<std::string> environment;
  std::string out;
  std::string err;
  int status;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files files;
    test::RunOptions options;
    options.streams = c.streams;
    options.environment = c.environment;
    const auto result = test::run_program(c.program, c.args, files.dir.path(), options);
    EXPECT_BYTES(c.out, result.out);
    EXPECT_BYTES(c.err, result.err);
    EXPECT_EQ(result.status, c.status);
  }
}

const std::vector<std::string> xterm = {"TERM=xterm"};
const std::vector<std::string> xterm_no_color = {"TERM=xterm", "NO_COLOR=1"};

// Both streams one terminal: every byte as the programs have always written them, the errors
// after the texts, where they stood.
TEST(Console, OnATerminalTheScreenIsDrawnAsEver) {
  if (test::windows_programs()) {
    GTEST_SKIP() << "Wine draws a console of its own on a terminal, so its bytes are not the "
                    "program's";
  }
  // clang-format off
  run_cases({
      {"morlex converts", morlex, {"m.log", "out.log"}, Streams::terminal, xterm,
       terminal_success(true), "", 0},
      {"NO_COLOR leaves out the colours only", morlex, {"m.log", "out.log"}, Streams::terminal,
       xterm_no_color, terminal_success(false), "", 0},
      {"an empty NO_COLOR leaves them in", morlex, {"m.log", "out.log"}, Streams::terminal,
       {"TERM=xterm", "NO_COLOR="}, terminal_success(true), "", 0},
      {"TERM=dumb gets the texts alone", morlex, {"m.log", "out.log"}, Streams::terminal,
       {"TERM=dumb"}, test::success("m.log", ".", 1), "", 0},
      {"morlex usage", morlex, {}, Streams::terminal, xterm,
       terminal_screen(true) + "\a" + morlex_usage, "", 1},
      {"morlex fatal", morlex, {"missing.log", "out.log"}, Streams::terminal, xterm,
       terminal_screen(true) + terminal_fatal("Cannot open file !") +
           "morlex: missing.log: No such file or directory\n",
       "", 1},
      {"morlex --help shows no screen and rings no bell", morlex, {"--help"}, Streams::terminal,
       xterm, morlex_help(), "", 0},
      {"quentar converts", quentar, {"POST1.TXT", "OUT.TXT"}, Streams::terminal, xterm,
       quentar_converting + "\aOk!!\n", "", 0},
      {"quentar usage", quentar, {"POST1.TXT"}, Streams::terminal, xterm,
       "\n\a" + banner + quentar_usage, "", 1},
      {"quentar fatal", quentar, {"OTHER1.TXT", "OUT.TXT"}, Streams::terminal, xterm,
       terminal_fatal("Not defined in QUENTAR.CFG."), "", 1},
      {"quentar fatal, NO_COLOR", quentar, {"OTHER1.TXT", "OUT.TXT"}, Streams::terminal,
       xterm_no_color, terminal_fatal("Not defined in QUENTAR.CFG.", false), "", 1},
      {"quentar, TERM=dumb", quentar, {"POST1.TXT", "OUT.TXT"}, Streams::terminal, {"TERM=dumb"},
       quentar_converting + "Ok!!\n", "", 0},
  });
  // clang-format on
}

// Each stream is judged by itself; a converting line that an error on the other stream would
// leave unfinished (and, on a terminal, yellow) is ended first.
TEST(Console, ErrorsGoToStandardErrorWhateverEachStreamIs) {
  if (test::windows_programs()) {
    GTEST_SKIP() << "Wine draws a console of its own on a terminal; /proc/self/mem is Linux's";
  }
  const std::string converting = test::converting("/proc/self/mem");
  // Reading /proc/self/mem from its start reads unmapped memory.
  const std::string read_error = test::reason("morlex", "/proc/self/mem", "Input/output error");
  // clang-format off
  run_cases({
      {"morlex, output on a terminal", morlex, {"/proc/self/mem", "out.log"},
       Streams::terminal_output, xterm,
       terminal_screen(true) + std::string(esc_yellow) + converting + std::string(esc_reset) + "\n",
       test::fatal("Cannot read file !") + read_error, 1},
      {"morlex, errors on a terminal", morlex, {"/proc/self/mem", "out.log"},
       Streams::terminal_errors, xterm, test::screen() + converting + "\n",
       terminal_fatal("Cannot read file !") + read_error, 1},
      {"morlex usage, output on a terminal", morlex, {"m.log", "-c"}, Streams::terminal_output,
       xterm, terminal_screen(true), morlex_usage, 1},
      {"quentar, errors on a terminal", quentar, {"OTHER1.TXT", "OUT.TXT"},
       Streams::terminal_errors, xterm, "", terminal_fatal("Not defined in QUENTAR.CFG."), 1},
  });
  // clang-format on
}

// The answer to --help or --version is the whole output of the run: when standard output
// does not take it (a full device), the run says why and fails.
TEST(Console, HelpAndVersionThatCannotBeWrittenFail) {
  if (test::windows_programs()) GTEST_SKIP() << "/dev/full is Linux's";
  test::TempDir dir;
  for (const std::string& program : {morlex, quentar}) {
    for (const std::string option : {"--help", "--version"}) {
      SCOPED_TRACE(program + " " + option);
      const auto result =
          test::run_program("/bin/sh", {"-c", program + " " + option + " >/dev/full"}, dir.path());
      const std::string name = program == morlex ? "morlex" : "quentar";
      EXPECT_BYTES(test::reason(name, "standard output", "No space left on device"), result.err);
      EXPECT_EQ(result.status, 1);
    }
  }
}

// Through pipes: the same texts in the same order, no escape sequence and no bell, whatever TERM
// says; --help and --version answer on standard output with status 0.
TEST(Console, ThroughPipesTheTextsComeAlone) {
  const std::string quentar_usage_text =
      "\n" + banner +
      (test::windows_programs() ? "\n      usage: QUENTAR.EXE [infile] [outfile]\n"
                                : quentar_usage);
  const std::string quentar_help = quentar_usage_text + quentar_help_lines;
  // clang-format off
  run_cases({
      {"morlex converts", morlex, {"m.log", "out.log"}, Streams::pipes, xterm,
       test::success("m.log", ".", 1), "", 0},
      {"morlex usage", morlex, {"-x", "m.log", "out.log"}, Streams::pipes, xterm, test::screen(),
       test::usage(), 1},
      {"morlex --help", morlex, {"--help"}, Streams::pipes, {}, morlex_help(), "", 0},
      {"morlex --help, more arguments ignored", morlex, {"--help", "m.log"}, Streams::pipes, {},
       morlex_help(), "", 0},
      {"morlex --version", morlex, {"--version"}, Streams::pipes, {}, "morlex " + version + "\n",
       "", 0},
      {"quentar converts", quentar, {"POST1.TXT", "OUT.TXT"}, Streams::pipes, xterm,
       quentar_converting + "Ok!!\n", "", 0},
      {"quentar usage", quentar, {}, Streams::pipes, xterm, "", quentar_usage_text, 1},
      {"quentar --help", quentar, {"--help"}, Streams::pipes, {}, quentar_help, "", 0},
      {"quentar --version", quentar, {"--version"}, Streams::pipes, {},
       "quentar " + version + " (Zarnotek QUENTAR ver.0.10)\n", "", 0},
  });
  // clang-format on
}

// A locale whose codeset is Shift-JIS, as LC_ALL and the rest of the environment it needs: one
// the system has, or one built here with localedef. Empty, with the reason in `why_not`, when
// neither can be had.
struct ShiftJisLocale {
  std::string name;
  std::vector<std::string> environment;
};

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::optional<ShiftJisLocale> shift_jis_locale(std::string& why_not) {
  static const test::TempDir built;
  const std::string charmap = " locale charmap 2>/dev/null";
  std::istringstream names(output_of("locale -a 2>/dev/null"));
  for (std::string name; std::getline(names, name);) {
    const std::string set = output_of("LC_ALL='" + name + "'" + charmap);
    if (set == "SHIFT_JIS\n" || set == "SJIS\n") return ShiftJisLocale{name, {}};
  }
  const std::string name = "ja_JP.SJIS";
  const std::string locpath = "LOCPATH=" + built.path();
  if (output_of(locpath + " LC_ALL=" + name + charmap) != "SHIFT_JIS\n") {
    // localedef warns that Shift-JIS is no superset of ASCII and exits 1, yet builds it.
    output_of("localedef -i ja_JP -f SHIFT_JIS '" + built.path() + "/" + name +
              "' >/dev/null 2>&1");
  }
  if (output_of(locpath + " LC_ALL=" + name + charmap) == "SHIFT_JIS\n") {
    return ShiftJisLocale{name, {locpath}};
  }
  why_not =
      "the system has no Shift-JIS locale and localedef could not build one from ja_JP and "
      "the SHIFT_JIS character map (the Debian package locales has them)";
  return std::nullopt;
}

// The Japanese texts are Shift-JIS only where the locale's codeset is; UTF-8 in any other,
// the C and POSIX locales included. The PC-VAN log is Shift-JIS in every one. The locale is
// the one LC_ALL names, else LC_CTYPE, else LANG, the first of them that is not empty; none is
// the C locale. The rows with LC_ALL empty tell whether that order is kept.
TEST(Console, JapaneseTextsInShiftJisOnlyForAShiftJisLocale) {
  struct Row {
    std::string locale;  // LC_ALL
    std::vector<std::string> environment;
    bool utf8;
  };
  std::vector<Row> rows = {{"C", {}, true},
                           {"POSIX", {}, true},
                           {"C.UTF-8", {}, true},
                           {"", {}, true},
                           {"", {"LC_CTYPE=", "LANG="}, true}};
  std::string why_not;
  if (const auto sjis = shift_jis_locale(why_not)) {
    const auto with = [&](std::vector<std::string> variables) {
      variables.insert(variables.end(), sjis->environment.begin(), sjis->environment.end());
      return variables;
    };
    rows.push_back({sjis->name, sjis->environment, false});
    rows.push_back({"C.UTF-8", with({"LC_CTYPE=" + sjis->name, "LANG=" + sjis->name}), true});
    rows.push_back({"", with({"LC_CTYPE=" + sjis->name, "LANG=C.UTF-8"}), false});
    rows.push_back({"", with({"LC_CTYPE=C.UTF-8", "LANG=" + sjis->name}), true});
    rows.push_back({"", with({"LC_CTYPE=", "LANG=" + sjis->name}), false});
  }
  for (const Row& row : rows) {
    std::string name = "LC_ALL=" + row.locale;
    for (const std::string& variable : row.environment) name += " " + variable;
    SCOPED_TRACE(name);
    Files files;
    test::RunOptions options;
    options.locale = row.locale;
    options.environment = row.environment;
    const auto result = test::run_program(morlex, {"m.log", "out.log"}, files.dir.path(), options);
    EXPECT_BYTES(test::success("m.log", ".", 1, row.utf8), result.out);
    EXPECT_BYTES("", result.err);
    EXPECT_BYTES(item_sjis, test::read_file(files.dir.file("out.log")));
  }
  if (!why_not.empty()) GTEST_SKIP() << "the Shift-JIS row is skipped: " << why_not;
}

// The converting line names what the items are written as: " を PC-VAN 形式に変換中" for the
// PC-VAN log, with -u too, " を mbox 形式に変換中" for an mbox and " を Maildir 形式に変換中" for a
// Maildir, in UTF-8 and in code page 932 (を 82 F0, 形 8C 60, 式 8E AE, に 82 C9, 変 95 CF,
// 換 8A B7, 中 92 86).
TEST(Console, ConvertingLineNamesTheOutputsForm) {
  const std::string utf8_tail =
      " \xe5\xbd\xa2\xe5\xbc\x8f\xe3\x81\xab\xe5\xa4\x89\xe6\x8f\x9b\xe4\xb8\xad";
  const std::string cp932_tail = " \x8c\x60\x8e\xae\x82\xc9\x95\xcf\x8a\xb7\x92\x86";
  struct Row {
    std::vector<std::string> switches;
    std::string output;
    std::string form;  // between を and 形式
  };
  const Row rows[] = {
      {{}, "out.log", "PC-VAN"},     {{"-u"}, "out.log", "PC-VAN"},   {{"-m"}, "out.mbox", "mbox"},
      {{"-mu"}, "out.mbox", "mbox"}, {{"-m"}, "Maildir/", "Maildir"},
  };
  std::string why_not;
  const std::optional<ShiftJisLocale> sjis = shift_jis_locale(why_not);
  for (const Row& row : rows) {
    for (const bool utf8 : {true, false}) {
      if (!utf8 && !sjis) continue;
      SCOPED_TRACE(row.output + (row.switches.empty() ? "" : " " + row.switches[0]) +
                   (utf8 ? ", UTF-8" : ", Shift-JIS"));
      Files files;
      test::RunOptions options;
      if (!utf8) {
        options.locale = sjis->name;
        options.environment = sjis->environment;
      }
      std::vector<std::string> args = row.switches;
      args.push_back("m.log");
      args.push_back(row.output);
      const auto result = test::run_program(morlex, args, files.dir.path(), options);
      const std::string line = "    m.log " + std::string(utf8 ? "\xe3\x82\x92" : "\x82\xf0") +
                               " " + row.form + (utf8 ? utf8_tail : cp932_tail);
      std::string closing =
          "Ok\n\n    1" + test::console_text(morlex::texts::converted, utf8) + "\n";
      if (row.switches == std::vector<std::string>{"-u"} ||
          row.switches == std::vector<std::string>{"-mu"}) {
        closing += "    0" + test::console_text(morlex::texts::left_out, utf8) + "\n";
      }
      EXPECT_BYTES(test::screen() + line + "." + closing, result.out);
      EXPECT_BYTES("", result.err);
    }
  }
  if (!why_not.empty()) GTEST_SKIP() << "the Shift-JIS rows are skipped: " << why_not;
}

// The PC-VAN log is standard output itself: the console texts go to standard error, so the log
// holds nothing else, and an output that is no regular file gets no free-space check (a pipe's
// file system reports no free space at all).
TEST(Console, OutputThatIsStandardOutputKeepsTheTextsOut) {
  const std::string texts = test::success("m.log", ".", 1);
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string output_file;  // standard output's file, else a pipe
  };
  const Row rows[] = {
      {"/dev/stdout, a pipe", {"m.log", "/dev/stdout"}, ""},
      {"/dev/fd/1, a pipe", {"m.log", "/dev/fd/1"}, ""},
      {"/dev/stdout, a file", {"m.log", "/dev/stdout"}, "shown.log"},
      {"the file standard output is, by its name", {"m.log", "shown.log"}, "shown.log"},
      {"-, a file", {"m.log", "-"}, "shown.log"},
  };
  if (test::windows_programs()) {
    // Wine's standard output for a Unix file answers no file identity, so the Windows programs
    // cannot tell it is the PC-VAN log there.
    GTEST_SKIP() << "/dev/stdout is a POSIX name, and under Wine standard output has no file "
                    "identity to compare";
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Files files;
    test::RunOptions options;
    if (!row.output_file.empty()) options.output_file = files.dir.file(row.output_file);
    const auto result = test::run_program(morlex, row.args, files.dir.path(), options);
    const std::string log =
        row.output_file.empty() ? result.out : test::read_file(options.output_file);
    EXPECT_BYTES(item_sjis, log);
    EXPECT_BYTES(texts, result.err);
    EXPECT_EQ(result.status, 0);
  }
}

// "-" as the output is standard output for both programs, and no file "-" is made; a lone "-"
// where the capture log or the reply file belongs is refused, as a switch would be.
TEST(Console, DashIsStandardOutput) {
  const std::string quentar_usage_text =
      "\n" + banner +
      (test::windows_programs() ? "\n      usage: QUENTAR.EXE [infile] [outfile]\n"
                                : quentar_usage);
  struct Row {
    const char* name;
    const std::string& program;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Row rows[] = {
      {"morlex", morlex, {"m.log", "-"}, item_sjis, test::success("m.log", ".", 1), 0},
      {"morlex -c", morlex, {"-c", "m.log", "-"}, item_sjis, test::success("m.log", ".", 1), 0},
      {"quentar",
       quentar,
       {"POST1.TXT", "-"},
       "ew02;hello;y\r\nbody\r\n//\r\ns\r\n",
       quentar_converting + "Ok!!\n",
       0},
      {"morlex, - for the capture log", morlex, {"-", "out.log"}, test::screen(), test::usage(), 1},
      {"morlex -c, - for the capture log",
       morlex,
       {"-c", "-", "out.log"},
       test::screen(),
       test::usage(),
       1},
      {"quentar, - for the reply file", quentar, {"-", "OUT.TXT"}, "", quentar_usage_text, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Files files;
    test::RunOptions options;
    options.output_is_file_form = row.args.back() == "-";
    const auto result = test::run_program(row.program, row.args, files.dir.path(), options);
    EXPECT_BYTES(row.out, result.out);
    EXPECT_BYTES(row.err, result.err);
    EXPECT_EQ(result.status, row.status);
    EXPECT_FALSE(test::file_exists(files.dir.file("-")));
    EXPECT_FALSE(test::file_exists(files.dir.file("out.log")));
    EXPECT_FALSE(test::file_exists(files.dir.file("OUT.TXT")));
  }
}

// As a member would read the PC-VAN log on a UTF-8 terminal: the log alone comes through, and
// quentar's script alone the same way.
TEST(Console, LogThroughAPipeIsTheLogAlone) {
  if (test::windows_programs()) GTEST_SKIP() << "/dev/stdout and sh are POSIX names";
  Files files;
  const auto result = test::run_program(
      "/bin/sh", {"-c", morlex + " m.log /dev/stdout | iconv -f CP932 -t UTF-8"}, files.dir.path());
  EXPECT_BYTES(item_utf8, result.out);
  EXPECT_BYTES(test::success("m.log", ".", 1), result.err);
  EXPECT_EQ(result.status, 0);

  const auto script = test::run_program(quentar, {"POST1.TXT", "/dev/stdout"}, files.dir.path());
  EXPECT_BYTES("ew02;hello;y\r\nbody\r\n//\r\ns\r\n", script.out);
  EXPECT_BYTES(quentar_converting + "Ok!!\n", script.err);
  EXPECT_EQ(script.status, 0);
}

}  // namespace

namespace {

// On a terminal, with a capture log that comes slowly through a pipe: the screen and the
// converting line show before anything is read, and each dot shows once its item is in the
// PC-VAN log, not when the log's pipe closes. The pipe's name holds escape sequences that would
// clear the screen and set the terminal's title; they echo as "?".
TEST(Console, OnATerminalTheScreenKeepsUpWithASlowCaptureLog) {
  if (test::windows_programs()) GTEST_SKIP() << "a FIFO and a pseudo-terminal are POSIX's";
  Files files;
  const std::string name = "p\x1b[2J\x1b]0;title\a\x7f.log";
  ASSERT_EQ(::mkfifo(files.dir.file(name).c_str(), 0600), 0);
  int master = -1;
  int slave = -1;
  test::open_terminal(master, slave);
  test::StartOptions options;
  options.stdout_fd = slave;
  options.stderr_fd = slave;
  options.environment = xterm;
  const int pid = test::start_program(morlex, {name, "out.log"}, files.dir.path(), options);
  ::close(slave);
  // Opening the pipe waits for morlex to open it.
  const int log = ::open(files.dir.file(name).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(log, 0);

  const std::string converting =
      terminal_screen(true) + std::string(esc_yellow) + test::converting("p?[2J?]0;title??.log");
  std::string shown;
  EXPECT_TRUE(test::read_until(master, shown, converting)) << test::hex(shown);
  EXPECT_BYTES(converting, shown);

  // The first message ends where the second begins; the pipe then stays open.
  const std::string second = "Message #0002 from: AB01 Ann\r\n";
  const std::string first_and_more = capture_log + second;
  ASSERT_EQ(::write(log, first_and_more.data(), first_and_more.size()),
            static_cast<ssize_t>(first_and_more.size()));
  EXPECT_TRUE(test::read_until(master, shown, converting + "."));
  EXPECT_BYTES(converting + ".", shown);
  EXPECT_BYTES(item_sjis, test::read_file(files.dir.file("out.log")));

  ::close(log);
  test::read_until(master, shown, "\n    2");
  ::close(master);
  EXPECT_EQ(test::wait_program(pid).status, 0);
  EXPECT_EQ(shown.substr(0, converting.size() + 5), converting + "..Ok\n");
}

}  // namespace
