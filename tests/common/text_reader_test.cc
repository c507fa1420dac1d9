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

// Every line that `reader` delivers as "[line]", each followed by what `after_read` adds.
template <typename AfterRead>
std::string reads_of(TextReader& reader, const AfterRead& after_read) {
  std::string out;
  Line line;
  while (reader.read_line(line)) {
    out += "[";
    out += line.view();
    out += "]";
    after_read(out);
  }
  return out;
}

// Every line one reader delivers, each followed by "|" when the reader was at its end after it.
std::string read_all(std::string_view input) {
  MemorySource source(input);
  TextReader reader(source);
  const std::string out = reads_of(reader, [&](std::string& to) {
    if (reader.at_end()) to += "|";
  });
  EXPECT_TRUE(reader.at_end());
  return out;
}

struct ReadCase {
  const char* name;
  std::string input;
  std::string lines;
};

// The reader's edge cases, each with the lines it reads as: the rules of DOS text,
std::vector<ReadCase> dos_text_cases() {
  const std::string a80(80, 'a');
  const std::string b20(20, 'b');
  return {
      {"lf lines", "ab\ncd\n", "[ab\n][cd\n]"},
      {"cr lf lines give the same lines", "ab\r\ncd\r\n", "[ab\n][cd\n]"},
      {"every carriage return is dropped", "a\rb\r\r\n\r", "[ab\n]"},
      {"last line without newline ends the file", "ab\ncd", "[ab\n][cd]|"},
      {"empty file delivers nothing", "", ""},
      {"empty lines", "\n\n", "[\n][\n]"},
      {"ctrl-z ends the file",
       "ab\r\n\x1a"
       "cd\n",
       "[ab\n]"},
      {"ctrl-z inside a line",
       "ab\x1a"
       "cd\n",
       "[ab]|"},
      {"100-byte line arrives as 80 and 20", a80 + b20 + "\n", "[" + a80 + "][" + b20 + "\n]"},
      {"80 bytes and the newline", a80 + "\n", "[" + a80 + "][\n]"},
      {"carriage returns do not count toward 80", std::string(40, '\r') + a80 + "\r\n",
       "[" + a80 + "][\n]"},
      {"a zero byte is an ordinary byte", std::string("a\0b\n", 4), std::string("[a\0b\n]", 6)},
  };
}

