// Board messages in capture logs and the board items they become in the PC-VAN log.
#include <gtest/gtest.h>

#include <string>

#include "common/fatal.h"
#include "morlex/conversion.h"
#include "morlex/texts.h"
#include "tests/fakes.h"
#include "tests/host_screens.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

using namespace std::string_literals;

using namespace test;

using namespace test::host;
const std::string a_hiragana = "\x82\xa0";  // あ

const std::string pager_prompt = "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >";

// The message most cases start with, and the head of its item.
const std::string head =
    "Message #0101 from: ABC01234 Taro Yamada\r\n"
    "Time: 90/12/20 21:05:30 Board: Chat\r\n"
    "Subj: Hello\r\n";
const std::string title = "Hello" + spaces(39) + "Taro Yamada";

std::string chat_item(const std::string& count, const std::string& body) {
  return board_item("#0101", "Chat", "ABC01234", "90/12/20", "21:05", count, title, body);
}

// The second message of a capture log: no Time: line, so no date or time, and filed under the
// board of the message before it.
const std::string second =
    "Message #0102 from: DEF05678 Hanako\r\n"
    "Subj: Re: Hello\r\n";
std::string second_item(const std::string& count, const std::string& body) {
  return board_item("#0102", "Chat", "DEF05678", spaces(8), spaces(5), count,
                    "Re: Hello" + spaces(35) + "Hanako", body);
}

