#include "common/text_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/fakes.h"
#include "tests/test_util.h"

namespace {

using common::Line;
using common::MemorySource;
using common::TextReader;
using test::ChunkSource;
using test::FailingSource;

// Every line one reader delivers, each followed by "|" when the reader was at its end after it.
std::string read_all(std::string_view input) {
  MemorySource source(input);
  TextReader reader(source);
  std::string out;
  Line line;
  while (reader.read_line(line)) {
    out += "[";
    out += line.view();
    out += "]";
    if (reader.at_end()) out += "|";
  }
  EXPECT_TRUE(reader.at_end());
  return out;
}

struct ReadCase {
  const char* name;
  std::string input;
  std::string lines;
};

TEST(TextReader, DeliversDosTextLineByLine) {
  const std::string a80(80, 'a');
  const std::string b20(20, 'b');
  const ReadCase cases[] = {
      {"lf lines", "ab\ncd\n", "[ab\n][cd\n]"},
      {"cr lf lines give the same lines", "ab\r\ncd\r\n", "[ab\n][cd\n]"},
      {"every carriage return is dropped", "a\rb\r\r\n\r", "[ab\n]"},
      {"last line without newline ends the file", "ab\ncd", "[ab\n][cd]|"},
      {"empty file delivers nothing", "", ""},
      {"empty lines", "\n\n", "[\n][\n]"},
      {"ctrl-z ends the file", "ab\r\n\x1a" "cd\n", "[ab\n]"},
      {"ctrl-z inside a line", "ab\x1a" "cd\n", "[ab]|"},
      {"100-byte line arrives as 80 and 20", a80 + b20 + "\n", "[" + a80 + "][" + b20 + "\n]"},
      {"80 bytes and the newline", a80 + "\n", "[" + a80 + "][\n]"},
      {"carriage returns do not count toward 80", std::string(40, '\r') + a80 + "\r\n",
       "[" + a80 + "][\n]"},
      {"a zero byte is an ordinary byte", std::string("a\0b\n", 4), std::string("[a\0b\n]", 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(c.lines, read_all(c.input));
  }
}

// The reader looks at a line eight bytes at a time, so a line end, a carriage return or another
// control byte must be seen at every place within such a word and across two of them.
TEST(TextReader, SeesLineEndsAndControlBytesAtEveryPlaceInALine) {
  std::string lf_input, crlf_input, lone_cr_input, expected;
  for (std::size_t n = 0; n <= 20; ++n) {
    std::string text(n, 'x');
    // A tab, a zero byte and a form feed end nothing and stay in the line.
    if (n >= 3) text[n - 3] = '\t';
    if (n >= 5) text[n - 5] = '\0';
    if (n >= 7) text[1] = '\f';
    lf_input += text + "\n";
    crlf_input += text + "\r\n";
    std::string with_cr = text;
    with_cr.insert(n / 2, "\r");
    lone_cr_input += with_cr + "\n";
    expected += "[" + text + "\n]";
  }
  EXPECT_BYTES(expected, read_all(lf_input));
  EXPECT_BYTES(expected, read_all(crlf_input));
  EXPECT_BYTES(expected, read_all(lone_cr_input));

  const std::string a78(78, 'a');
  const std::string a79(79, 'a');
  const ReadCase cases[] = {
      {"79 bytes and cr lf fill one line", a79 + "\r\n", "[" + a79 + "\n]"},
      {"carriage returns before the 80th byte", a78 + "\r\r\n", "[" + a78 + "\n]"},
      {"carriage return at the cut", a79 + "b\rc\r\n", "[" + a79 + "b][c\n]"},
      {"tab inside a full line", a78 + "\t" + "\r\n", "[" + a78 + "\t\n]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(c.lines, read_all(c.input));
  }
}

TEST(TextReader, EndIsSetOnlyByAReadThatMeetsIt) {
  MemorySource source("last\n");
  TextReader reader(source);
  Line line;
  line.assign("before");
  EXPECT_FALSE(reader.at_end());
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_FALSE(reader.at_end()) << "a read that stops at the last newline leaves the end unset";
  line.assign("kept");
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(line.view(), "kept") << "a read that delivers nothing leaves the buffer as it was";
}

TEST(TextReader, ReadOfNothingButCarriageReturnsLeavesTheLineAsItWas) {
  const std::string crs(20, '\r');
  for (const std::string& rest : {crs, crs + "\x1a" "after\n"}) {
    const std::string input = "last\n" + rest;
    MemorySource source(input);
    TextReader reader(source);
    Line line;
    ASSERT_TRUE(reader.read_line(line));
    line.assign("kept");
    EXPECT_FALSE(reader.read_line(line));
    EXPECT_TRUE(reader.at_end());
    EXPECT_BYTES("kept", line.view());
  }
}

TEST(TextReader, PushedBackLineIsReadNextAndHoldsOffTheEnd) {
  MemorySource source("one\ntwo");
  TextReader reader(source);
  Line line;
  ASSERT_TRUE(reader.read_line(line));
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_TRUE(reader.at_end());
  reader.push_back(line);
  EXPECT_FALSE(reader.at_end());
  Line again;
  ASSERT_TRUE(reader.read_line(again));
  EXPECT_EQ(again.view(), "two");
  EXPECT_TRUE(reader.at_end());
}

TEST(TextReader, ResetGoesBackToTheMarkAndClearsTheEnd) {
  MemorySource source("one\r\ntwo\r\nthree");
  TextReader reader(source);
  Line line;
  ASSERT_TRUE(reader.read_line(line));
  const auto mark = reader.mark();
  while (reader.read_line(line)) {
  }
  EXPECT_TRUE(reader.at_end());
  reader.reset(mark);
  EXPECT_FALSE(reader.at_end());
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "two\n");
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "three");
}

TEST(TextReader, ResetKeepsAPendingPushbackAndMeetsCtrlZAgain) {
  MemorySource source("one\ntwo\n\x1a" "after\n");
  TextReader reader(source);
  Line line;
  ASSERT_TRUE(reader.read_line(line));
  reader.push_back(line);
  const auto mark = reader.mark();
  ASSERT_TRUE(reader.read_line(line));
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_FALSE(reader.read_line(line));
  reader.reset(mark);
  std::string seen;
  while (reader.read_line(line)) seen += line.view();
  EXPECT_EQ(seen, "one\ntwo\n");
}

TEST(TextReader, ResetBeyondTheBufferSeeksTheSource) {
  // Far more than one buffer of lines, so the mark lies outside what is held.
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + "\r\n";
  MemorySource source(input);
  TextReader reader(source);
  Line line;
  ASSERT_TRUE(reader.read_line(line));
  const auto mark = reader.mark();
  int count = 0;
  while (reader.read_line(line)) ++count;
  EXPECT_EQ(count, 19999);
  reader.reset(mark);
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "line 1\n");
}

TEST(TextReader, ReadErrorIsNeverTakenForTheEnd) {
  test::FailingSource source(
      "first\nsecond"
      "never read",
      12);
  TextReader reader(source);
  Line line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "first\n");
  EXPECT_THROW(reader.read_line(line), common::ReadError);
  EXPECT_FALSE(reader.at_end());
}

