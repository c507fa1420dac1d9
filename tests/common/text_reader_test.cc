#include "common/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_util.h"

namespace {

using common::Line;
using common::MemorySource;
using common::TextReader;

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

class FailingSource final : public common::ByteSource {
 public:
  std::size_t read(char* buffer, std::size_t capacity) override {
    if (served_) throw common::ReadError{};
    served_ = true;
    const std::string_view first = "first\nsecond";
    const std::size_t n = std::min(capacity, first.size());
    std::copy_n(first.data(), n, buffer);
    return n;
  }
  void seek(std::uint64_t) override {}

 private:
  bool served_ = false;
};

TEST(TextReader, ReadErrorIsNeverTakenForTheEnd) {
  FailingSource source;
  TextReader reader(source);
  Line line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line.view(), "first\n");
  EXPECT_THROW(reader.read_line(line), common::ReadError);
  EXPECT_FALSE(reader.at_end());
}

}  // namespace
