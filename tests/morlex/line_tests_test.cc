#include "morlex/line_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Test = bool (*)(std::string_view);

struct LineTestCase {
  const char* name;
  Test test;
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
};

const std::string rule60(60, '=');
const std::string pager =
    "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >";

// 何番を読みますか？ and the same text one byte later inside a double-byte character
const std::string read_prompt =
    "\x89\xbd\x94\xd4\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb7\x82\xa9\x81\x48";

const LineTestCase cases[] = {
    {"message start", morlex::is_message_start,
     {"Message #  12 from: ABC12345 Taro\n", "Message", "MessageX"},
     {" Message #1\n", "message #1\n", "Messag\n", ""}},
    {"private start", morlex::is_private_start,
     {"Private from: ABC to: DEF\n"},
     {"private\n", " Private\n", "Privat"}},
    {"time line", morlex::is_time_line, {"Time: 90/01/02 12:00:00\n", "Time:"}, {"time:\n", "Time \n"}},
    {"subject line", morlex::is_subject_line, {"Subj: hello\n"}, {"Subject\n", " Subj:\n"}},
    {"edit line", morlex::is_edit_line, {"EDIT\n", "EDITOR says\n"}, {"Edit\n", " EDIT\n"}},
    {"pager line", morlex::is_pager_line, {"[RET]:\n", "[RET]:more"}, {"[RET]\n", " [RET]:\n"}},
    {"board prompt", morlex::is_board_prompt,
     {"0012:\n", "1234: # board\n", "9999:x"},
     {"012:\n", "12a4:\n", "\x82\x4f" "123:\n", "1234;\n", "1234"}},
    {"headline start needs # at byte 6", morlex::is_headline_start,
     {"0012: #  Board\n", "0012:x#\n"},
     {"0012:#\n", "0012:  #\n", "001a: #\n"}},
    {"channel prompt", morlex::is_channel_prompt,
     {"*CH1*\n", "*CH12*\n"},
     {"*CH123*\n", "*CH1* \n", "*CH1*", "*CH*\n", " *CH1*\n", "*CHa*\n", "*CH1*\nx"}},
    {"blank line", morlex::is_blank_line, {"\n"}, {" \n", "", "x\n"}},
    {"menu return", morlex::is_menu_return, {"back to / main menu\n"}, {"/ main  menu\n", "/main menu\n"}},
    {"read prompt anywhere, even from a second byte", morlex::is_read_prompt,
     {read_prompt + "\n", "\x82" + read_prompt},
     {read_prompt.substr(0, 16) + "\n"}},
    {"pager prompt whole", morlex::is_pager_prompt,
     {pager + "\n", "xx" + pager},
     {"[RET]:next P:prev  R:reply  +:frwd  -:back  0:end >\n", "[RET]:next\n"}},
    {"rule of 60", morlex::is_rule_line,
     {rule60 + "\n", "x" + rule60 + "==\n"},
     {std::string(59, '=') + "\n", std::string(30, '=') + " " + std::string(30, '=')}},
    {"telegram done", morlex::is_telegram_done,
     {"\x93\x64\x95\xf1\x82\xf0\x93\xc7\x82\xdd\x82\xdc\x82\xb5\x82\xbd\n"},
     {"\x93\x64\x95\xf1\x82\xf0\n"}},
    {"telegram notice", morlex::is_telegram_notice_text,
     {"\x93\x64\x95\xf1\x82\xc5\x82\xb7\x81\x42\x94\xad\x90\x4d\x90\x6c\x82\xcd ABC\n"},
     {"\x93\x64\x95\xf1\x82\xc5\x82\xb7\n"}},
    {"delete prompt", morlex::is_delete_prompt,
     {"\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81\x48 (Y/N)\n"},
     {"\x8d\xed\x8f\x9c\x82\xb5\n"}},
    {"binary subject", morlex::is_binary_subject, {"Subj: Binary file\n"}, {"Subj: binary\n"}},
    {"board number prompt", morlex::is_board_number_prompt,
     {"\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x83\x7b\x81\x5b\x83\x68\x94\xd4\x8d\x86\x82\xcd"
      "\x81\x48\n"},
     {"\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\n"}},
    {"new message heading", morlex::is_new_message_heading,
     {"-- \x90\x56\x82\xb5\x82\xa2\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57 --\n"},
     {"\x90\x56\x82\xb5\x82\xa2\n"}},
    {"none notice", morlex::is_none_notice, {"\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n"}, {"\x82\xa0\x82\xe8\n"}},
    {"skip notice: any of four words", morlex::is_skip_notice,
     {"0012: # Board Skipped.\n", "0012: # Board \x96\xa2\x93\xc7\x82\xc8\x82\xb5\n",
      "0012: # not found.\n", "0012: # \x83\x58\x83\x4c\x83\x62\x83\x76\n"},
     {"0012: # Board\n", "0012: # skipped.\n", "0012: # found\n"}},
};

TEST(LineTests, AcceptAndRefuse) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& line : c.accepted) EXPECT_TRUE(c.test(line)) << "refused: " << line;
    for (const auto& line : c.refused) EXPECT_FALSE(c.test(line)) << "accepted: " << line;
  }
}

TEST(LineTests, ZeroBytesDoNotEndTheLine) {
  const std::string line = std::string("x\0", 2) + std::string(60, '=') + "\n";
  EXPECT_TRUE(morlex::is_rule_line(line));
  EXPECT_FALSE(morlex::is_channel_prompt(std::string("*CH1*\0\n", 7)));
}

}  // namespace
