// The built programs on capture logs and reply files saved in UTF-8, and the report of what was
// left out (-v). The UTF-8 forms are made here from the Shift-JIS files with iconv.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/texts.h"
#include "morlex/texts.h"
#include "tests/e2e/morlex_output.h"
#include "tests/host_screens.h"
#include "tests/test_util.h"

namespace {

using namespace std::string_literals;

const std::string morlex = MORLEX_PATH;
const std::string quentar = QUENTAR_PATH;

std::string to_utf8(const std::string& cp932) {
  const auto utf8 = test::iconv_convert("UTF-8", "CP932", cp932);
  EXPECT_TRUE(utf8);
  return utf8.value_or("");
}

// As an editor on Windows saves "Unicode": UTF-16 little-endian after its mark; or, as other
// editors may, big-endian or without the mark.
std::string to_utf16(const std::string& cp932, bool little_endian = true, bool mark = true) {
  const auto utf16 = test::iconv_convert(little_endian ? "UTF-16LE" : "UTF-16BE", "CP932", cp932);
  EXPECT_TRUE(utf16);
  return (mark ? little_endian ? "\xff\xfe" : "\xfe\xff" : "") + utf16.value_or("");
}

// morlex's host screens and 〓, in code page 932.
using namespace test::host;

// What one run left: the output file's bytes after what it held, both streams, the status.
struct MorlexRun {
  std::string appended;
  test::RunResult result;
};

const std::string earlier = "earlier\r\n";

// Runs morlex on `capture_log` saved as in.log (or, with `from_pipe`, given on standard input).
MorlexRun run_morlex(const std::string& capture_log, std::vector<std::string> switches,
                     bool from_pipe = false, const std::vector<std::string>& environment = {}) {
  test::TempDir dir;
  test::write_file(dir.file("in.log"), capture_log);
  test::write_file(dir.file("out.log"), earlier);
  MorlexRun run;
  std::vector<std::string> args = switches;
  if (!from_pipe) {
    args.push_back("in.log");
    args.push_back("out.log");
    test::RunOptions options;
    options.environment = environment;
    run.result = test::run_program(morlex, args, dir.path(), options);
  } else {
    args.push_back("/dev/stdin");
    args.push_back("out.log");
    test::StartOptions options;
    options.environment = environment;
    run.result.status =
        test::run_with_input_pipe(morlex, args, dir.path(), capture_log, options).status;
  }
  run.appended = test::read_file(dir.file("out.log")).substr(earlier.size());
  return run;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\r\n";
  return s;
}

const std::string rule(60, '=');

// One capture log with a section of each kind that is left out or cut off, by line number.
const std::string left_out_log = crlf({
    "ZEMRA-NET",                                             // 1
    "0012: #0012  Chat " + down_triangle + " 1 new",         // 2
    "  " + new_message_heading + " (1)",                     // 3
    "  0101 ABC01234  Weekend",                              // 4
    "0012: " + read_prompt + " 101",                         // 5
    "Message #0101 from: ABC01234 Taro",                     // 6
    "Subj: Weekend",                                         // 7
    rule,                                                    // 8
    telegram_notice + " GHI09012 Ichiro",                    // 9
    "Running late.",                                         // 10
    rule,                                                    // 11
    "See you.",                                              // 12
    "Message #0102 from: DEF05678 Hanako",                   // 13
    "Subj: Re: Weekend",                                     // 14
    "Draft",                                                 // 15
    "EDIT",                                                  // 16
    "Private mail from: DEF05678 Hanako to: ABC01234 Taro",  // 17
    "Subj: Binary: map.lzh",                                 // 18
    "begin 644 map.lzh",                                     // 19
    delete_prompt + " (Y/N) Y",                              // 20
    "Private mail from: GHI09012 Ichiro to: ABC01234 Taro",  // 21
    "Subj: Draft",                                           // 22
    "EDIT",                                                  // 23
    "Message #0103 from: GHI09012 Ichiro",                   // 24
    "Subj: Cut",                                             // 25
    "The log ends here",                                     // 26
});

const std::string left_out_report =
    "in.log:8: telegram frame in board message #0101 passed over\n"
    "in.log:13: board message #0102 left out: its reading ended with EDIT\n"
    "in.log:17: private mail from DEF05678 left out: its subject names a binary file\n"
    "in.log:21: private mail from GHI09012 left out: its reading ended with EDIT\n"
    "in.log:24: board message #0103 cut off: the capture log ends inside it\n";

std::string fixture(const std::string& name) {
  return test::read_file(std::string(FIXTURES_DIR) + "/" + name);
}

// The same session saved in Shift-JIS, in UTF-8 and in UTF-16 gives the same PC-VAN log and
// the same console, from a file and from a pipe, with and without -c.
TEST(Utf8CaptureLog, ConvertsAsItsShiftJisForm) {
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"examples/capture.log", test::read_file(std::string(EXAMPLES_DIR) + "/capture.log")},
      {"tests/fixtures/session.log", fixture("session.log")},
      {"the left-out sections", left_out_log},
  };
  for (const auto& [name, sjis] : logs) {
    for (const std::vector<std::string>& switches : {std::vector<std::string>{}, {"-c"}}) {
      const MorlexRun expected = run_morlex(sjis, switches);
      ASSERT_EQ(expected.result.status, 0) << name;
      for (const std::string& utf8 : {to_utf8(sjis), to_utf16(sjis)}) {
        ASSERT_NE(utf8, sjis) << name;
        SCOPED_TRACE(name + (utf8[0] == '\xff' ? " in UTF-16" : "") +
                     (switches.empty() ? "" : " -c"));
        const MorlexRun from_file = run_morlex(utf8, switches);
        EXPECT_BYTES(expected.appended, from_file.appended);
        EXPECT_BYTES(expected.result.out, from_file.result.out);
        EXPECT_BYTES("", from_file.result.err);
        EXPECT_EQ(from_file.result.status, 0);
        if (test::windows_programs()) continue;
        const MorlexRun from_pipe = run_morlex(utf8, switches, true);
        EXPECT_BYTES(expected.appended, from_pipe.appended);
        EXPECT_EQ(from_pipe.result.status, 0);
      }
    }
  }
}

