#include "morlex/line_tests.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "common/line.h"
#include "common/text_reader.h"
#include "morlex/texts.h"
#include "tests/host_screens.h"
#include "tests/test_util.h"

namespace {

using Test = bool (*)(std::string_view);

struct LineTestCase {
  const char* name;
  Test test;
  std::vector<std::string> accepted;
  std::vector<std::string> refused;
};

const std::string rule60(60, '=');
const std::string pager = "[RET]:next  P:prev  R:reply  +:frwd  -:back  0:end >";

using namespace test::host;

const LineTestCase cases[] = {
    {"message start",
     morlex::is_message_start,
     {"Message #  12 from: ABC12345 Taro\n", "Message", "MessageX"},
     {" Message #1\n", "message #1\n", "Messag\n", ""}},
    {"private start",
     morlex::is_private_start,
     {"Private from: ABC to: DEF\n"},
     {"private\n", " Private\n", "Privat"}},
    {"time line",
     morlex::is_time_line,
     {"Time: 90/01/02 12:00:00\n", "Time:"},
     {"time:\n", "Time \n"}},
    {"subject line", morlex::is_subject_line, {"Subj: hello\n"}, {"Subject\n", " Subj:\n"}},
    {"edit line", morlex::is_edit_line, {"EDIT\n", "EDITOR says\n"}, {"Edit\n", " EDIT\n"}},
    {"pager line", morlex::is_pager_line, {"[RET]:\n", "[RET]:more"}, {"[RET]\n", " [RET]:\n"}},
    {"board prompt",
     morlex::is_board_prompt,
     {"0012:\n", "1234: # board\n", "9999:x"},
     {"012:\n", "12a4:\n",
      "\x82\x4f"
      "123:\n",
      "1234;\n", "1234"}},
    {"headline start needs # at byte 6",
     morlex::is_headline_start,
     {"0012: #  Board\n", "0012:x#\n"},
     {"0012:#\n", "0012:  #\n", "001a: #\n"}},
    {"channel prompt",
     morlex::is_channel_prompt,
     {"*CH1*\n", "*CH12*\n"},
     {"*CH123*\n", "*CH1* \n", "*CH1*", "*CH*\n", " *CH1*\n", "*CHa*\n", "*CH1*\nx"}},
    {"blank line", morlex::is_blank_line, {"\n"}, {" \n", "", "x\n"}},
    {"menu return",
     morlex::is_menu_return,
     {"back to / main menu\n"},
     {"/ main  menu\n", "/main menu\n"}},
    // The read prompt also one byte after a lead byte, inside a double-byte character.
    {"read prompt anywhere, even from a second byte",
     morlex::is_read_prompt,
     {read_prompt + "\n", "\x82" + read_prompt},
     {read_prompt.substr(0, 16) + "\n"}},
    {"pager prompt whole",
     morlex::is_pager_prompt,
     {pager + "\n", "xx" + pager},
     {"[RET]:next P:prev  R:reply  +:frwd  -:back  0:end >\n", "[RET]:next\n"}},
    {"rule of 60",
     morlex::is_rule_line,
     {rule60 + "\n", "x" + rule60 + "==\n"},
     {std::string(59, '=') + "\n", std::string(30, '=') + " " + std::string(30, '=')}},
    {"telegram done",
     morlex::is_telegram_done,
     {telegram_done + "\n"},
     {telegram_done.substr(0, 6) + "\n"}},
    {"telegram notice",
     morlex::is_telegram_notice_text,
     {telegram_notice + " ABC\n"},
     {telegram_notice.substr(0, 8) + "\n"}},
    {"delete prompt",
     morlex::is_delete_prompt,
     {delete_prompt + " (Y/N)\n"},
     {delete_prompt.substr(0, 6) + "\n"}},
    {"binary subject", morlex::is_binary_subject, {"Subj: Binary file\n"}, {"Subj: binary\n"}},
    {"board number prompt",
     morlex::is_board_number_prompt,
     {board_number_prompt + "\n"},
     {board_number_prompt.substr(0, 10) + "\n"}},
    {"new message heading",
     morlex::is_new_message_heading,
     {"-- " + new_message_heading + " --\n"},
     {new_message_heading.substr(0, 6) + "\n"}},
    {"none notice",
     morlex::is_none_notice,
     {none_notice + "\n"},
     {none_notice.substr(0, 4) + "\n"}},
    {"skip notice: any of four words",
     morlex::is_skip_notice,
     {"0012: # Board Skipped.\n", "0012: # Board " + no_unread + "\n", "0012: # not found.\n",
      "0012: # " + skip + "\n"},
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

// The reader takes runs only while it can look for every key text (eight texts, six anchors
// at most): each key text then keeps its line out of the runs, and the plain lines around it
// are taken.
TEST(LineTests, TheReaderTakesRunsAroundEveryBodyKeyText) {
  const auto plain = [](std::string_view) { return true; };
  for (const auto& key : morlex::body_key_texts) {
    SCOPED_TRACE(::test::hex(key.text));
    const std::string keyed = "a" + std::string(key.text) + "b";
    const std::string input = "h\r\nplain\r\n" + keyed + "\r\nplain\r\n";
    common::MemorySource source(input);
    common::TextReader reader(source, morlex::body_key_texts);
    common::Line line;
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(reader.take_crlf_run(100, plain).bytes, "plain\r\n");
    EXPECT_EQ(reader.take_crlf_run(100, plain).pieces, 0u);
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line.view(), keyed + "\n");
    EXPECT_EQ(reader.take_crlf_run(100, plain).bytes, "plain\r\n");
  }
}

// The loops' tests in their order, one after another as the tables give them.
morlex::BoardLine board_line_by_table(std::string_view l) {
  using morlex::BoardLine;
  if (morlex::is_time_line(l)) return BoardLine::time;
  if (morlex::is_subject_line(l)) return BoardLine::subject;
  if (morlex::is_menu_return(l) || morlex::is_board_prompt(l) || morlex::is_read_prompt(l) ||
      morlex::is_pager_prompt(l) || morlex::is_channel_prompt(l)) {
    return BoardLine::message_end;
  }
  if (morlex::is_edit_line(l)) return BoardLine::edit;
  if (morlex::is_message_start(l)) return BoardLine::next_message;
  if (morlex::is_telegram_done(l)) return BoardLine::telegram_done;
  if (morlex::is_rule_line(l)) return BoardLine::rule;
  return BoardLine::text;
}

morlex::MailLine mail_line_by_table(std::string_view l) {
  using morlex::MailLine;
  if (morlex::is_time_line(l)) return MailLine::time;
  if (morlex::is_subject_line(l) && morlex::is_binary_subject(l)) return MailLine::binary_subject;
  if (morlex::is_subject_line(l)) return MailLine::subject;
  if (morlex::is_delete_prompt(l)) return MailLine::delete_prompt;
  if (morlex::is_edit_line(l)) return MailLine::edit;
  if (morlex::is_telegram_done(l)) return MailLine::telegram_done;
  if (morlex::is_rule_line(l)) return MailLine::rule;
  return MailLine::text;
}

// A line that the runs of plain text may take (a whole line, or an 80-byte piece, holding none
// of the texts that keep a line out of them) must be text to the loop that takes it, and no
// pager line, which would mark the body as paged.
void expect_plain_only_when_text(const common::Line& line) {
  if (!line.has_newline() && line.size != common::max_line_bytes) return;
  std::string_view text = line.view();
  if (line.has_newline()) text.remove_suffix(1);
  for (const auto& key : morlex::body_key_texts) {
    if (text.find(key.text) != std::string_view::npos) return;
  }
  if (morlex::is_plain_board_text(text)) {
    ASSERT_EQ(board_line_by_table(line.view()), morlex::BoardLine::text);
    ASSERT_FALSE(morlex::is_pager_line(line.view()));
  }
  if (morlex::is_plain_mail_text(text)) {
    ASSERT_EQ(mail_line_by_table(line.view()), morlex::MailLine::text);
    ASSERT_FALSE(morlex::is_pager_line(line.view()));
  }
}

// The loops classify a line in one pass over it; that must give what the tests one after
// another give, for lines made of the screens' texts whole and cut, at every place, among bytes
// that begin or continue them, and with stale bytes of a longer line behind the end.
TEST(LineTests, LoopClassificationAgreesWithTheTestsInOrder) {
  // The texts of both loops' rules, from their tables, so that a rule added there is drawn
  // too; the oracle above stays as the tables of the host's screens give the tests.
  std::vector<std::string> starts = {"", "Private", "0123: #1", "*CH1*\n", "*CH12*\n", "[RET]:"};
  std::vector<std::string> texts;
  const auto add_rule = [&](std::string_view text, morlex::Stands stands, std::string_view also) {
    const std::string t(text);
    if (stands == morlex::Stands::anywhere || stands == morlex::Stands::rule) {
      texts.push_back(t);
    } else {
      starts.push_back(t);
      starts.push_back(t.substr(0, t.size() - 1));
      starts.push_back(t.substr(0, 1));
    }
    if (!also.empty()) {
      starts.push_back(t + " " + std::string(also));
      texts.push_back(std::string(also));
    }
  };
  for (const auto& rule : morlex::board_rules) add_rule(rule.text, rule.stands, rule.also);
  for (const auto& rule : morlex::mail_rules) add_rule(rule.text, rule.stands, rule.also);
  add_rule(morlex::paged_mark.text, morlex::paged_mark.stands, {});
  std::vector<std::string> pieces;
  for (const auto& t : texts) {
    pieces.push_back(t);
    pieces.push_back(t.substr(1));
    pieces.push_back(t.substr(0, t.size() - 1));
  }
  // Bytes that begin or continue the texts, and a few others.
  std::string filler_bytes = std::string("\n\0 aZ", 5);
  for (const auto& t : texts) {
    for (const char c : t) {
      if (filler_bytes.find(c) == std::string::npos) filler_bytes += c;
    }
  }

  std::mt19937 random(20261220);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 200000; ++round) {
    std::string text = starts[below(starts.size())];
    for (std::size_t n = below(4); n > 0; --n) {
      for (std::size_t k = below(12); k > 0; --k) {
        text +=
            below(3) == 0 ? static_cast<char>(random()) : filler_bytes[below(filler_bytes.size())];
      }
      if (below(2) == 0) text += pieces[below(pieces.size())];
    }
    if (below(2) == 0) text += '\n';
    common::Line line;
    line.assign(std::string(80, filler_bytes[below(filler_bytes.size())]) +
                pieces[below(pieces.size())]);
    line.assign(text);
    SCOPED_TRACE(::test::hex(line.view()));
    ASSERT_EQ(morlex::classify_board_line(line), board_line_by_table(line.view()));
    ASSERT_EQ(morlex::classify_mail_line(line), mail_line_by_table(line.view()));
    expect_plain_only_when_text(line);
  }
  // Every place of a whole text in a line of 80 bytes, with and without a newline after it.
  for (const auto& t : texts) {
    for (std::size_t at = 0; at + t.size() <= 80; ++at) {
      for (const bool newline : {false, true}) {
        std::string text = std::string(at, 'x') + t + (newline ? "\n" : "");
        common::Line line;
        line.assign(text);
        SCOPED_TRACE(::test::hex(line.view()));
        ASSERT_EQ(morlex::classify_board_line(line), board_line_by_table(line.view()));
        ASSERT_EQ(morlex::classify_mail_line(line), mail_line_by_table(line.view()));
        expect_plain_only_when_text(line);
      }
    }
  }
}

}  // namespace