// and line ends and control bytes at every place of a word and across two, and about the 57th
// byte of a line, where the first window of the reader's map gives way to the second.
std::vector<ReadCase> line_end_place_cases() {
  std::string lf_input, crlf_input, lone_cr_input, expected;
  for (std::size_t n = 0; n <= 70; n = n == 20 ? 50 : n + 1) {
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
  const std::string a78(78, 'a');
  const std::string a79(79, 'a');
  return {
      {"lines of 0 to 20 and 50 to 70 bytes and lf", lf_input, expected},
      {"lines of 0 to 20 and 50 to 70 bytes and cr lf", crlf_input, expected},
      {"lines of 0 to 20 and 50 to 70 bytes with a lone cr", lone_cr_input, expected},
      {"79 bytes and cr lf fill one line", a79 + "\r\n", "[" + a79 + "\n]"},
      {"carriage returns before the 80th byte", a78 + "\r\r\n", "[" + a78 + "\n]"},
      {"carriage return at the cut", a79 + "b\rc\r\n", "[" + a79 + "b][c\n]"},
      {"tab inside a full line", a78 + "\t" + "\r\n", "[" + a78 + "\t\n]"},
  };
}

// `size` (at least 1) bytes of lines of at most 63 bytes and their newline, and the lines that
// they read as.
struct ShortLines {
  std::string text;
  std::string lines;
};
ShortLines lines_of(std::size_t size) {
  ShortLines short_lines;
  while (short_lines.text.size() < size) {
    const std::size_t left = size - short_lines.text.size();
    const std::string line = std::string(left > 64 ? 63 : left - 1, 'p') + "\n";
    short_lines.text += line;
    short_lines.lines += "[" + line + "]";
  }
  return short_lines;
}

// The case reads as it should, also after 1 to 64 bytes of other lines, so that its lines start
// at every place of a word of the reader's map.
void expect_reads_as(const ReadCase& c) {
  SCOPED_TRACE(c.name);
  EXPECT_BYTES(c.lines, read_all(c.input));
  for (std::size_t before = 1; before <= 64; ++before) {
    SCOPED_TRACE(before);
    const ShortLines other = lines_of(before);
    EXPECT_BYTES(other.lines + c.lines, read_all(other.text + c.input));
  }
}

TEST(TextReader, DeliversDosTextLineByLine) {
  for (const auto& c : dos_text_cases()) expect_reads_as(c);
}

// The reader finds line ends in a bit map of its buffer, made many bytes at a time and read in
// windows from a line's start, so a line end, a carriage return or another control byte must be
// seen at every place within a word and across two of them.
TEST(TextReader, SeesLineEndsAndControlBytesAtEveryPlaceInALine) {
  for (const auto& c : line_end_place_cases()) expect_reads_as(c);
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

// Also where more than a line's 80 bytes are left, which a read takes in one look: a mail's
// title in quentar is the line read last when its reply file ends first.
TEST(TextReader, ReadOfNothingButCarriageReturnsLeavesTheLineAsItWas) {
  const std::string crs(20, '\r');
  const std::string many_crs(100, '\r');
  for (const std::string& rest : {crs,
                                  crs + "\x1a"
                                        "after\n",
                                  many_crs,
                                  many_crs + "\x1a"
                                             "after\n"}) {
    SCOPED_TRACE(rest.size());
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
  MemorySource source(
      "one\ntwo\n\x1a"
      "after\n");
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
  // "second" was read before the failure, but is cut short by it: it is not delivered.
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.at_end());
  EXPECT_FALSE(reader.read_line(line)) << "a failure is kept";
}

// "#" alone, and "<key>" found by its ">".
constexpr TextReader::KeyText test_keys[] = {{"#", 0}, {"<key>", 4}};

// Reads the whole input, the first line with read_line and then, after every read, as many
// runs as the reader gives: each run as "{bytes|pieces/lines}", each read as "[line]".
std::string runs_and_reads(std::string_view input, std::size_t max_pieces = 100) {
  MemorySource source(input);
  TextReader reader(source, test_keys);
  const auto plain = [](std::string_view text) { return !text.starts_with('X'); };
  return reads_of(reader, [&](std::string& to) {
    for (;;) {
      const TextReader::CrlfRun run = reader.take_crlf_run(max_pieces, plain);
      if (run.pieces == 0) break;
      to += "{" + std::string(run.bytes) + "|" + std::to_string(run.pieces) + "/" +
            std::to_string(run.lines) + "}";
    }
  });
}

// A reader given more anchors than its maps have room for takes no runs, and reads every line
// as without key texts.
TEST(TextReader, TooManyAnchorsTakeNoRunsAndReadAsWithout) {
  constexpr TextReader::KeyText keys[] = {{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0},
                                          {"e", 0}, {"f", 0}, {"g", 0}};
  MemorySource source("xy\r\nzz\r\n");
  TextReader reader(source, keys);
  const auto plain = [](std::string_view) { return true; };
  EXPECT_EQ(reader.take_crlf_run(100, plain).pieces, 0u);
  common::Line line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "xy\n");
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "zz\n");
  EXPECT_FALSE(reader.read_line(line));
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
      {"Ctrl-Z",
       "h\r\nab\r\ncd\x1a"
       "ef\r\n",
       "[h\n]{ab\r\n|1/1}[cd]"},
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
      {"no end at all", "h\r\n" + a100 + a100,
       "[h\n]{" + a80 + a80 + "|2/0}[" + a100.substr(60) + "]"},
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
  input +=
      "\x1a"
      "after";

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

namespace common {

// The reader's two ways of reading a line, each on its own: take_held_line, in one look, and
// read_line_in_parts, the careful way.
struct TextReaderPaths {
  static bool holds_next_line(const TextReader& reader) { return reader.holds_next_line(); }
  static bool take_held_line(TextReader& reader, Line& line) { return reader.take_held_line(line); }
  static bool read_line_in_parts(TextReader& reader, Line& line) {
    return reader.read_line_in_parts(line);
  }
};

}  // namespace common

namespace {

using Paths = common::TextReaderPaths;

// Reads `input` with two readers in step, one of them always the careful way and the other in
// one look wherever the next line is held whole, and expects the same of every read from both:
// the answer, the line (also one that a read at the end must leave as it was), the end and the
// offset reached. Answers how many of the reads that began in [from, to) looked in one go.
std::size_t expect_both_ways_agree(std::string_view input, std::size_t from, std::size_t to) {
  MemorySource careful_source(input);
  MemorySource quick_source(input);
  TextReader careful(careful_source);
  TextReader quick(quick_source);
  Line careful_line;
  Line quick_line;
  careful_line.assign("before");
  quick_line.assign("before");
  std::size_t looked = 0;
  for (;;) {
    const std::uint64_t at = quick.mark().offset;
    const bool held = Paths::holds_next_line(quick);
    if (held && at >= from && at < to) ++looked;
    const bool quick_read = (held && Paths::take_held_line(quick, quick_line)) ||
                            Paths::read_line_in_parts(quick, quick_line);
    const bool careful_read = Paths::read_line_in_parts(careful, careful_line);
    if (quick_read != careful_read || quick_line.view() != careful_line.view() ||
        quick.at_end() != careful.at_end() || quick.mark().offset != careful.mark().offset) {
      ADD_FAILURE() << "the read from offset " << at << (held ? ", held whole," : "")
                    << " differs: in one look " << quick_read << ", end " << quick.at_end()
                    << ", offset " << quick.mark().offset << "; in parts " << careful_read
                    << ", end " << careful.at_end() << ", offset " << careful.mark().offset;
      EXPECT_BYTES(careful_line.view(), quick_line.view());
      return looked;
    }
    if (!careful_read) return looked;
  }
}

// take_held_line, which takes nearly every line, gives what read_line_in_parts gives on every
// edge case of the reader, each placed where a look in one go can reach it: after 1 to 64
// bytes of lines, as the first read takes the careful way while it fills the buffer, so that
// the case stands at every place of a map word; before nothing, or before bytes enough for
// more than a line to be held (text without an end, line ends, carriage returns, a lone one);
// and across the end of the buffer.
TEST(TextReader, LineTakenInOneLookIsTheLineReadInParts) {
  std::vector<ReadCase> cases = dos_text_cases();
  for (ReadCase& c : line_end_place_cases()) cases.push_back(std::move(c));
  std::string crlfs;
  for (int i = 0; i < 45; ++i) crlfs += "\r\n";
  const std::string afters[] = {"",
                                std::string(90, 'x'),
                                crlfs,
                                std::string(90, '\n'),
                                std::string(90, '\r'),
                                "\r" + std::string(89, 'x')};
  std::vector<std::size_t> befores;
  for (std::size_t n = 1; n <= 64; ++n) befores.push_back(n);
  constexpr std::size_t before_buffer_end[] = {90, 81, 80, 79, 40, 1};
  for (const std::size_t n : before_buffer_end) befores.push_back((std::size_t{1} << 16) - n);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t looked = 0;
    for (const std::size_t before : befores) {
      for (const std::string& after : afters) {
        SCOPED_TRACE(testing::Message() << before << " bytes before, " << after.size() << " after");
        const std::string input = lines_of(before).text + c.input + after;
        looked += expect_both_ways_agree(input, before, before + c.input.size());
        if (HasFailure()) return;
      }
    }
    // A line before a Ctrl-Z is never held whole, as the reader holds nothing after it.
    if (!c.input.empty() && c.input.find('\x1a') == std::string::npos) {
      EXPECT_GT(looked, 0u);
    }
  }
}

// A line of 79 bytes whose carriage return is the last byte read is 80 bytes held, one short of
// a look in one go: the byte after it is left from an earlier, longer read (a newline here),
// and only the next read tells what follows the carriage return.
TEST(TextReader, CarriageReturnThatEndsTheBufferWaitsForTheNextRead) {
  const std::string x79(79, 'x');
  ChunkSource source({"h\r\n" + std::string(200, '\n'), "ab\r\n" + x79 + "\r", "y\r\n"});
  TextReader reader(source);
  std::string newlines;
  for (int i = 0; i < 200; ++i) newlines += "[\n]";
  EXPECT_BYTES("[h\n]" + newlines + "[ab\n][" + x79 + "y][\n]",
               reads_of(reader, [](std::string&) {}));
}

}  // namespace
