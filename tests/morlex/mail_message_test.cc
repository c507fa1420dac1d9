// The parts of a mail message, each expected text worked out by hand from RFC 5322 and RFC 2047
// (the base64 of the UTF-8 bytes of each Japanese text included).
#include "morlex/mail_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/test_util.h"

namespace {

using morlex::mail::HostTime;
using test::repeat;

// A Time: line's date and time, and the Date field they make; empty where there is no date.
TEST(HostTime, DatesOfTheHostAndThoseThereAreNot) {
  struct Row {
    std::string date, time;
    std::optional<std::string> field;  // the value of Date:
  };
  const Row rows[] = {
      {"90/12/20", "21:05:30", "Thu, 20 Dec 1990 21:05:30 +0900"},
      {"90/12/20", "9:41:02", "Thu, 20 Dec 1990 09:41:02 +0900"},
      // Without seconds, none are made up.
      {"90/12/21", "12:00", "Fri, 21 Dec 1990 12:00 +0900"},
      // What follows the time after a blank is no part of it.
      {"90/12/21", "13:20:05 Board: x", "Fri, 21 Dec 1990 13:20:05 +0900"},
      // Two-digit years: 80 to 99 are 19xx, 00 to 79 are 20xx.
      {"80/01/01", "0:00", "Tue, 1 Jan 1980 00:00 +0900"},
      {"79/12/31", "23:59:59", "Sun, 31 Dec 2079 23:59:59 +0900"},
      {"00/02/29", "10:00", "Tue, 29 Feb 2000 10:00 +0900"},
      {"96/02/29", "10:00", "Thu, 29 Feb 1996 10:00 +0900"},
      // No such day or time, or not the host's form.
      {"99/02/29", "10:00", std::nullopt},
      {"90/02/30", "10:00", std::nullopt},
      {"90/13/01", "10:00", std::nullopt},
      {"90/00/10", "10:00", std::nullopt},
      {"90/12/20", "24:00", std::nullopt},
      {"90/12/20", "9:60", std::nullopt},
      {"90/12/20", "21:05:60", std::nullopt},
      {"90/12/20", "21:05:3", std::nullopt},
      {"90/12/20", "21:0530", std::nullopt},
      {"90/12/20", "", std::nullopt},
      {"1990/12/20", "21:05", std::nullopt},
      {"9O/12/20", "21:05", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date + " " + row.time);
    const std::optional<HostTime> time = morlex::mail::parse_host_time(row.date, row.time);
    ASSERT_EQ(time.has_value(), row.field.has_value());
    if (!time) continue;
    std::string field;
    morlex::mail::append_date(*time, field);
    EXPECT_EQ(field, *row.field);
  }
}

// The "From " line's date is the same moment in UTC, nine hours earlier, the day of the month
// padded to two columns.
TEST(HostTime, AsctimeInUtc) {
  struct Row {
    std::string date, time, asctime;
  };
  const Row rows[] = {
      {"90/12/20", "21:05:30", "Thu Dec 20 12:05:30 1990"},
      {"90/12/21", "7:15:44", "Thu Dec 20 22:15:44 1990"},
      {"00/03/01", "9:00", "Wed Mar  1 00:00:00 2000"},
      {"80/01/01", "9:00", "Tue Jan  1 00:00:00 1980"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date + " " + row.time);
    const std::optional<HostTime> time = morlex::mail::parse_host_time(row.date, row.time);
    ASSERT_TRUE(time);
    std::string asctime;
    morlex::mail::append_asctime(morlex::mail::utc_seconds(*time), asctime);
    EXPECT_EQ(asctime, row.asctime);
  }
  // 1980-01-01 00:00 UTC is 315532800 seconds after 1970.
  EXPECT_EQ(morlex::mail::utc_seconds(*morlex::mail::parse_host_time("80/01/01", "9:00")),
            315532800);
  std::string epoch;
  morlex::mail::append_asctime(0, epoch);
  EXPECT_EQ(epoch, "Thu Jan  1 00:00:00 1970");
}

TEST(Address, IdsAsLocalPartsOfAnInvalidDomain) {
  struct Row {
    std::string id, address;
  };
  const Row rows[] = {
      {"ABC01234", "ABC01234@zemra.invalid"},
      {"SYSOP", "SYSOP@zemra.invalid"},
      {"", "unknown@zemra.invalid"},
      // What may not stand in an atom, and "=" itself, as "=" and two hex digits.
      {"a.b", "a=2Eb@zemra.invalid"},
      {"x=y", "x=3Dy@zemra.invalid"},
      {"<A>", "=3CA=3E@zemra.invalid"},
      {"\x8e\x52", "=8ER@zemra.invalid"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(morlex::mail::address(row.id), row.address);
  }
}

TEST(MessageId, FromTheItemsIdentityAlone) {
  EXPECT_EQ(morlex::mail::message_id({0x0123456789abcdef, 0xfedcba9876543210}),
            "<0123456789abcdeffedcba9876543210@zemra.invalid>");
  // Every field of the identity counts, and nothing else changes it.
  const auto board = [](std::string_view label, std::string_view number, std::string_view id,
                        std::string_view date, std::string_view time) {
    return morlex::mail::board_message_key(label, number, id, date, time);
  };
  const morlex::ItemKey base = board("Chat", "#0101", "ABC01234", "90/12/20", "21:05:30");
  EXPECT_TRUE(base == board("Chat", "#0101", "ABC01234", "90/12/20", "21:05:30"));
  for (const morlex::ItemKey& other :
       {board("Chat2", "#0101", "ABC01234", "90/12/20", "21:05:30"),
        board("Chat", "#0102", "ABC01234", "90/12/20", "21:05:30"),
        board("Chat", "#0101", "ABC01235", "90/12/20", "21:05:30"),
        board("Chat", "#0101", "ABC01234", "90/12/21", "21:05:30"),
        board("Chat", "#0101", "ABC01234", "90/12/20", "21:05:31"),
        morlex::mail::private_mail_key("Chat", "#0101", "ABC01234", "90/12/20", "21:05:30")}) {
    EXPECT_FALSE(base == other);
  }
  // The same item keeps its Message-ID from one version to the next: the first 128 bits of the
  // SHA-256 of "b" or "m" and the fields, each after its length in one byte, as another SHA-256
  // (Python's hashlib) gives them. 雑談ボード and 土曜日の件 in code page 932.
  EXPECT_EQ(morlex::mail::message_id(board("\x8e\x47\x92\x6b\x83\x7b\x81\x5b\x83\x68", "#0101",
                                           "ABC01234", "90/12/20", "21:05:30")),
            "<c2bd10d2337067b012a080c53e7b8c57@zemra.invalid>");
  EXPECT_EQ(morlex::mail::message_id(
                morlex::mail::private_mail_key("DEF05678", "ABC01234", "90/12/21", "13:20:05",
                                               "\x93\x79\x97\x6a\x93\xfa\x82\xcc\x8c\x8f")),
            "<543c8c65b10d37c52184462e1e5522e9@zemra.invalid>");
  const morlex::ItemKey mail =
      morlex::mail::private_mail_key("DEF05678", "ABC01234", "90/12/21", "13:20:05", "Saturday");
  EXPECT_FALSE(mail == morlex::mail::private_mail_key("DEF05678", "ABC01234", "90/12/21",
                                                      "13:20:05", "Sunday"));
}

// 雑談 is E9 9B 91 E8 AB 87 in UTF-8: "6ZuR6KuH" in base64; 山田 (E5 B1 B1 E7 94 B0) is
// "5bGx55Sw"; あ (E3 81 82) is "44GC".
TEST(Headers, FieldsInAsciiFoldedWithinTheLimit) {
  const std::string a13 = repeat("44GC", 13);
  const std::string a7 = a13.substr(0, 28);
  const std::string twenty_a = repeat("\xe3\x81\x82", 20);
  std::string ten_words = "abcdefgh";
  for (int i = 1; i < 10; ++i) ten_words += " abcdefgh";

  struct Row {
    std::string name;
    void (*write)(morlex::mail::Headers&, std::string_view);
    std::string value;
    std::string expected;
  };
  const auto subject = [](morlex::mail::Headers& h, std::string_view v) { h.text("Subject", v); };
  const auto from = [](morlex::mail::Headers& h, std::string_view v) {
    h.mailbox("From", v, "a@x.invalid");
  };
  const auto to_group = [](morlex::mail::Headers& h, std::string_view v) { h.group("To", v); };
  const Row rows[] = {
      {"ascii subject", subject, "Re: test", "Subject: Re: test\n"},
      // A word that ends in ":" is folded after as any other.
      {"word with a colon", subject, std::string(60, 'B') + "e: Weekend",
       "Subject: " + std::string(60, 'B') + "e:\n Weekend\n"},
      // A text that would read as an encoded word is encoded itself: 3D 3F 78 3F 3D.
      {"subject like an encoded word", subject, "=?x?=", "Subject: =?UTF-8?B?PT94Pz0=?=\n"},
      {"japanese subject", subject, "\xe9\x9b\x91\xe8\xab\x87", "Subject: =?UTF-8?B?6ZuR6KuH?=\n"},
      // "Subject:" and seven words take 71 columns; the eighth would pass 76.
      {"long ascii subject", subject, ten_words,
       "Subject: abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\n"
       " abcdefgh abcdefgh abcdefgh\n"},
      // The first line has room for 13 characters (39 bytes, 52 base64 digits) after
      // "Subject: =?UTF-8?B?", the next for the other seven.
      {"long japanese subject", subject, twenty_a,
       "Subject: =?UTF-8?B?" + a13 + "?=\n =?UTF-8?B?" + a7 + "?=\n"},
      // A word of ASCII too long for a line goes in encoded words, which can be split: 13
      // groups "xxx" ("eHh4") on the first line, ten and one "x" ("eA==") on the next.
      {"long ascii word", subject, std::string(70, 'x'),
       "Subject: =?UTF-8?B?" + repeat("eHh4", 13) + "?=\n =?UTF-8?B?" + repeat("eHh4", 10) +
           "eA==?=\n"},
      {"name of atoms", from, "Taro Yamada", "From: Taro Yamada <a@x.invalid>\n"},
      {"no name", from, "", "From: a@x.invalid\n"},
      {"name with a special", from, "T. Yamada", "From: \"T. Yamada\" <a@x.invalid>\n"},
      {"name with quotes", from, "Say \"hi\"", "From: \"Say \\\"hi\\\"\" <a@x.invalid>\n"},
      {"name with two blanks", from, "A  B", "From: \"A  B\" <a@x.invalid>\n"},
      {"japanese name", from, "\xe5\xb1\xb1\xe7\x94\xb0",
       "From: =?UTF-8?B?5bGx55Sw?= <a@x.invalid>\n"},
      // After a name in encoded words, the address goes on the next line when it would pass
      // the limit: "From:" and the word of 12 characters take 66 columns, the address 14 more.
      {"long japanese name", from, repeat("\xe3\x81\x82", 12),
       "From: =?UTF-8?B?" + repeat("44GC", 12) + "?=\n <a@x.invalid>\n"},
      {"board of atoms", to_group, "Chat", "To: Chat :;\n"},
      // "To:" and the first word fill the line to its 76th column with 15 characters; the
      // sixteenth goes on the next line.
      {"board that fills its first line", to_group, repeat("\xe3\x81\x82", 16),
       "To: =?UTF-8?B?" + repeat("44GC", 15) + "?=\n =?UTF-8?B?44GC?= :;\n"},
      // With 15 characters, the ":;" after the blank go on the next line.
      {"board that fills its line", to_group, repeat("\xe3\x81\x82", 15),
       "To: =?UTF-8?B?" + repeat("44GC", 15) + "?=\n :;\n"},
      {"japanese board", to_group, "\xe9\x9b\x91\xe8\xab\x87", "To: =?UTF-8?B?6ZuR6KuH?= :;\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string out;
    morlex::mail::Headers headers(out);
    row.write(headers, row.value);
    EXPECT_EQ(out, row.expected);
  }
}

}  // namespace