// A telegram frame whose closing rule never comes is read again from its opening rule: in a
// UTF-8 log from a pipe, what is read again is the converted text, kept as it came.
TEST(Utf8CaptureLog, UnclosedTelegramFrameFromAPipe) {
  if (test::windows_programs()) GTEST_SKIP() << "no POSIX pipe for the Windows programs";
  std::vector<std::string> lines = {"Message #0001 from: A B", "Subj: S", rule,
                                    telegram_notice + " C"};
  for (int i = 0; i < 3000; ++i) lines.push_back(none_notice + " line " + std::to_string(i));
  const std::string sjis = crlf(lines);
  const MorlexRun expected = run_morlex(sjis, {});
  const MorlexRun from_pipe = run_morlex(to_utf8(sjis), {}, true);
  EXPECT_BYTES(expected.appended, from_pipe.appended);
}

// A character that code page 932 cannot hold becomes "〓" (0x81 0xAC), and bytes that are no
// UTF-8 in a log taken as UTF-8 too; the closing lines say how many of each.
TEST(Utf8CaptureLog, GetaForWhatCodePage932CannotHoldAndForBadBytes) {
  const std::string head = "Message #0001 from: ABC01234 Taro\r\nSubj: S\r\n\r\n";
  // 絵文字 and an emoji, と and a-umlaut; then, past the bytes that decide the encoding, a
  // stray 0xFF.
  const std::string utf8 = head +
                           "\xe7\xb5\xb5\xe6\x96\x87\xe5\xad\x97\xf0\x9f\x98\x80"
                           "\xe3\x81\xa8\xc3\xa4\r\n" +
                           std::string(5000, 'x') + "\xff" + "\r\n";
  const MorlexRun run = run_morlex(utf8, {});
  EXPECT_EQ(run.result.status, 0);
  const std::string text = "\x8a\x47\x95\xb6\x8e\x9a" + geta + "\x82\xc6" + geta + "\r\n" +
                           std::string(5000, 'x') + geta + "\r\n";
  EXPECT_NE(run.appended.find(text), std::string::npos) << test::hex(run.appended);
  EXPECT_BYTES(test::success("in.log", ".", 1) + "    2" +
                   std::string(common::texts::unmappable_replaced.utf8) + "\n    1" +
                   std::string(common::texts::invalid_replaced.utf8) + "\n",
               run.result.out);
}

// Bytes that are no UTF-8 among the first ones that are not ASCII make the log Shift-JIS, read
// as it is; ZEMRA_INPUT_ENCODING=utf-8 takes it as UTF-8 all the same.
TEST(Utf8CaptureLog, InvalidBytesEarlyMeanShiftJisUnlessUtf8IsNamed) {
  const std::string log =
      "Message #0001 from: A B\r\nSubj: S\r\n\r\n\xe3\x81\xa8\xff\xe3\x81\xa8\r\n";
  const MorlexRun detected = run_morlex(log, {});
  EXPECT_NE(detected.appended.find("\xe3\x81\xa8\xff\xe3\x81\xa8\r\n"), std::string::npos);
  EXPECT_BYTES(test::success("in.log", ".", 1), detected.result.out);
  const MorlexRun named = run_morlex(log, {}, false, {"ZEMRA_INPUT_ENCODING=utf-8"});
  EXPECT_NE(named.appended.find("\x82\xc6" + geta + "\x82\xc6\r\n"), std::string::npos);
  const MorlexRun bad = run_morlex(log, {}, false, {"ZEMRA_INPUT_ENCODING=latin1"});
  EXPECT_EQ(bad.result.status, 1);
  EXPECT_BYTES(test::fatal("ZEMRA_INPUT_ENCODING is neither utf-8 nor cp932."), bad.result.err);
  EXPECT_BYTES("", bad.appended);
}

