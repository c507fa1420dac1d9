#include "morlex/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "morlex/messages.h"
#include "tests/fakes.h"
#include "tests/pcvan_log.h"
#include "tests/test_util.h"

namespace {

using test::repeat;

using namespace std::string_literals;

// Characters by the kind of their second byte, for the cuts and boundaries of fields.
const std::string a_hiragana = "\x82\xa0";  // あ, second byte 0xA0
const std::string ta = "\x83\x5e";          // タ, second byte in 0x40-0x7E
const std::string small_a = "\x82\x9f";     // ぁ, second byte in 0x81-0x9F
const std::string mo = "\x82\xe0";          // も, second byte in 0xE0-0xFC
const std::string kana_a = "\xb1";          // ｱ, half-width katakana

std::string spaces(std::size_t n) { return std::string(n, ' '); }

std::string title_of(const std::string& subject_line, const std::string& name) {
  morlex::TitleLine title;
  morlex::build_title_line(subject_line, name, title);
  return std::string(title.view());
}

// A field's bytes go in pieces of a fixed size that overlap: every length up to a title line's
// must give the bytes whole and in place, write nothing after them and read nothing after
// them (the source is a block of exactly its length, for the address sanitizer), and a field
// keeps what it was given.
TEST(FieldBytes, EveryLengthCopiedWholeAndNothingAfterIt) {
  for (std::size_t n = 0; n <= 80; ++n) {
    SCOPED_TRACE(n);
    const auto from = std::make_unique<char[]>(n == 0 ? 1 : n);
    for (std::size_t i = 0; i < n; ++i) from[i] = static_cast<char>('A' + i % 50);
    std::string to(96, '.');
    morlex::copy_field_bytes(to.data(), from.get(), n);
    EXPECT_EQ(to, std::string(from.get(), n) + std::string(96 - n, '.'));

    morlex::Field<80> field;
    field.assign(std::string_view(from.get(), n));
    EXPECT_EQ(field.view(), std::string_view(from.get(), n));
  }
}

// The subject fills bytes 0 to 39, bytes 40 to 43 are spaces, the name begins at byte 44.
TEST(TitleLine, SubjectPaddedOrCutAtByte39ThenName) {
  const std::string a38(38, 'a');
  const std::string a39(39, 'a');
  struct Row {
    const char* name;
    std::string subject_line;
    std::string sender;
    std::string expected;
  };
  const Row rows[] = {
      {"short subject", "Subj: Hello\n", "Taro", "Hello" + spaces(39) + "Taro"},
      {"45 ASCII bytes keep 39", "Subj: " + std::string(45, 'b') + "\n", "N",
       std::string(39, 'b') + spaces(5) + "N"},
      {"40 ASCII bytes keep 39", "Subj: " + std::string(40, 'b') + "\n", "N",
       std::string(39, 'b') + spaces(5) + "N"},
      {"no newline (piece of a long line)", "Subj: " + std::string(74, 'b'), "N",
       std::string(39, 'b') + spaces(5) + "N"},
      {"empty name", "Subj: x\n", "", "x" + spaces(43)},
      {"Subj: line shorter than 6 bytes", "Subj:", "N", spaces(44) + "N"},
      {"zero byte is an ordinary byte", "Subj: a\0b\n"s, "N", "a\0b"s + spaces(41) + "N"},
      // Characters at bytes 38 and 39 stay whole, whatever their second byte.
      {"38-39 second byte 0x5E", "Subj: " + a38 + ta + "zz\n", "N", a38 + ta + spaces(4) + "N"},
      {"38-39 second byte 0x9F", "Subj: " + a38 + small_a + "\n", "N",
       a38 + small_a + spaces(4) + "N"},
      {"38-39 second byte 0xE0", "Subj: " + a38 + mo + "\n", "N", a38 + mo + spaces(4) + "N"},
      {"double-byte text from byte 0", "Subj: " + repeat(a_hiragana, 25) + "\n", "N",
       repeat(a_hiragana, 20) + spaces(4) + "N"},
      // A character beginning at byte 39 would be cut by the spaces: it goes whole.
      {"39-40 after ASCII", "Subj: " + a39 + a_hiragana + "\n", "N", a39 + spaces(5) + "N"},
      {"39-40 after double-byte", "Subj: x" + repeat(a_hiragana, 25) + "\n", "N",
       "x" + repeat(a_hiragana, 19) + spaces(5) + "N"},
      {"39-40 after half-width kana", "Subj: " + a38 + kana_a + mo + "\n", "N",
       a38 + kana_a + spaces(5) + "N"},
      {"39-40 after a tab", "Subj: " + a38 + "\t" + small_a + "\n", "N",
       a38 + "\t" + spaces(5) + "N"},
      // A single-byte character at byte 39.
      {"kana at 39 after kana", "Subj: " + a38 + kana_a + kana_a + "\n", "N",
       a38 + kana_a + spaces(5) + "N"},
      {"ASCII at 39 after a tab stays", "Subj: " + a38 + "\tbcd\n", "N",
       a38 + "\tb" + spaces(4) + "N"},
      // The name keeps at most 35 bytes and never ends inside a character.
      {"name of 36 bytes", "Subj: x\n", std::string(36, 'n'),
       "x" + spaces(43) + std::string(35, 'n')},
      {"name cut before a character", "Subj: x\n", std::string(34, 'n') + a_hiragana,
       "x" + spaces(43) + std::string(34, 'n')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_BYTES(row.expected, title_of(row.subject_line, row.sender));
  }
}

std::string written(const std::function<void(common::TextWriter&)>& write) {
  common::StringSink sink;
  common::TextWriter writer(sink);
  write(writer);
  writer.end_item();
  writer.flush();
  return sink.bytes;
}

TEST(BoardHeader, LayoutWithMinimumWidthsNeverCut) {
  struct Row {
    const char* name;
    morlex::BoardHeader header;
    std::string expected;
  };
  const std::string long_label(600, 'L');
  const std::string long_title(300, 'T');
  const Row rows[] = {
      {"usual fields",
       {"#0101", "Board", "ABC01234", "90/12/20", "21:05", 3, "Title"},
       test::board_item("#0101", "Board", "ABC01234", "90/12/20", "21:05", "  3", "Title", "")},
      {"short id and time, negative count",
       {"#7", "", "AB", "1/2/3", "9:41", -2, ""},
       test::board_item("#7", "", "AB      ", "   1/2/3", " 9:41", " -2", "", "")},
      {"long values push the line right",
       {"#1", "B", "ABCDEFGHIJ", "1990/12/20", "21:05:3", 12345, "T"},
       test::board_item("#1", "B", "ABCDEFGHIJ", "1990/12/20", "21:05:3", "12345", "T", "")},
      {"fields of hundreds of bytes",
       {"#1", long_label, "ID", "90/12/20", "21:05", 0, long_title},
       test::board_item("#1", long_label, "ID      ", "90/12/20", "21:05", "  0", long_title, "")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_BYTES(row.expected,
                 written([&](auto& w) { morlex::write_board_header(w, row.header); }));
  }
}

// A new-message list's headlines share their first two lines; each item has its own title,
// the longest a list line can give too.
TEST(BoardHeader, HeadlineItemsOfOneList) {
  morlex::BoardLabel board_name;
  board_name.assign("Board");
  const morlex::HeadlineHeaders headers(board_name);
  const std::string long_title(79, 'T');
  EXPECT_BYTES(test::headline_item("Board", "First") + test::headline_item("Board", "") +
                   test::headline_item("Board", long_title),
               written([&](auto& w) {
                 headers.write(w, "First");
                 headers.write(w, "");
                 headers.write(w, long_title);
               }));
}

TEST(MailHeader, LayoutWithEmptyLines) {
  const morlex::MailHeader header{"#00000001", "SYSOP",    "Sys op", "ABCDEFGHI",
                                  "Hanako",    "90/12/20", "9:41",   "Hello"};
  EXPECT_BYTES(
      test::mail_item("SYSOP   ", "Sys op", "ABCDEFGHI", "Hanako", "90/12/20", "9:41", "Hello", ""),
      written([&](auto& w) { morlex::write_mail_header(w, header); }));
}

// The room a header asks the writer for holds it whole and the 16 bytes its padding may write
// past it: with empty fields every width is padded in full, and a count of eleven bytes is
// wider than its column.
TEST(HeaderRoom, HoldsEveryHeaderAndItsPaddingSlack) {
  constexpr std::size_t slack = 16;
  const std::string label(65, 'L');
  const std::string title(79, 'T');
  const std::string name(78, 'N');
  const morlex::BoardHeader boards[] = {
      {"", "", "", "", "", 0, ""},
      {"#0101", label, "ABCDEFGH", "90/12/20", "21:05", INT_MIN, title},
      {"#0101", label, "ABCDEFGH", "90/12/20", "21:05", INT_MAX, title},
  };
  for (const auto& header : boards) {
    SCOPED_TRACE(header.line_count);
    const std::string bytes = written([&](auto& w) { morlex::write_board_header(w, header); });
    EXPECT_LE(bytes.size() + slack, morlex::board_header_room(header));
  }
  const morlex::MailHeader mails[] = {
      {"", "", "", "", "", "", "", ""},
      {"#00000001", "ABCDEFGH", name, "ABCDEFGH", name, "90/12/20", "21:05:30", title},
  };
  for (const auto& header : mails) {
    SCOPED_TRACE(header.sender_name.size());
    const std::string bytes = written([&](auto& w) { morlex::write_mail_header(w, header); });
    EXPECT_LE(bytes.size() + slack, morlex::mail_header_room(header));
  }
}

common::Line line(std::string_view text) {
  common::Line l;
  l.assign(text);
  return l;
}

std::string body_of(morlex::ItemBody& body) {
  return written([&](auto& w) { body.write_item_body(w); });
}

TEST(ItemBody, WritesLinesAsReadAndCountsWholeLines) {
  morlex::ItemBody body(morlex::default_line_allocator());
  body.store_line(line(std::string(80, 'x')));  // a piece of a longer line
  body.store_line(line("yy\n"));
  body.store_line(line("a\0b\n"s));
  EXPECT_EQ(body.stored_count(), 3u);
  EXPECT_EQ(body.complete_lines(), 2);
  EXPECT_FALSE(body.paged());
  EXPECT_BYTES(std::string(80, 'x') + "yy\r\n" + "a\0b\r\n"s, body_of(body));
  EXPECT_EQ(body.stored_count(), 0u);
  EXPECT_BYTES("", body_of(body));
}

// The body loop marks the body paged when it stores a pager line, wherever that stands.
TEST(ItemBody, PagedBodyLeavesOutItsFirstThreeLines) {
  morlex::ItemBody body(morlex::default_line_allocator());
  for (const char* text : {"1\n", "2\n", "3\n", "4\n"}) body.store_line(line(text));
  body.mark_paged();
  body.store_line(line("5\n"));
  EXPECT_TRUE(body.paged());
  EXPECT_BYTES("4\r\n5\r\n", body_of(body));

  for (const char* text : {"1\n", "2\n", "3"}) body.store_line(line(text));
  body.mark_paged();
  EXPECT_BYTES("", body_of(body));
  EXPECT_FALSE(body.paged());  // cleared with the body
}

TEST(ItemBody, LastLineWithoutNewlineGetsOne) {
  morlex::ItemBody body(morlex::default_line_allocator());
  body.store_line(line("a\n"));
  body.store_line(line("cut off"));
  EXPECT_EQ(body.complete_lines(), 1);
  EXPECT_BYTES("a\r\ncut off\r\n", body_of(body));
}

TEST(ItemBody, FullAtTwoThousandEntries) {
  morlex::ItemBody body(morlex::default_line_allocator());
  for (int i = 1; i < 2000; ++i) ASSERT_FALSE(body.store_line(line("x\n")));
  EXPECT_TRUE(body.store_line(line("x\n")));
  EXPECT_EQ(body.stored_count(), 2000u);
}

// The body loops store the runs of plain lines that the reader hands them in one copy each:
// that must leave the body as storing their pieces one by one does, whatever the runs hold and
// wherever they start and end (inside an over-long line too), before and after the first three
// lines of a paged body, across the ends of blocks and up to the full table.
TEST(ItemBody, RunStoresWhatItsPiecesStoredOneByOneStore) {
  std::mt19937 random(20261221);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string bytes = std::string("ab \0\x82\xa0\xb1\t", 8);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    // The pieces that reads make of the lines: 80 bytes of an over-long line, then its rest
    // with the newline.
    std::vector<std::string> pieces;
    while (pieces.size() < morlex::ItemBody::max_entries + 200) {
      std::string text(below(5) == 0 ? below(250) : below(80), 'x');
      for (char& c : text) c = bytes[below(bytes.size())];
      for (; text.size() >= common::max_line_bytes; text.erase(0, common::max_line_bytes)) {
        pieces.push_back(text.substr(0, common::max_line_bytes));
      }
      pieces.push_back(text + "\n");
    }
    const std::size_t written_at = below(5) == 0 ? pieces.size() : below(pieces.size());
    const std::size_t paged_at = round % 2 == 0 ? pieces.size() : below(50);
    morlex::ItemBody one_by_one(morlex::default_line_allocator());
    morlex::ItemBody in_runs(morlex::default_line_allocator());
    bool full = false;
    for (std::size_t next = 0; next < written_at && !full;) {
      if (next >= paged_at) {
        one_by_one.mark_paged();
        in_runs.mark_paged();
      }
      const std::size_t count =
          std::min(1 + below(in_runs.lines_before_boundary()), pieces.size() - next);
      std::string run;
      std::size_t lines = 0;
      for (std::size_t k = next; k < next + count; ++k) {
        full = one_by_one.store_line(line(pieces[k]));
        run += pieces[k];
        if (pieces[k].ends_with('\n')) {
          run.insert(run.size() - 1, "\r");
          ++lines;
        }
      }
      ASSERT_EQ(in_runs.store_file_form_run(run, count, lines), full);
      ASSERT_EQ(in_runs.stored_count(), one_by_one.stored_count());
      ASSERT_EQ(in_runs.complete_lines(), one_by_one.complete_lines());
      next += count;
    }
    const std::string expected = body_of(one_by_one);
    const std::string got = body_of(in_runs);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
  }
}

TEST(ItemBody, MemoryIsTakenOnceAndReusedForLaterItems) {
  test::FailingAllocator allocator(0);
  morlex::ItemBody body(allocator);
  for (int i = 0; i < 150; ++i) body.store_line(line("x\n"));
  body_of(body);
  const int calls = allocator.calls;
  EXPECT_GT(calls, 0);
  for (int i = 0; i < 150; ++i) body.store_line(line("x\n"));
  body.clear();
  for (int i = 0; i < 150; ++i) body.store_line(line("x\n"));
  EXPECT_EQ(allocator.calls, calls);
}

TEST(ItemBody, NoMemoryEndsStoringAndIsKept) {
  // Each failing call, once alone and once with every later call failing too, ends storing
  // and is kept as out of memory; a run with memory to spare stores all 2000 entries.
  for (const bool fail_after : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(n);
      test::FailingAllocator allocator(n, fail_after ? test::FailingAllocator::Failure::from_call_on
                                                     : test::FailingAllocator::Failure::at_call);
      morlex::ItemBody body(allocator);
      std::size_t stored = 0;
      while (!body.store_line(line("x\n"))) ++stored;
      if (!body.out_of_memory()) {
        EXPECT_EQ(stored + 1, 2000u);
        break;
      }
      EXPECT_EQ(body.stored_count(), stored) << "the line without memory is not held";
      EXPECT_EQ(stored, static_cast<std::size_t>(n - 1) * 100);
      body.clear();
      EXPECT_TRUE(body.out_of_memory()) << "kept for the rest of the conversion";
      ASSERT_LT(n, 100);
    }
  }
}

}  // namespace

