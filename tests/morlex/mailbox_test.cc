// The mail messages that morlex -m makes of board messages and private mails, converted in
// memory. Each expected message is worked out by hand from the capture log and RFC 5322; the
// Message-ID, a digest, is checked for its form and then left out of the comparison.
#include "morlex/mailbox.h"

#include <gtest/gtest.h>

#include <string>

#include "common/transcode.h"
#include "morlex/conversion.h"
#include "morlex/texts.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

using test::repeat;

struct Mailed {
  std::string mbox;
  std::int64_t count = 0;
  std::int64_t left_out = 0;
};

// Converts `capture_log` into an mbox in memory; the time of the run is 0 (1970), and with
// `seen`, what it holds is left out.
Mailed mail(std::string_view capture_log, morlex::SeenItems* seen = nullptr, bool pcvan = false) {
  const auto decoder = common::open_cp932_decoder();
  EXPECT_TRUE(decoder);
  const morlex::Utf8Text utf8(*decoder);
  morlex::MailItems items(utf8, true, 0, seen);
  morlex::SeenItems none;
  morlex::UnseenPcvanItems unseen(seen != nullptr ? *seen : none);
  const test::Written written =
      test::write_items(pcvan ? static_cast<morlex::ItemSink&>(unseen) : items, capture_log);
  return {written.output, written.count, written.left_out};
}

// The message ids, each of the form "<32 hex digits@zemra.invalid>", replaced by "<ID>"; one of
// another form stays, and fails the comparison.
std::string without_ids(std::string mbox) {
  constexpr std::string_view field = "\nMessage-ID: <";
  constexpr std::string_view domain = "@zemra.invalid>\n";
  for (std::size_t at = mbox.find(field); at != std::string::npos; at = mbox.find(field, at + 1)) {
    const std::size_t id = at + field.size();
    const std::string_view hex = std::string_view(mbox).substr(id, 32);
    if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        std::string_view(mbox).substr(id + 32, domain.size()) != domain) {
      continue;
    }
    mbox.replace(id, 32 + domain.size() - 1, "ID>");
  }
  return mbox;
}

const std::string mime =
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "Content-Transfer-Encoding: 8bit\n\n";

TEST(MailItems, BoardMessageAndPrivateMail) {
  const std::string capture_log =
      "Message #0101 from: ABC01234 Taro Yamada\r\n"
      "Time: 90/12/20 21:05:30 Board: Chat\r\n"
      "Subj: Meeting on Saturday, at the cafe by the station north exit\r\n"
      "\r\n"
      "Hello all.\r\n"
      "0012: \r\n"
      "Private mail from: DEF05678 Hanako to: ABC01234 Taro\r\n"
      "Time: 90/12/21 13:20:05\r\n"
      "Subj: Map\r\n"
      "Thanks.\r\n" +
      std::string(morlex::texts::delete_prompt.cp932) + "\r\n";
  const Mailed mailed = mail(capture_log);
  EXPECT_EQ(mailed.count, 2);
  EXPECT_EQ(without_ids(mailed.mbox),
            "From ABC01234@zemra.invalid Thu Dec 20 12:05:30 1990\n"
            "From: Taro Yamada <ABC01234@zemra.invalid>\n"
            "To: Chat :;\n"
            // The whole subject, not the 40 bytes of the PC-VAN title line.
            "Subject: Meeting on Saturday, at the cafe by the station north exit\n"
            "Date: Thu, 20 Dec 1990 21:05:30 +0900\n"
            "Message-ID: <ID>\n" +
                mime +
                "\n"
                "Hello all.\n"
                "\n"
                "From DEF05678@zemra.invalid Fri Dec 21 04:20:05 1990\n"
                "From: Hanako <DEF05678@zemra.invalid>\n"
                "To: Taro <ABC01234@zemra.invalid>\n"
                "Subject: Map\n"
                "Date: Fri, 21 Dec 1990 13:20:05 +0900\n"
                "Message-ID: <ID>\n" +
                mime +
                "Thanks.\n"
                "\n");
}

