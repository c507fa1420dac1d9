// New-message lists under a board's prompt and the headline items they become.
#include <gtest/gtest.h>

#include <string>

#include "morlex/texts.h"
#include "tests/host_screens.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

using namespace test;

using namespace test::host;

const std::string chat_prompt = "0012: #0012  Chat " + down_triangle + " 3 new\r\n";
const std::string tech_prompt = "0013: #0013  Tech " + down_triangle + " 1 new\r\n";
const std::string heading = "  " + new_message_heading + " (3)\r\n";
const std::string read_prompt_line = "0012: " + read_prompt + " 101\r\n";

TEST(HeadlineList, OneItemPerHeadlineUpToTheNextPrompt) {
  const auto result = convert(chat_prompt + "0012: x\r\n" + heading +
                              "  0101 Ann  one\r\n"
                              "\r\n"
                              "[RET]: more\r\n"
                              "   \r\n"
                              "  0102 Bob  " +
                              board_number_prompt + "\r\n  0103 Cy   " + none_notice + "\r\n" +
                              read_prompt_line + "  0104 Dan  after\r\n");
  EXPECT_BYTES(headline_item("Chat ", "  0101 Ann  one") + headline_item("Chat ", "   ") +
                   headline_item("Chat ", "  0102 Bob  " + board_number_prompt) +
                   headline_item("Chat ", "  0103 Cy   " + none_notice),
               result.pcvan_log);
  EXPECT_EQ(result.console, "....");
  EXPECT_EQ(result.count, 4);
}

TEST(HeadlineList, SearchEndsWithNothingConverted) {
  struct Row {
    const char* name;
    std::string capture_log;
  };
  const Row rows[] = {
      {"heading says there are none",
       chat_prompt + "  " + new_message_heading + " " + none_notice + "\r\n  0101 Ann  one\r\n"},
      {"board-number prompt before the heading",
       chat_prompt + board_number_prompt + "\r\n" + heading + "  0101 Ann  one\r\n"},
      {"no heading at all", chat_prompt + "0012: x\r\n  0101 Ann  one\r\n"},
      {"skip notice on the prompt", "0012: #0012  Chat Skipped.\r\n" + heading + "  0101 A\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = convert(row.capture_log);
    EXPECT_BYTES("", result.pcvan_log);
    EXPECT_EQ(result.count, 0);
  }
}

TEST(HeadlineList, SectionsAfterThePromptAreNotSwallowed) {
  const std::string message = "Message #0101 from: AB X\r\nText\r\n";
  const std::string message_item =
      board_item("#0101", "", "AB      ", spaces(8), spaces(5), " -1", "", "Text\r\n");
  const std::string mail = "Private mail from: AB X to: CD E\r\nText\r\n" + delete_prompt + "\r\n";
  const std::string mail_text = mail_item("AB      ", "X", "CD      ", "E", "", "", "", "Text\r\n");
  struct Row {
    const char* name;
    std::string capture_log;
    std::string expected;
  };
  const Row rows[] = {
      {"message read without a list", chat_prompt + read_prompt_line + message, message_item},
      {"mail after the prompt", chat_prompt + mail, mail_text},
      {"another board's list before any heading",
       chat_prompt + tech_prompt + heading + "  0201 Tom  t\r\n",
       headline_item("Tech ", "  0201 Tom  t")},
      {"list ended by another board's list",
       chat_prompt + heading + "  0101 Ann  one\r\n" + tech_prompt + heading +
           "  0201 Tom  t\r\n*CH1*\r\n  0202 not a headline\r\n",
       headline_item("Chat ", "  0101 Ann  one") + headline_item("Tech ", "  0201 Tom  t")},
      {"board message ending at a board's prompt",
       message + chat_prompt + heading + "  0101 Ann  one\r\n",
       message_item + headline_item("Chat ", "  0101 Ann  one")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_BYTES(row.expected, convert(row.capture_log).pcvan_log);
  }
}

TEST(HeadlineList, SwitchLeavesListsOutButNotMessages) {
  const auto result = convert(chat_prompt + heading + "  0101 Ann  one\r\n" + read_prompt_line +
                                  "Message #0101 from: AB X\r\nText\r\n",
                              false);
  EXPECT_BYTES(board_item("#0101", "", "AB      ", spaces(8), spaces(5), " -1", "", "Text\r\n"),
               result.pcvan_log);
  EXPECT_EQ(result.count, 1);
}

TEST(HeadlineList, BoardNameFromThePromptLine) {
  struct Row {
    const char* name;
    std::string prompt;
    std::string board;
  };
  const Row rows[] = {
      {"up to the triangle", "0012: #0012  Chat" + down_triangle + "x\r\n", "Chat"},
      {"up to the newline", "0012: #0012  Chat\r\n", "Chat"},
      {"a character whose second byte is 0xA5 belongs to it",
       "0012: #0012  \x82\xa5"
       "Club " +
           down_triangle + "\r\n",
       "\x82\xa5"
       "Club "},  // ぇ
      {"up to a half-width middle dot",
       "0012: #0012  Chat\xa5"
       "Room\r\n",
       "Chat"},
      {"white space after byte 11", "0012: #0012\t \v\fChat\r\n", "Chat"},
      {"prompt shorter than 11 bytes", "0012: #0\r\n", ""},
      {"at most 65 bytes, whole characters", "0012: #0012" + std::string(64, 'n') + "\x82\xa0\r\n",
       std::string(64, 'n')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_BYTES(headline_item(row.board, "h"), convert(row.prompt + heading + "h\r\n").pcvan_log);
  }
}

TEST(HeadlineList, LinesWithoutNewlineAreTakenWhole) {
  const std::string long_line = std::string(78, 'a') + "\x82\xa0" + std::string(20, 'b');
  // The first piece of an over-long line, its rest, and a last line without a newline.
  const auto result = convert(chat_prompt + heading + long_line + "\r\n" + "  0102 last");
  EXPECT_BYTES(headline_item("Chat ", std::string(78, 'a') + "\x82\xa0") +
                   headline_item("Chat ", std::string(20, 'b')) +
                   headline_item("Chat ", "  0102 last"),
               result.pcvan_log);
}

}  // namespace