// ASCII is the same in every encoding: each reading gives the same log and no count lines.
TEST(Utf8CaptureLog, AsciiOnlyLogIsTheSameWhateverTheEncoding) {
  const std::string log = fixture("session.log").substr(0, 10) +
                          "\r\nMessage #0001 from: A B\r\nSubj: S\r\n\r\nplain \\ ~ text\r\n";
  const MorlexRun detected = run_morlex(log, {});
  EXPECT_BYTES(test::success("in.log", ".", 1), detected.result.out);
  for (const char* name : {"utf-8", "cp932"}) {
    SCOPED_TRACE(name);
    const MorlexRun named =
        run_morlex(log, {}, false, {std::string("ZEMRA_INPUT_ENCODING=") + name});
    EXPECT_BYTES(detected.appended, named.appended);
    EXPECT_BYTES(detected.result.out, named.result.out);
  }
}

// -v, alone or with -c in either order, lists each left-out or cut-off section on standard
// error after the closing lines; the rest of the run is as without it.
TEST(LeftOutReport, NamesEachSectionByItsLine) {
  const MorlexRun plain = run_morlex(left_out_log, {});
  const MorlexRun plain_c = run_morlex(left_out_log, {"-c"});
  const std::string under_c = "in.log:2: new-message list of board 0012 left out: -c was given\n";
  const std::vector<std::vector<std::string>> with_headlines = {{"-v"}, {"/v"}};
  const std::vector<std::vector<std::string>> without = {
      {"-cv"}, {"-vc"}, {"-C", "-v"}, {"-v", "-c"}};
  for (const auto& switches : with_headlines) {
    SCOPED_TRACE(switches[0]);
    const MorlexRun run = run_morlex(left_out_log, switches);
    EXPECT_BYTES(plain.appended, run.appended);
    EXPECT_BYTES(plain.result.out, run.result.out);
    EXPECT_BYTES(left_out_report, run.result.err);
    EXPECT_EQ(run.result.status, 0);
  }
  for (const auto& switches : without) {
    SCOPED_TRACE(switches[0]);
    const MorlexRun run = run_morlex(left_out_log, switches);
    EXPECT_BYTES(plain_c.appended, run.appended);
    EXPECT_BYTES(under_c + left_out_report, run.result.err);
  }
  EXPECT_BYTES("", plain.result.err);
  // The UTF-8 form of the log gives the same report.
  EXPECT_BYTES(left_out_report, run_morlex(to_utf8(left_out_log), {"-v"}).result.err);
}

TEST(LeftOutReport, CutOffListsAndFullItems) {
  std::vector<std::string> long_message = {"Message #0007 from: A B", "Subj: S"};
  for (int i = 0; i < 2001; ++i) long_message.push_back("text");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {crlf({"", "0013: #0013  Tech " + down_triangle, "  " + new_message_heading,
             "  0005 GHI09012  Modem"}),
       "in.log:2: new-message list of board 0013 cut off: the capture log ends inside it\n"},
      {crlf(long_message),
       "in.log:1: board message #0007 cut off: its text filled the 2000 lines an item holds\n"},
  };
  for (const auto& [log, report] : cases) {
    SCOPED_TRACE(report);
    EXPECT_BYTES(report, run_morlex(log, {"-v"}).result.err);
  }
}

const std::string settings = "POST\t02\r\nRE?\t05\r\nMAIL\t01\r\n";

struct QuentarRun {
  std::string script;
  test::RunResult result;
};

QuentarRun run_quentar(const std::string& name, const std::string& reply,
                       std::vector<std::string> switches = {}) {
  test::TempDir dir;
  test::write_file(dir.file("QUENTAR.CFG"), settings);
  test::write_file(dir.file(name), reply);
  switches.push_back(name);
  switches.push_back("out.txt");
  QuentarRun run;
  run.result = test::run_program(quentar, switches, dir.path());
  if (test::file_exists(dir.file("out.txt"))) run.script = test::read_file(dir.file("out.txt"));
  return run;
}