// "#" alone, and "<key>" found by its ">".
constexpr TextReader::KeyText test_keys[] = {{"#", 0}, {"<key>", 4}};

// Reads the whole input, the first line with read_line and then, after every read, as many
// runs as the reader gives: each run as "{bytes|pieces/lines}", each read as "[line]".
std::string runs_and_reads(std::string_view input, std::size_t max_pieces = 100) {
  MemorySource source(input);
  TextReader reader(source, test_keys);
  const auto plain = [](std::string_view text) { return !text.starts_with('X'); };
  std::string out;
  Line line;
  while (reader.read_line(line)) {
    out += "[";
    out += line.view();
    out += "]";
    for (;;) {
      const TextReader::CrlfRun run = reader.take_crlf_run(max_pieces, plain);
      if (run.pieces == 0) break;
      out += "{" + std::string(run.bytes) + "|" + std::to_string(run.pieces) + "/" +
             std::to_string(run.lines) + "}";
    }
  }
  return out;
}

// A run takes whole CR LF lines straight from the buffer, an over-long line as the pieces a read
// makes of it, and stops before a line of any other kind, which a read then delivers.
TEST(TextReader, RunsTakeUsualLinesAsReadsWouldDeliverThem) {
  const std::string a79(79, 'a');
  const std::string a80(80, 'a');
  const std::string a100(100, 'a');
  const std::string a160(160, 'a');
  const std::vector<ReadCase> cases = {
      {"two lines", "h\r\nab\r\ncd\r\n", "[h\n]{ab\r\ncd\r\n|2/2}"},
      {"blank line", "h\r\n\r\ncd\r\n", "[h\n]{\r\ncd\r\n|2/2}"},
      {"79 bytes", "h\r\n" + a79 + "\r\n", "[h\n]{" + a79 + "\r\n|1/1}"},
      {"80 bytes", "h\r\n" + a80 + "\r\n", "[h\n]{" + a80 + "\r\n|2/1}"},
      {"100 bytes", "h\r\n" + a100 + "\r\n", "[h\n]{" + a100 + "\r\n|2/1}"},
      {"160 bytes", "h\r\n" + a160 + "\r\n", "[h\n]{" + a160 + "\r\n|3/1}"},
      {"marked byte", "h\r\nab\r\nc#\r\nde\r\n", "[h\n]{ab\r\n|1/1}[c#\n]{de\r\n|1/1}"},
      {"refused by the caller", "h\r\nab\r\nXy\r\nde\r\n", "[h\n]{ab\r\n|1/1}[Xy\n]{de\r\n|1/1}"},
      {"refused second piece", "h\r\n" + a80 + "Xb\r\n", "[h\n][" + a80 + "][Xb\n]"},
      {"newline alone", "h\r\nab\ncd\r\n", "[h\n][ab\n]{cd\r\n|1/1}"},
      {"lone CR", "h\r\na\rb\r\ncd\r\n", "[h\n][ab\n]{cd\r\n|1/1}"},
      {"CR at the end", "h\r\nab\r\ncd\r", "[h\n]{ab\r\n|1/1}[cd]"},
      {"Ctrl-Z", "h\r\nab\r\ncd\x1a" "ef\r\n", "[h\n]{ab\r\n|1/1}[cd]"},
      {"no newline at the end", "h\r\nab\r\ncd", "[h\n]{ab\r\n|1/1}[cd]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(runs_and_reads(c.input), c.lines);
  }
  EXPECT_BYTES(runs_and_reads("h\r\nab\r\ncd\r\n", 1), "[h\n]{ab\r\n|1/1}{cd\r\n|1/1}");
  // Of an over-long line whose pieces would pass the limit, a run takes the pieces of 80 bytes
  // that fit.
  const std::string a20(20, 'a');
  EXPECT_BYTES(runs_and_reads("h\r\nab\r\n" + a100 + "\r\n", 2),
               "[h\n]{ab\r\n" + a80 + "|2/1}{" + a20 + "\r\n|1/1}");
  EXPECT_BYTES(runs_and_reads("h\r\nab\r\n" + a100 + "\r\n", 1),
               "[h\n]{ab\r\n|1/1}{" + a80 + "|1/0}{" + a20 + "\r\n|1/1}");
}

// A key text keeps its line out of the runs wherever it stands; its anchor byte alone does not.
// A line without its end in the buffer gives its pieces of 80 bytes up to a key text, a break
// or the end of what is held.
TEST(TextReader, RunsStopAtKeyTextsAndTakePiecesOfLinesWithoutEnd) {
  const std::string a78(78, 'a');
  const std::string a80(80, 'a');
  const std::string a100(100, 'a');
  const std::vector<ReadCase> cases = {
      {"anchor alone", "h\r\nab>\r\ncd\r\n", "[h\n]{ab>\r\ncd\r\n|2/2}"},
      {"part of the key text", "h\r\nkey>\r\n<ke>\r\n", "[h\n]{key>\r\n<ke>\r\n|2/2}"},
      {"key text", "h\r\nab\r\nx<key>y\r\nde\r\n", "[h\n]{ab\r\n|1/1}[x<key>y\n]{de\r\n|1/1}"},
      {"key text first", "h\r\n<key>\r\nde\r\n", "[h\n][<key>\n]{de\r\n|1/1}"},
      {"key text cut by the piece's end", "h\r\n" + a78 + "<key>\r\nde\r\n",
       "[h\n]{" + a78 + "<k|1/0}[ey>\n]{de\r\n|1/1}"},
      {"no end at all", "h\r\n" + a100 + a100, "[h\n]{" + a80 + a80 + "|2/0}[" + a100.substr(60) + "]"},
      {"pieces up to a key text", "h\r\n" + a100 + "#b\r\n",
       "[h\n]{" + a80 + "|1/0}[" + a100.substr(80) + "#b\n]"},
      {"pieces up to a refused one", "h\r\n" + a80 + "X" + a100,
       "[h\n]{" + a80 + "|1/0}[X" + a100.substr(0, 79) + "][" + a100.substr(79) + "]"},
      {"pieces up to a lone newline", "h\r\n" + a100 + a80 + "\ncd\r\n",
       "[h\n]{" + a80 + a80 + "|2/0}[" + a100.substr(80) + "\n]{cd\r\n|1/1}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(runs_and_reads(c.input), c.lines);
  }
  EXPECT_BYTES(runs_and_reads("h\r\n" + a100 + a100 + "\r\n", 2),
               "[h\n]{" + a80 + a80 + "|2/0}{" + a100.substr(60) + "\r\n|1/1}");
}

// A CR that is the last byte read stops a run, whatever stands after it in the buffer from an
// earlier read (here a newline); the read that follows joins it to the LF of the next chunk.
TEST(TextReader, RunStopsAtACarriageReturnThatEndsTheBuffer) {
  ChunkSource source({"h\r\nab\r\n", "x\r\nyz\r", "\nw\r\n"});
  TextReader reader(source);
  const auto all = [](std::string_view) { return true; };
  std::string out;
  Line line;
  while (reader.read_line(line)) {
    out += "[" + std::string(line.view()) + "]";
    for (auto run = reader.take_crlf_run(100, all); run.pieces != 0;
         run = reader.take_crlf_run(100, all)) {
      out += "{" + std::string(run.bytes) + "}";
    }
  }
  EXPECT_BYTES(out, "[h\n]{ab\r\n}[x\n][yz\n]{w\r\n}");
}

TEST(TextReader, RunsWaitForAPushedBackLine) {
  MemorySource source("h\r\nab\r\n");
  TextReader reader(source);
  Line line;
  ASSERT_TRUE(reader.read_line(line));
  reader.push_back(line);
  const auto all = [](std::string_view) { return true; };
  EXPECT_EQ(reader.take_crlf_run(100, all).pieces, 0u);
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "h\n");
  EXPECT_EQ(reader.take_crlf_run(100, all).bytes, "ab\r\n");
}

// Taking runs between reads gives the very bytes and pieces that reads alone give, over many
// buffers of lines of every kind and length.
TEST(TextReader, RunsBetweenReadsDeliverWhatReadsAloneDeliver) {
  std::mt19937 random(1220);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string bytes = std::string("abX# \x82\xa0\0", 9);
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r", "\r\r\n", ""};
  std::string input;
  while (input.size() < 400000) {
    const std::size_t length = below(4) == 0 ? below(250) : below(70);
    for (std::size_t i = 0; i < length; ++i) {
      input += below(20) == 0 ? bytes[below(bytes.size())] : static_cast<char>('c' + below(20));
    }
    input += ends[below(ends.size())];
  }
  input += "\x1a" "after";

  // Each line in file form, its newline as CR LF, and a count of the pieces.
  const auto file_form = [](const Line& line) {
    std::string text(line.view());
    if (line.has_newline()) text.insert(text.size() - 1, "\r");
    return text;
  };
  std::string by_reads;
  std::size_t read_pieces = 0;
  {
    MemorySource source(input);
    TextReader reader(source);
    Line line;
    while (reader.read_line(line)) {
      by_reads += file_form(line);
      ++read_pieces;
    }
  }
  std::string by_runs;
  std::size_t run_pieces = 0;
  std::size_t runs = 0;
  {
    MemorySource source(input);
    constexpr TextReader::KeyText keys[] = {{"#", 0}, {"b\x82\xa0", 2}, {"X\0", 0}};
    TextReader reader(source, keys);
    const auto plain = [](std::string_view text) { return !text.starts_with('X'); };
    Line line;
    while (reader.read_line(line)) {
      by_runs += file_form(line);
      ++run_pieces;
      const TextReader::CrlfRun run = reader.take_crlf_run(1 + below(100), plain);
      by_runs += run.bytes;
      run_pieces += run.pieces;
      if (run.pieces != 0) ++runs;
    }
  }
  EXPECT_GT(runs, 1000u);
  EXPECT_EQ(run_pieces, read_pieces);
  ASSERT_EQ(by_runs.size(), by_reads.size());
  EXPECT_TRUE(by_runs == by_reads);
}

}  // namespace