TEST(BoardMessage, EndsAtEachPromptOrTheEndOfTheLog) {
  const std::string body = "\r\nLine one\r\nPrivate is text here\r\n";
  struct Row {
    const char* name;
    std::string ending;
  };
  const Row rows[] = {
      {"menu return", "  / main menu  M:mail\r\nafter\r\n"},
      {"board prompt", "0012: next\r\nafter\r\n"},
      {"read prompt", "0012 " + read_prompt + " 101\r\nafter\r\n"},
      {"pager prompt", "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >\r\nafter\r\n"},
      {"channel prompt", "*CH12*\r\nafter\r\n"},
      {"end of the log", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = convert(head + body + row.ending);
    EXPECT_BYTES(chat_item("  1", "\r\nLine one\r\nPrivate is text here\r\n"), result.pcvan_log);
    EXPECT_EQ(result.console, ".");
    EXPECT_EQ(result.count, 1);
  }
}

// Japanese text is full of the bytes of the host's prompts: the second byte of ど is that of
// 読, of ー is "[", of わ is that of 削, and paths hold "/". Such lines are text; a prompt is
// found wherever it stands whole in a line, after any byte, and in no line that a read cuts it
// across.
TEST(BoardMessage, PromptsAmongJapaneseTextAreFoundOnlyWhole) {
  const std::string dowa = "\x82\xc7\x82\xa4\x82\xed\x81\x5b";  // どうわー
  const std::string yomu = "\x82\xf0\x93\xc7\x82\xde";          // を読む
  const std::string a70(70, 'a');
  struct Row {
    const char* name;
    std::string text;  // after the head, before "0012: next"
    std::string body;
    std::string count;
  };
  const Row rows[] = {
      {"bytes of the prompts in other characters",
       dowa + "\r\n[" + dowa + "] /usr/bin/morlex\r\n" + yomu + " " + read_prompt.substr(0, 16) +
           "\r\n",
       dowa + "\r\n[" + dowa + "] /usr/bin/morlex\r\n" + yomu + " " + read_prompt.substr(0, 16) +
           "\r\n",
       "  1"},
      {"read prompt after a stray lead byte", dowa + "\r\n\x82" + read_prompt + "\r\nafter\r\n",
       dowa + "\r\n", " -1"},
      {"menu return after a path", "a\r\n" + dowa + "/usr/bin / main menu\r\nafter\r\n", "a\r\n",
       " -1"},
      {"pager prompt after ー", "a\r\n" + dowa + pager_prompt + "\r\nafter\r\n", "a\r\n", " -1"},
      {"telegram note after ど", "a\r\n" + dowa + telegram_done + "\r\nb\r\n", "a\r\nb\r\n", "  0"},
      {"read prompt cut by the end of a read", "a\r\n" + a70 + read_prompt + "\r\n",
       "a\r\n" + a70 + read_prompt + "\r\n", "  0"},
      {"read prompt in the second read of a line",
       "a\r\n" + a70 + dowa + "xy" + read_prompt + "\r\nb\r\n", "a\r\n" + a70 + dowa + "xy\r\n",
       " -1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_BYTES(chat_item(row.count, row.body),
                 convert(head + row.text + "0012: next\r\n").pcvan_log);
  }
}

// Only a line that begins "[RET]:" pages the body, also the second read of a longer line.
TEST(BoardMessage, PagerTextInsideALineDoesNotPage) {
  const std::string a80(80, 'a');
  EXPECT_BYTES(chat_item("  2", "1\r\n2\r\n3\r\nx[RET]:\r\n"),
               convert(head + "1\r\n2\r\n3\r\nx[RET]:\r\n0012: next\r\n").pcvan_log);
  EXPECT_BYTES(chat_item(" -1", "[RET]:x\r\n4\r\n"),
               convert(head + "1\r\n2\r\n" + a80 + "[RET]:x\r\n4\r\n0012: next\r\n").pcvan_log);
}

// The reader holds 64 KiB of the log at a time; a prompt that the end of that stretch cuts is
// still found, and text without any line end is stored as the reads cut it.
TEST(BoardMessage, PromptAcrossTheReadersBufferAndTextWithoutLineEnds) {
  const std::string dowa = "\x82\xc7\x82\xa4\x82\xed\x81\x5b";  // どうわー
  const std::string line = dowa + dowa + dowa + dowa + " abc def\r\n";
  std::string text;
  int lines = 0;
  for (; head.size() + text.size() + 2 * line.size() < 65536; ++lines) text += line;
  // The prompt starts 9 bytes before the end of the first 64 KiB.
  text += std::string(65536 - 9 - 2 - head.size() - text.size(), 'x') + "\r\n";
  ++lines;
  ASSERT_EQ(head.size() + text.size(), 65536u - 9);
  EXPECT_BYTES(chat_item(std::to_string(lines - 2), text),
               convert(head + text + read_prompt + "\r\n" + line).pcvan_log);

  const std::string no_ends(1000, 'a');
  EXPECT_BYTES(chat_item(" -2", no_ends + "\r\n"), convert(head + no_ends).pcvan_log);
}

TEST(BoardMessage, TwoInARowSecondKeepsTheBoard) {
  const auto result = convert(head + "a\r\n" + second + "b\r\n");
  EXPECT_BYTES(chat_item(" -1", "a\r\n") + second_item(" -1", "b\r\n"), result.pcvan_log);
  EXPECT_EQ(result.console, "..");
  EXPECT_EQ(result.count, 2);
}

TEST(BoardMessage, EditLineDropsTheWholeMessage) {
  const auto result = convert(head + "a\r\nb\r\nEDITED\r\n" + second + "c\r\n");
  EXPECT_BYTES(second_item(" -1", "c\r\n"), result.pcvan_log);
  EXPECT_EQ(result.console, ".");
  EXPECT_EQ(result.count, 1);
}

TEST(BoardMessage, PagedMessageLeavesOutItsFirstThreeLines) {
  const auto result = convert(head + "\r\n1\r\n2\r\n3\r\n[RET]:\r\n4\r\n0012: next\r\n");
  EXPECT_BYTES(chat_item("  1", "3\r\n[RET]:\r\n4\r\n"), result.pcvan_log);
}

TEST(BoardMessage, TelegramsAndRuleLines) {
  struct Row {
    const char* name;
    std::string text;
    std::string body;
    std::string count;
  };
  const Row rows[] = {
      {"telegram frame and its read notice are left out",
       "a\r\n" + rule + "\r\n" + telegram_notice + " XYZ\r\nhi there\r\n" + rule + "\r\nb\r\n" +
           telegram_done + "\r\nc\r\n0012: next\r\n",
       "a\r\nb\r\nc\r\n", "  1"},
      {"rule line without a telegram is text", "a\r\n" + rule + "\r\nb\r\n0012: next\r\n",
       "a\r\n" + rule + "\r\nb\r\n", "  1"},
      {"line after a lone rule can end the message", "a\r\n" + rule + "\r\n0012: next\r\nafter\r\n",
       "a\r\n" + rule + "\r\n", "  0"},
      {"telegram without closing rule is text",
       "a\r\n" + rule + "\r\n" + telegram_notice + "\r\nt1\r\nt2",
       "a\r\n" + rule + "\r\n" + telegram_notice + "\r\nt1\r\nt2\r\n", "  2"},
      {"unclosed telegram text can end the message",
       "a\r\n" + rule + "\r\n" + telegram_notice + "\r\nt1\r\n0012: next\r\nt2\r\n",
       "a\r\n" + rule + "\r\n" + telegram_notice + "\r\nt1\r\n", "  2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_BYTES(chat_item(row.count, row.body), convert(head + row.text).pcvan_log);
  }
}

TEST(BoardMessage, EndOfTheLogInsideAMessage) {
  // The last line is stored once and the item still ends with a newline.
  EXPECT_BYTES(chat_item(" -1", "a\r\nlast words\r\n"),
               convert(head + "a\r\nlast words").pcvan_log);
  // Right after the Message line: no board yet, no date, time, title or body.
  EXPECT_BYTES(board_item("#0101", "", "ABC01234", spaces(8), spaces(5), " -2", "", ""),
               convert("Message #0101 from: ABC01234 Taro\r\n").pcvan_log);
}

TEST(BoardMessage, LinesAreRebuiltWholeWithEveryByte) {
  const std::string long_line(100, 'x');
  EXPECT_BYTES(chat_item("  0", long_line + "\r\na\0b\r\n"s),
               convert(head + long_line + "\r\na\0b\r\n"s + "0012: next\r\n").pcvan_log);
}

TEST(BoardMessage, FullTableWritesTheItemAndHandsBackTheRest) {
  std::string lines;
  for (int i = 0; i < 1999; ++i) lines += "x\r\n";
  std::string body;
  for (int i = 0; i < 1999; ++i) body += "x\r\n";
  // The 2000th entry, which begins "Private", fills the table and starts no mail; the line
  // after it starts a message of its own.
  auto result = convert(head + lines + "Private line\r\n" + second + "y\r\n0012: next\r\n");
  EXPECT_BYTES(chat_item("1998", body + "Private line\r\n") + second_item(" -1", "y\r\n"),
               result.pcvan_log);
  EXPECT_EQ(result.count, 2);

  // Full inside an over-long line: the item ends with a newline, the rest of the line and the
  // prompt are passed over.
  result = convert(head + lines + std::string(100, 'y') + "\r\n0012: next\r\n");
  EXPECT_BYTES(chat_item("1997", body + std::string(80, 'y') + "\r\n"), result.pcvan_log);
  EXPECT_EQ(result.count, 1);
}

TEST(BoardMessage, OutOfMemoryKeepsTheItemsBefore) {
  std::string lines;
  for (int i = 0; i < 150; ++i) lines += "y\r\n";
  // The first message takes the first block of the pool; the second reuses it and needs one
  // more, which cannot be had.
  const std::string capture_log = head + "a\r\n" + second + lines + "0012: next\r\n";
  common::MemorySource source(capture_log);
  common::StringSink log;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  FailingAllocator allocator(2);
  morlex::Conversion conversion(source, log, console, true, allocator);
  conversion.run();
  EXPECT_EQ(conversion.failure(), common::Failure::out_of_memory);
  conversion.flush();
  EXPECT_BYTES(chat_item(" -1", "a\r\n"), log.bytes);
  EXPECT_EQ(console_sink.bytes, ".");
  EXPECT_EQ(conversion.converted_count(), 1);
}

// What reaches the header from Message and Time: lines, well formed or not. A field whose start
// is missing is empty with the fields after it; one whose end is missing runs to the end of
// the text; a field too long keeps what fits on a character boundary.
TEST(BoardMessage, MessageAndTimeLineFields) {
  struct Row {
    const char* name;
    std::string message_line;
    std::string time_line;
    std::string number, label, id, date, time, sender;
  };
  const std::string usual_time = "Time: 90/12/20 21:05:30 Board: Chat";
  const Row rows[] = {
      {"usual", "Message #0101 from: ABC01234 Taro Yamada", usual_time, "#0101", "Chat", "ABC01234",
       "90/12/20", "21:05", "Taro Yamada"},
      {"blanks in the number", "Message #  12 from: AB X", usual_time, "#12", "Chat", "AB      ",
       "90/12/20", "21:05", "X"},
      {"five-digit number", "Message #123456 from: AB X", usual_time, "#1234", "Chat", "AB      ",
       "90/12/20", "21:05", "X"},
      {"line ends after the ID", "Message #0101 from: ABC01234", usual_time, "#0101", "Chat",
       "ABC01234", "90/12/20", "21:05", ""},
      {"no #", "Message from: ABC01234 Taro", usual_time, "", "Chat", spaces(8), "90/12/20",
       "21:05", ""},
      {"no : after the number", "Message #0101 ABC01234 Taro", usual_time, "#0101", "Chat",
       spaces(8), "90/12/20", "21:05", ""},
      {"ID of 11 bytes", "Message #0101 from: ABCDEFGHIJK N", usual_time, "#0101", "Chat",
       "ABCDEFGHI", "90/12/20", "21:05", "N"},
      {"name of 20 bytes", "Message #0101 from: AB abcdefghijklmnopqrst", usual_time, "#0101",
       "Chat", "AB      ", "90/12/20", "21:05", "abcdefghijklmnop"},
      {"name cut before a character", "Message #0101 from: AB abcdefghijklmno" + a_hiragana,
       usual_time, "#0101", "Chat", "AB      ", "90/12/20", "21:05", "abcdefghijklmno"},
      {"one-digit hour", "Message #0101 from: AB X", "Time: 90/12/20 9:41:02 Board: Chat", "#0101",
       "Chat", "AB      ", "90/12/20", " 9:41", "X"},
      {"note before the time", "Message #0101 from: AB X",
       "Time: 90/12/20 (Thu) 21:05:30 Board: Chat", "#0101", "Chat", "AB      ", "90/12/20",
       "21:05", "X"},
      {"no board", "Message #0101 from: AB X", "Time: 90/12/20 21:05:30", "#0101", "", "AB      ",
       "90/12/20", "21:05", "X"},
      {"date only", "Message #0101 from: AB X", "Time: 90/12/20", "#0101", "", "AB      ",
       "90/12/20", spaces(5), "X"},
      {"no digit after the date", "Message #0101 from: AB X", "Time: 90/12/20 (Thu) Board: C",
       "#0101", "", "AB      ", "90/12/20", spaces(5), "X"},
      {"empty Time: line", "Message #0101 from: AB X", "Time:", "#0101", "", "AB      ", spaces(8),
       spaces(5), "X"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = convert(row.message_line + "\r\n" + row.time_line + "\r\nSubj: S\r\n");
    EXPECT_BYTES(board_item(row.number, row.label, row.id, row.date, row.time, " -2",
                            "S" + spaces(43) + row.sender, ""),
                 result.pcvan_log);
  }
}

}  // namespace