// The report's lines show a name's control bytes as "?", as every other line does, so a name
// cannot move a terminal's cursor, clear its screen or begin a line of its own. With both
// streams one file (2>&1), quentar's converting line is ended once, before the report.
TEST(LeftOutReport, NamesShowControlBytesAsQuestionMarks) {
  if (test::windows_programs()) GTEST_SKIP() << "such names are not Windows file names";
  test::TempDir dir;
  const std::string log = "in\x1b]0;x\a\n.log";
  test::write_file(dir.file(log), crlf({"Message #0001 from: A B", "Subj: S", "Draft", "EDIT"}));
  auto result = test::run_program(morlex, {"-v", log, "out.log"}, dir.path());
  EXPECT_BYTES("in?]0;x??.log:1: board message #0001 left out: its reading ended with EDIT\n",
               result.err);

  const std::string reply = "RE\x1b[2J\a1.TXT";
  test::write_file(dir.file("QUENTAR.CFG"), "RE\x1b[2J\a\t05\r\n");
  test::write_file(dir.file(reply), "Re: hello\r\n");
  result = test::run_program(quentar, {"-v", reply, "out.txt"}, dir.path());
  const std::string report =
      "RE?[2J?1.TXT:1: reply refused: the title's reply number has no digit, or more than 5\n";
  EXPECT_BYTES(report + "    Bad reply number in the title.\n", result.err);
  result = test::run_program("/bin/sh", {"-c", quentar + " -v '" + reply + "' out.txt 2>&1"},
                             dir.path());
  EXPECT_BYTES("\n <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>\n\n\tNow Converting...\n" +
                   report + "    Bad reply number in the title.\n",
               result.out);
  EXPECT_EQ(result.status, 1);
}

// A reply saved in UTF-8, with or without the byte order mark an editor may put first, or in
// UTF-16 of either byte order, with or without its mark, gives the script of its Shift-JIS
// form.
TEST(Utf8Reply, GivesTheScriptOfItsShiftJisForm) {
  const std::string dir = EXAMPLES_DIR;
  const std::vector<std::pair<std::string, std::string>> replies = {
      {"RE01.TXT", test::read_file(dir + "/FREE001.TXT")},
      {"POST1.TXT", test::read_file(dir + "/PC01.TXT")},
      {"MAIL01.TXT", test::read_file(dir + "/MAIL01.TXT")},
  };
  for (const auto& [name, sjis] : replies) {
    SCOPED_TRACE(name);
    const QuentarRun expected = run_quentar(name, sjis);
    ASSERT_EQ(expected.result.status, 0);
    const std::pair<const char*, std::string> saved[] = {
        {"UTF-8", to_utf8(sjis)},
        {"UTF-8 with its mark", "\xef\xbb\xbf" + to_utf8(sjis)},
        {"UTF-16LE with its mark", to_utf16(sjis)},
        {"UTF-16BE with its mark", to_utf16(sjis, false)},
        {"UTF-16LE", to_utf16(sjis, true, false)},
        {"UTF-16BE", to_utf16(sjis, false, false)},
    };
    for (const auto& [form, reply] : saved) {
      SCOPED_TRACE(form);
      const QuentarRun run = run_quentar(name, reply);
      EXPECT_BYTES(expected.script, run.script);
      EXPECT_BYTES(expected.result.out, run.result.out);
      EXPECT_EQ(run.result.status, 0);
    }
  }
}

// A reply in UTF-16 is held to the same rules as its Shift-JIS form: a line "//" is refused,
// with its line number, and so is a NUL, which is a character of UTF-16 too.
TEST(Utf8Reply, Utf16ReplyIsRefusedAsItsShiftJisFormIs) {
  const std::pair<std::string, std::string> cases[] = {
      {"hello\r\nbody\r\n//\r\n", "    Line 3 is \"//\" and would end the message.\n"},
      {"hello\r\nbo\0dy\r\n"s, "    Line 2 holds a control character.\n"},
  };
  for (const auto& [sjis, err] : cases) {
    SCOPED_TRACE(err);
    const QuentarRun run = run_quentar("POST1.TXT", to_utf16(sjis));
    EXPECT_BYTES(err, run.result.err);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_BYTES("", run.script);
  }
}

// quentar -v names the line of the reply file that a check refused, before the message.
TEST(LeftOutReport, QuentarNamesTheRefusedLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Re: hello\r\n",
       "RE1.TXT:1: reply refused: the title's reply number has no digit, or "
       "more than 5\n    Bad reply number in the title.\n"},
      {"hello\r\nbody\r\n//\r\n",
       "RE1.TXT:3: reply refused: the line is \"//\", which would "
       "end the message\n    Line 3 is \"//\" and would end the "
       "message.\n"},
      {"", "RE1.TXT: reply refused: the file is empty\n    Empty file !\n"},
  };
  for (const auto& [reply, err] : cases) {
    SCOPED_TRACE(err);
    for (const char* v : {"-v", "/v"}) {
      const QuentarRun run = run_quentar("RE1.TXT", reply, {v});
      EXPECT_BYTES(err, run.result.err);
      EXPECT_EQ(run.result.status, 1);
      EXPECT_BYTES("", run.script);
    }
  }
}

}  // namespace