// The writes a sink was handed, and the writes of whole items (begin_write to end_write) that
// they came in.
class WriteLog final : public common::ByteSink {
 public:
  std::size_t write(std::string_view data) override {
    bytes.append(data);
    largest = std::max(largest, data.size());
    if (!writing) ++writes_outside;
    return data.size();
  }
  void begin_write() override {
    writing = true;
    ++spans;
  }
  void end_write() override { writing = false; }
  std::string bytes;
  std::size_t largest = 0;
  int spans = 0;
  int writes_outside = 0;
  bool writing = false;
};

// With the small groups of the DOS build, a full body (2000 lines, some 162 KB) is far more
// than the writer holds: it goes out in groups as it is copied from the stored lines, all of
// them within one write of whole items, and no group is much larger than the writer's group.
TEST(ItemBody, BodyLargerThanTheWritersGroupGoesOutInGroupsOfOneWrite) {
  morlex::ItemBody body(morlex::default_line_allocator());
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string text =
        "line " + std::to_string(i) + " " + std::string(60, static_cast<char>('a' + i % 26));
    body.store_line(line(text + "\n"));
    expected += text + "\r\n";
  }
  WriteLog sink;
  constexpr std::size_t group = 4 << 10;
  common::TextWriter writer(sink, group);
  writer.write("header\n");
  body.write_item_body(writer);
  writer.end_item();
  writer.flush();
  EXPECT_BYTES("header\r\n" + expected, sink.bytes);
  EXPECT_EQ(sink.spans, 1);
  EXPECT_EQ(sink.writes_outside, 0);
  EXPECT_FALSE(sink.writing);
  EXPECT_LE(sink.largest, 2 * group);
}
