#include "common/standard_streams.h"

#include <gtest/gtest.h>

#include <string_view>

#include "common/byte_io.h"

namespace {

TEST(ConsoleCodeset, ShiftJisByAnyOfItsNames) {
  struct Row {
    std::string_view codeset;
    bool shift_jis;
  };
  const Row rows[] = {
      {"Shift_JIS", true}, {"SHIFT_JIS", true},   {"shift-jis", true},
      {"SJIS", true},      {"sjis@euro", true},   {"CP932", true},
      {"cp932", true},     {"WINDOWS-31J", true}, {"Windows-31J", true},
      {"UTF-8", false},    {"utf8", false},       {"EUC-JP", false},
      {"eucJP", false},    {"ISO-8859-1", false}, {"ANSI_X3.4-1968", false},
      {"", false},         {"SJIS-X", false},     {"CP9320", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codeset);
    EXPECT_EQ(common::is_shift_jis_codeset(row.codeset), row.shift_jis);
  }
}

TEST(ConsoleCodeset, Utf8ByItsLetters) {
  EXPECT_TRUE(common::is_utf8_codeset("UTF-8"));
  EXPECT_TRUE(common::is_utf8_codeset("utf8"));
  EXPECT_TRUE(common::is_utf8_codeset("Utf-8@modifier"));
  EXPECT_FALSE(common::is_utf8_codeset("UTF-16"));
  EXPECT_FALSE(common::is_utf8_codeset("eucJP"));
}

// Which sink a console stream writes to, as the rows name it.
enum class To { out, err };

struct Expected {
  To texts;
  bool texts_terminal;
  bool texts_colours;
  bool texts_utf8;
  To errors;
  bool errors_terminal;
  bool apart;
};

struct SetupRow {
  const char* name;
  common::StreamFacts facts;
  bool output_is_standard_output;
  Expected expected;
};

// Both streams terminals, one file, UTF-8: what a user at a terminal has.
constexpr common::StreamFacts terminals() {
  common::StreamFacts f;
  f.out = {true, false};
  f.err = {true, false};
  f.one_file = true;
  return f;
}

common::StreamFacts with(common::StreamFacts f, void (*change)(common::StreamFacts&)) {
  change(f);
  return f;
}

TEST(ConsoleSetup, TextsAndMessagesGoWhereTheRulesSay) {
  const SetupRow rows[] = {
      {"a terminal", terminals(), false, {To::out, true, true, true, To::err, true, false}},
      {"the output is standard output: every text on standard error",
       terminals(),
       true,
       {To::err, true, true, true, To::err, true, false}},
      {"texts piped, errors on a terminal: two files",
       with(terminals(),
            [](common::StreamFacts& f) {
              f.out.terminal = false;
              f.one_file = false;
            }),
       false,
       {To::out, false, false, true, To::err, true, true}},
      {"TERM=dumb: no stream is a terminal",
       with(terminals(), [](common::StreamFacts& f) { f.dumb = true; }),
       false,
       {To::out, false, false, true, To::err, false, false}},
      {"NO_COLOR: a terminal without colours",
       with(terminals(), [](common::StreamFacts& f) { f.no_colour = true; }),
       false,
       {To::out, true, false, true, To::err, true, false}},
      {"a Shift-JIS console",
       with(terminals(), [](common::StreamFacts& f) { f.shift_jis = true; }),
       false,
       {To::out, true, true, false, To::err, true, false}},
      {"a console that shows any text, though the code page is Shift-JIS",
       with(terminals(),
            [](common::StreamFacts& f) {
              f.shift_jis = true;
              f.out.shows_utf8 = true;
            }),
       false,
       {To::out, true, true, true, To::err, true, false}},
      {"messages with the texts on standard output (MS-DOS)",
       with(terminals(),
            [](common::StreamFacts& f) {
              f.messages_on_output = true;
              f.shift_jis = true;
            }),
       false,
       {To::out, true, true, false, To::out, true, false}},
      {"messages with the texts, and the output is standard output (MS-DOS, \"-\")",
       with(terminals(), [](common::StreamFacts& f) { f.messages_on_output = true; }),
       true,
       {To::err, true, true, true, To::err, true, false}},
  };
  for (const SetupRow& row : rows) {
    SCOPED_TRACE(row.name);
    common::StringSink out;
    common::StringSink err;
    const common::ConsoleSetup setup =
        common::console_setup(row.facts, out, err, row.output_is_standard_output);
    const auto sink = [&](To to) -> common::ByteSink* {
      return to == To::out ? static_cast<common::ByteSink*>(&out) : &err;
    };
    const Expected& e = row.expected;
    EXPECT_EQ(setup.texts.sink, sink(e.texts));
    EXPECT_EQ(setup.texts.terminal, e.texts_terminal);
    EXPECT_EQ(setup.texts.colours, e.texts_colours);
    EXPECT_EQ(setup.texts.utf8, e.texts_utf8);
    EXPECT_EQ(setup.errors.sink, sink(e.errors));
    EXPECT_EQ(setup.errors.terminal, e.errors_terminal);
    EXPECT_EQ(setup.apart, e.apart);
    EXPECT_FALSE(setup.exe_names);
  }
}

TEST(ConsoleSetup, UsageTextsNameTheExeWhereTheSystemDoes) {
  common::StreamFacts facts = terminals();
  facts.exe_names = true;
  common::StringSink out;
  common::StringSink err;
  EXPECT_TRUE(common::console_setup(facts, out, err, false).exe_names);
}

}  // namespace