// Without a Time: line there is no Date:, and the "From " line has the time of the run; without
// a Subj: line, no Subject:. A new-message list makes no message.
TEST(MailItems, UndatedMessageAndNoHeadlines) {
  const std::string capture_log = "0012: #0012  Chat\r\n" +
                                  std::string(morlex::texts::new_message_heading.cp932) +
                                  "\r\n"
                                  "  0101 Taro   Meeting\r\n"
                                  "0012: \r\n"
                                  "Message #0102 from: DEF05678\r\n"
                                  "Text.";
  const Mailed mailed = mail(capture_log);
  EXPECT_EQ(mailed.count, 1);
  EXPECT_EQ(without_ids(mailed.mbox),
            "From DEF05678@zemra.invalid Thu Jan  1 00:00:00 1970\n"
            "From: DEF05678@zemra.invalid\n"
            "Message-ID: <ID>\n" +
                mime + "Text.\n\n");
}

// What the body's lines become: each in UTF-8 with an LF; "From " after any number of ">" gets
// one ">" more; what is no Shift-JIS character, and NUL, becomes U+FFFD; a line longer than 998
// bytes goes on on the next.
TEST(MailItems, BodyLines) {
  const std::string replacement = "\xef\xbf\xbd";
  struct Row {
    std::string name, line, body;
  };
  const Row rows[] = {
      {"From line", "From here", ">From here\n"},
      {"quoted From line", ">From there", ">>From there\n"},
      {"twice quoted From line", ">>From x", ">>>From x\n"},
      {"From without a blank", "From:x", "From:x\n"},
      {"From after a blank", " From x", " From x\n"},
      {"hiragana", "\x82\xa0",
       "\xe3\x81\x82"
       "\n"},
      {"half-width katakana", "\xb1", "\xef\xbd\xb1\n"},
      {"no character", "a\x80z", "a" + replacement + "z\n"},
      {"unassigned pair", "\x85\x40", replacement + "\n"},
      {"lead byte at the end", "a\x82", "a" + replacement + "\n"},
      // NUL, which RFC 2045 allows nowhere in an 8bit body; also inside a run of ASCII read
      // eight bytes at a time, and after a lead byte, which it cannot end.
      {"NUL", std::string("a\0b", 3), "a" + replacement + "b\n"},
      {"NUL in a run of ASCII", std::string("abcdefg\0hijklmnop", 17),
       "abcdefg" + replacement + "hijklmnop\n"},
      {"lead byte before a NUL", std::string("\x82\0", 2), replacement + replacement + "\n"},
      // 0x41 could be a second byte; a blank cannot.
      {"lead byte before a blank", "\x82 x", replacement + " x\n"},
      {"long line", std::string(1000, 'a'), std::string(998, 'a') + "\naa\n"},
      {"long line that goes on with From", std::string(998, 'a') + "From x",
       std::string(998, 'a') + "\n>From x\n"},
      // Lines after one another, converted a few at a time into the writer's room: a From line
      // among them, one that starts past the first room of 340 bytes (twelve lines of 30
      // bytes with their CR LF), and a long line after short ones.
      {"From line after others", "one\r\nFrom two\r\n>From three",
       "one\n>From two\n>>From three\n"},
      {"From line past the first room", repeat(std::string(28, 'x') + "\r\n", 12) + "From y",
       repeat(std::string(28, 'x') + "\n", 12) + ">From y\n"},
      {"long line after a short one", "short\r\n" + std::string(1000, 'a'),
       "short\n" + std::string(998, 'a') + "\naa\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Mailed mailed = mail("Message #0101 from: ABC01234\r\n" + row.line + "\r\n");
    const std::string mbox = mailed.mbox;
    const std::size_t body = mbox.find("\n\n") + 2;
    EXPECT_BYTES(row.body + "\n", mbox.substr(body));
  }
}

// -u: a message met a second time in the same run is left out, and so is one that the output
// held; the PC-VAN log's items the same way, by their header lines.
TEST(MailItems, SeenMessagesLeftOut) {
  const std::string message =
      "Message #0101 from: ABC01234 Taro\r\n"
      "Time: 90/12/20 21:05:30 Board: Chat\r\n"
      "Subj: Hello\r\n"
      "Text\r\n";
  const std::string other =
      "Message #0102 from: ABC01234 Taro\r\n"
      "Time: 90/12/20 21:05:30 Board: Chat\r\n"
      "Subj: Hello\r\n"
      "Text\r\n";
  for (const bool pcvan : {false, true}) {
    SCOPED_TRACE(pcvan ? "PC-VAN log" : "mbox");
    morlex::SeenItems seen;
    const Mailed first = mail(message + message + other, &seen, pcvan);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.left_out, 1);
    const Mailed again = mail(other + message, &seen, pcvan);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(again.left_out, 2);
    EXPECT_EQ(again.mbox, "");
  }
}

}  // namespace
