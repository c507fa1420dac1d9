// Private mails in capture logs and the mail items they become in the PC-VAN log.
#include <gtest/gtest.h>

#include <string>

#include "morlex/texts.h"
#include "tests/host_screens.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

using namespace test;

using namespace test::host;

const std::string head =
    "Private mail from: ABC01234 Yamada to: DEF05678 Sato\r\n"
    "Time: 90/12/20 21:05:30\r\n"
    "Subj: Hello\r\n";

std::string hello_item(const std::string& body) {
  return mail_item("ABC01234", "Yamada", "DEF05678", "Sato", "90/12/20", "21:05:30",
                   "Hello" + spaces(39) + "Yamada", body);
}

const std::string delete_line = delete_prompt + " (Y/N)\r\n";

// Sender and receiver from the Private line, date and time from the Time: line. A line that
// shows no sender ID is from SYSOP. A field whose start is missing is empty with the fields
// after it; one whose end is missing runs to the end
// of the text; a field too long keeps what fits on a character boundary.
TEST(PrivateMail, PrivateAndTimeLineFields) {
  struct Row {
    const char* name;
    std::string private_line;
    std::string time_line;
    std::string sender_id, sender_name, receiver_id, receiver_name, date, time;
  };
  const std::string usual_time = "Time: 90/12/20 21:05:30\r\n";
  const Row rows[] = {
      {"usual", "Private mail from: ABC01234 Yamada Taro to: DEF05678 Sato Hanako", usual_time,
       "ABC01234", "Yamada Taro", "DEF05678", "Sato Hanako", "90/12/20", "21:05:30"},
      {"empty sender is SYSOP", "Private mail from:  Sysop Office to: DEF05678 Sato", usual_time,
       "SYSOP   ", "Sysop Office", "DEF05678", "Sato", "90/12/20", "21:05:30"},
      {"t, o and colons in the name", "Private mail from: AB Tom Ono: tomato to: CD E", usual_time,
       "AB      ", "Tom Ono: tomato", "CD      ", "E", "90/12/20", "21:05:30"},
      {"to: right after the sender", "Private mail from: AB to: CD E", usual_time, "AB      ", "",
       "CD      ", "E", "90/12/20", "21:05:30"},
      {"no to:", "Private mail from: AB Yamada Taro", usual_time, "AB      ", "Yamada Taro",
       spaces(8), "", "90/12/20", "21:05:30"},
      {"no receiver name", "Private mail from: AB X to: CD", usual_time, "AB      ", "X",
       "CD      ", "", "90/12/20", "21:05:30"},
      {"double-byte character before to:", "Private mail from: AB \x8e\x52\x93\x63to: CD E",
       usual_time, "AB      ", "\x8e\x52", "CD      ", "E", "90/12/20", "21:05:30"},  // 山田
      {"ID of 11 bytes", "Private mail from: ABCDEFGHIJK X to: CD E", usual_time, "ABCDEFGHI", "X",
       "CD      ", "E", "90/12/20", "21:05:30"},
      {"no colon shows no sender ID", "Private mail", usual_time, "SYSOP   ", "", spaces(8), "",
       "90/12/20", "21:05:30"},
      {"nothing after the colon", "Private mail from:", usual_time, "SYSOP   ", "", spaces(8), "",
       "90/12/20", "21:05:30"},
      {"nothing after the colon and its space", "Private mail from: ", usual_time, "SYSOP   ", "",
       spaces(8), "", "90/12/20", "21:05:30"},
      {"note between date and time", "Private mail from: AB X to: CD E",
       "Time: 90/12/20 (Thu) 9:41:02\r\n", "AB      ", "X", "CD      ", "E", "90/12/20", "9:41:02"},
      {"date only", "Private mail from: AB X to: CD E", "Time: 90/12/20\r\n", "AB      ", "X",
       "CD      ", "E", "90/12/20", ""},
      {"no Time: line", "Private mail from: AB X to: CD E", "", "AB      ", "X", "CD      ", "E",
       "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result =
        convert(row.private_line + "\r\n" + row.time_line + "Subj: S\r\nhi\r\n" + delete_line);
    EXPECT_BYTES(mail_item(row.sender_id, row.sender_name, row.receiver_id, row.receiver_name,
                           row.date, row.time, "S" + spaces(43) + row.sender_name, "hi\r\n"),
                 result.pcvan_log);
  }
}

TEST(PrivateMail, WrittenAtTheDeletePromptOrTheEndOfTheLog) {
  struct Row {
    const char* name;
    std::string text;
    std::string body;
  };
  const Row rows[] = {
      {"delete prompt is not stored", "\r\nline\r\n" + delete_line + "after\r\n", "\r\nline\r\n"},
      {"host prompts and section starts are text",
       "0012: #0012 x\r\nMessage #1 from: A B\r\n*CH1*\r\n" + delete_line,
       "0012: #0012 x\r\nMessage #1 from: A B\r\n*CH1*\r\n"},
      {"paged", "1\r\n2\r\n3\r\n[RET]:\r\n4\r\n" + delete_line, "[RET]:\r\n4\r\n"},
      {"telegram frame left out",
       "a\r\n" + rule + "\r\n" + telegram_notice + " XYZ\r\nhi\r\n" + rule + "\r\nb\r\n" +
           telegram_done + "\r\n" + delete_line,
       "a\r\nb\r\n"},
      {"rule without telegram is text", "a\r\n" + rule + "\r\nb\r\n" + delete_line,
       "a\r\n" + rule + "\r\nb\r\n"},
      {"telegram without closing rule is text",
       "a\r\n" + rule + "\r\n" + telegram_notice + "\r\nt\r\n" + delete_line + "z\r\n",
       "a\r\n" + rule + "\r\n" + telegram_notice + "\r\nt\r\n"},
      {"end of the log", "a\r\nlast", "a\r\nlast\r\n"},
      {"last line begins Private and starts nothing", "a\r\nPrivate words\r\n",
       "a\r\nPrivate words\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = convert(head + row.text);
    EXPECT_BYTES(hello_item(row.body), result.pcvan_log);
    EXPECT_EQ(result.console, ".");
    EXPECT_EQ(result.count, 1);
  }
}

// The second byte of 削 is also that of わ: the delete prompt ends a mail only where it stands
// whole, after any byte.
TEST(PrivateMail, DeletePromptAmongJapaneseTextIsFoundOnlyWhole) {
  const std::string wa = "\x82\xed";                       // わ
  const std::string sakujo = "\x8d\xed\x8f\x9c";           // 削除
  const std::string shimasu = "\x82\xb5\x82\xdc\x82\xb7";  // します
  const std::string text = wa + sakujo + shimasu + "\r\n" + wa + wa + "\r\n";
  EXPECT_BYTES(hello_item(text), convert(head + text + wa + delete_line + "after\r\n").pcvan_log);
  EXPECT_BYTES(hello_item(text + wa + delete_prompt.substr(0, 12) + "\r\n"),
               convert(head + text + wa + delete_prompt.substr(0, 12) + "\r\n").pcvan_log);
}

TEST(PrivateMail, BinarySubjectOrEditDropsTheMail) {
  const std::string board_message = "Message #0101 from: AB X\r\nText\r\n";
  const std::string board =
      board_item("#0101", "", "AB      ", spaces(8), spaces(5), " -1", "", "Text\r\n");
  // What follows a binary mail's subject is examined as ordinary lines.
  auto result =
      convert("Private mail from: AB X to: CD E\r\nfirst\r\nSubj: Binary data\r\n" + board_message);
  EXPECT_BYTES(board, result.pcvan_log);
  EXPECT_EQ(result.count, 1);

  result = convert(head + "a\r\nb\r\nEDIT\r\n" + delete_line);
  EXPECT_BYTES("", result.pcvan_log);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(result.count, 0);
}

TEST(PrivateMail, NoSubjectGivesAnEmptyTitleNotAnEarlierOne) {
  const auto result = convert(head + "a\r\n" + delete_line +
                              "Private mail from: GH X to: IJ Y\r\nb\r\n" + delete_line);
  EXPECT_BYTES(
      hello_item("a\r\n") + mail_item("GH      ", "X", "IJ      ", "Y", "", "", "", "b\r\n"),
      result.pcvan_log);
  EXPECT_EQ(result.count, 2);
}

TEST(PrivateMail, FullTableWritesTheMailAtOnce) {
  std::string lines;
  for (int i = 0; i < 1999; ++i) lines += "x\r\n";
  // The 2000th entry is a board's prompt: it is part of the mail and starts no list.
  const std::string prompt = "0012: #0012  Chat\r\n";
  const auto result = convert(head + lines + prompt + "  " + new_message_heading +
                              "\r\n  0101 A\r\n" + delete_line);
  EXPECT_BYTES(hello_item(lines + prompt), result.pcvan_log);
  EXPECT_EQ(result.count, 1);
}

}  // namespace
