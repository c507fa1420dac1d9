#include "quentar/command_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/memory_model.h"
#include "quentar/messages.h"
#include "tests/fakes.h"
#include "tests/test_util.h"

namespace {

using namespace std::string_literals;

// The script appended for a reply file posted on board "01".
std::string script_for(std::string_view reply_file) {
  common::MemorySource source(reply_file);
  common::StringSink sink;
  common::TextWriter writer(sink);
  EXPECT_FALSE(quentar::write_command_script(source, "01", writer));
  writer.flush();
  return sink.bytes;
}

const std::string terminator = "//\r\ns\r\n";
const std::string hajimemashite =
    "\x82\xcd\x82\xb6\x82\xdf\x82\xdc\x82\xb5\x82\xc4";  // はじめまして
const std::string honbun = "\x96\x7b\x95\xb6";           // 本文
const std::string t80(80, 'T');
const std::string b80(80, 'b');

struct ScriptCase {
  const char* name;
  std::string reply_file;
  std::string script;
};

const ScriptCase header_cases[] = {
    // new post
    {"new post", "hello\r\nbody 1\r\nbody 2\r\n",
     "ew01;hello;y\r\nbody 1\r\nbody 2\r\n" + terminator},
    {"new post of one line without a newline", "hello", "ew01;hello;y\r\n" + terminator},
    {"new post in Shift-JIS", hajimemashite + "\r\n" + honbun + "\r\n",
     "ew01;" + hajimemashite + ";y\r\n" + honbun + "\r\n" + terminator},
    {"9 digits are a title", "123456789\n", "ew01;123456789;y\r\n" + terminator},
    {"a time of day is a title", "12:30\n", "ew01;12:30;y\r\n" + terminator},
    // reply
    {"reply: the first run of digits, leading zeros kept", "Re: #0012 about 34\r\nthanks\r\n",
     "er01;0012;y\r\nthanks\r\n" + terminator},
    {"reply of one line", "rE:5\n", "er01;5;y\r\n" + terminator},
    {"reply number of 5 digits", "RE:99999\n", "er01;99999;y\r\n" + terminator},
    {"reply title with ; is not written, so not refused", "Re:12 (^^;\n",
     "er01;12;y\r\n" + terminator},
    {"reply title with a control character is not written, so not refused", "Re:12\a\b\n",
     "er01;12;y\r\n" + terminator},
    {"a TAB in a title is text", "a\tb\n", "ew01;a\tb;y\r\n" + terminator},
    // mail
    {"mail: line 2 passed over, line 3 before y", "1234\r\nskipped\r\ntitle\r\nbody\r\n",
     "em1234;;\r\ntitle\r\ny\r\nbody\r\n" + terminator},
    {"mail of one line", "1234\r\n", "em1234;;\r\n1234\r\ny\r\n" + terminator},
    {"mail of one line without a newline", "1234", "em1234;;\r\n1234\r\ny\r\n" + terminator},
    {"mail of two lines", "1234\r\nline 2\r\n", "em1234;;\r\nline 2\r\ny\r\n" + terminator},
    {"mail whose line 3 ends the file without a newline", "1\n2\ntitle",
     "em1;;\r\ntitle\r\ny\r\n" + terminator},
    {"mail to an empty line 1", "\nx\ntitle\n", "em;;\r\ntitle\r\ny\r\n" + terminator},
    {"mail of one empty line", "\n", "em;;\r\n\r\ny\r\n" + terminator},
    {"8 digits make a mail", "12345678\n", "em12345678;;\r\n12345678\r\ny\r\n" + terminator},
};

const ScriptCase body_cases[] = {
    {"body lines // x, s and a TAB are copied", "t\n s\ns\n//x\n //\na\tb\n",
     "ew01;t;y\r\n s\r\ns\r\n//x\r\n //\r\na\tb\r\n" + terminator},
    {"last line gets a newline", "t\nlast", "ew01;t;y\r\nlast\r\n" + terminator},
    {"last line of exactly 80 bytes gets a newline", "t\n" + b80,
     "ew01;t;y\r\n" + b80 + "\r\n" + terminator},
    {"long body line is copied whole", "t\n" + b80 + b80 + "bb\n",
     "ew01;t;y\r\n" + b80 + b80 + "bb\r\n" + terminator},
    {"// after an 80-byte piece is inside a line", "t\n" + b80 + "//\n",
     "ew01;t;y\r\n" + b80 + "//\r\n" + terminator},
    {"carriage returns dropped, Ctrl-Z ends", "t\r\nbo\rdy\r\n\x1a//\r\n",
     "ew01;t;y\r\nbody\r\n" + terminator},
    {"title over 80 bytes: the rest is the first body line", t80 + "TTTTT\nbody\n",
     "ew01;" + t80 + ";y\r\nTTTTT\r\nbody\r\n" + terminator},
    // 漢 (0x8A 0xBF), and a character whose bytes are both 0x8A
    {"title whose 80th byte begins a kanji: the kanji begins the body",
     std::string(79, 'T') + "\x8a\xbf" + "x\nbody\n",
     "ew01;" + std::string(79, 'T') + ";y\r\n\x8a\xbf" + "x\r\nbody\r\n" + terminator},
    {"title whose 80th byte ends a kanji: all 80 in the title",
     std::string(78, 'T') + "\x8a\xbf" + "x\n",
     "ew01;" + std::string(78, 'T') + "\x8a\xbf;y\r\nx\r\n" + terminator},
    {"title walked from its start: 0x8A 0x8A is one character",
     std::string(78, 'T') + "\x8a\x8a\x8a\xbf\n",
     "ew01;" + std::string(78, 'T') + "\x8a\x8a;y\r\n\x8a\xbf\r\n" + terminator},
    {"mail title whose 80th byte begins a kanji", "1\n2\n" + std::string(79, 'T') + "\x8a\xbf\n",
     "em1;;\r\n" + std::string(79, 'T') + "\r\ny\r\n\x8a\xbf\r\n" + terminator},
    {"reply title over 80 bytes", "Re:12 " + std::string(80, 'x') + "\n",
     "er01;12;y\r\nxxxxxx\r\n" + terminator},
    {"mail line 2 over 80 bytes: its second piece is the title",
     "1\n" + std::string(85, 'L') + "\ntitle\n", "em1;;\r\nLLLLL\r\ny\r\ntitle\r\n" + terminator},
    {"mail title over 80 bytes: y after its first 80", "1\n2\n" + t80 + "TTTTT\n",
     "em1;;\r\n" + t80 + "\r\ny\r\nTTTTT\r\n" + terminator},
};

TEST(CommandScript, EachHeaderForm) {
  for (const auto& c : header_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(c.script, script_for(c.reply_file));
  }
}

TEST(CommandScript, BodyCopiedAsReadWithDosLineEnds) {
  for (const auto& c : body_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(c.script, script_for(c.reply_file));
  }
}

// The script appended by append_command_script, which takes the path of a large reply file
// whenever the reply file is longer than `largest_in_one_write`.
std::string appended_script(std::string_view reply_file, std::uint64_t largest_in_one_write) {
  common::MemorySource source(reply_file);
  common::StringSink sink;
  EXPECT_FALSE(
      quentar::append_command_script(source, reply_file.size(), "01", sink, largest_in_one_write));
  return sink.bytes;
}

TEST(CommandScript, LargeReplyFileGivesTheSameScript) {
  for (const auto& cases :
       {std::span<const ScriptCase>(header_cases), std::span<const ScriptCase>(body_cases)}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_BYTES(c.script, appended_script(c.reply_file, 0));
      EXPECT_BYTES(c.script, appended_script(c.reply_file, c.reply_file.size()));
    }
  }
}

// Body line `line` of long_reply_file(), less its newline.
std::string body_line(long line) { return std::string(39, static_cast<char>('a' + line % 26)); }

// The script of a large reply file goes out in groups of this size.
constexpr std::size_t group = common::memory_model::script_group_bytes;
// The last body line of long_reply_file(): lines 2 to it, of 40 bytes each, make a script about
// five groups long.
constexpr long last_line = static_cast<long>(group * 5 / 40) + 1;

// A new post "t" with body lines 2 to last_line of 40 bytes each, and a line "//" at line
// `slashes_at`: a reply file whose script is several groups long.
std::string long_reply_file(long slashes_at = 0, std::string_view eol = "\n") {
  std::string reply = "t" + std::string(eol);
  for (long line = 2; line <= last_line; ++line) {
    reply += line == slashes_at ? "//" : body_line(line);
    reply += eol;
  }
  return reply;
}

// The script of long_reply_file() with no line "//", `tail` written before its terminator.
std::string long_script(std::string_view tail = "") {
  std::string script = "ew01;t;y\r\n";
  for (long line = 2; line <= last_line; ++line) {
    script += body_line(line) + "\r\n";
  }
  return script + std::string(tail) + terminator;
}

TEST(CommandScript, LargeReplyFileGoesOutInGroups) {
  for (const auto& eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol);
    const std::string reply = long_reply_file(0, eol);
    common::MemorySource source(reply);
    test::CountingSink sink;
    EXPECT_FALSE(quentar::append_command_script(source, reply.size(), "01", sink, 1000));
    EXPECT_BYTES(long_script(), sink.bytes);
    EXPECT_GT(sink.writes.size(), 2u) << "the script was held whole";
  }
}

TEST(CommandScript, LargeReplyFileWithSlashesThatEndNoMessage) {
  // Bytes a line "//" could come from, which on a closer look make none.
  const ScriptCase cases[] = {
      {"x//", long_reply_file() + "x//\n", long_script("x//\r\n")},
      {"// after 80 bytes", long_reply_file() + b80 + "//\n", long_script(b80 + "//\r\n")},
      {"/ at the end", long_reply_file() + "/", long_script("/\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_BYTES(c.script, appended_script(c.reply_file, 1000));
  }
}

struct RefusalCase {
  const char* name;
  std::string reply_file;
  int index;
  long line = 0;
};

const RefusalCase refusal_cases[] = {
    {"empty file", "", quentar::empty_file},
    {"nothing before Ctrl-Z", "\r\x1ahello\n", quentar::empty_file},
    {"reply title without digits", "Re: hello\nbody\n", quentar::bad_reply_number},
    {"reply number of 6 digits", "Re:123456\n", quentar::bad_reply_number},
    {"; in a new post's title", hajimemashite + "(^^;\nbody\n", quentar::title_splits_command},
    {"; in a mail's line 1", "12;34\nx\ntitle\n", quentar::line_1_splits_command},
    {"// as a body line", "t\nbody\n//\nmore\n", quentar::line_ends_message, 3},
    {"// as the last line without a newline", "t\r\n//", quentar::line_ends_message, 2},
    {"// with CR LF", "t\r\n//\r\n", quentar::line_ends_message, 2},
    {"// as a mail's title", "1\n2\n//\nbody\n", quentar::line_ends_message, 3},
    {"// as a two-line mail's line 2", "1\n//\n", quentar::line_ends_message, 2},
    {"// as a one-line mail's line 1", "//\n", quentar::line_ends_message, 1},
    {"// as the rest of an over-long title", t80 + "//\n", quentar::line_ends_message, 1},
    {"// as the second piece of a mail's line 2", "1\n" + std::string(80, 'L') + "//\n",
     quentar::line_ends_message, 2},
    {"// after the first 80 bytes of a mail title", "1\n2\n" + t80 + "//\n",
     quentar::line_ends_message, 3},
    {"// after a long line", "t\n" + b80 + b80 + "\n//\n", quentar::line_ends_message, 3},
    {"// after CR LF lines of one, two and three pieces",
     "t\r\n" + b80 + "\r\n" + b80 + b80 + "x\r\nplain\r\n//\r\n", quentar::line_ends_message, 5},
    // control characters, which the host would take as keys
    {"backspaces in a new post's title", "x\b\b\b\b\b\b\bew99\nbody\n", quentar::control_character,
     1},
    {"NUL in a body line", "t\nbody\na\0b\n"s, quentar::control_character, 3},
    {"// with a NUL after it", "t\r\n//\0\r\n"s, quentar::control_character, 2},
    {"escape in a mail's title", "1\n2\n\x1b[2Jtitle\n", quentar::control_character, 3},
    {"0x7F in a mail's line 1", "12\x7f\nx\ntitle\n", quentar::control_character, 1},
    {"form feed after CR LF lines", "t\r\nplain\r\n\f\r\nmore\r\n", quentar::control_character, 3},
    {"control character in the second piece of a long line", "t\n" + b80 + "\x01\n",
     quentar::control_character, 2},
    {"control character in the second piece of a long CR LF line",
     "t\r\nplain\r\n" + b80 + "x\x01\r\nmore\r\n", quentar::control_character, 3},
};

TEST(CommandScript, RefusedReplyFilesWriteNothing) {
  for (const auto& c : refusal_cases) {
    SCOPED_TRACE(c.name);
    common::MemorySource source(c.reply_file);
    common::StringSink sink;
    common::TextWriter writer(sink);
    const auto fatal = quentar::write_command_script(source, "01", writer);
    ASSERT_TRUE(fatal) << "not refused";
    EXPECT_EQ(fatal->index, c.index);
    EXPECT_EQ(fatal->detail, c.line);
    writer.flush();
    EXPECT_EQ(sink.bytes, "");
  }
}

TEST(CommandScript, LargeReplyFileRefusedBeforeAnythingGoesOut) {
  std::vector<RefusalCase> cases(std::begin(refusal_cases), std::end(refusal_cases));
  cases.push_back({"// late in a long file", long_reply_file(last_line - 1),
                   quentar::line_ends_message, last_line - 1});
  cases.push_back({"// of CR LF lines late in a long file", long_reply_file(last_line - 11, "\r\n"),
                   quentar::line_ends_message, last_line - 11});
  cases.push_back({"/ CR / after a long file", long_reply_file() + "/\r/\n",
                   quentar::line_ends_message, last_line + 1});
  cases.push_back(
      {"; in the title of a long file", "(^^;" + long_reply_file(), quentar::title_splits_command});
  cases.push_back({"escape at the end of a long file", long_reply_file() + "\x1b\n",
                   quentar::control_character, last_line + 1});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    common::MemorySource source(c.reply_file);
    test::CountingSink sink;
    const auto fatal = quentar::append_command_script(source, c.reply_file.size(), "01", sink, 0);
    ASSERT_TRUE(fatal) << "not refused";
    EXPECT_EQ(fatal->index, c.index);
    EXPECT_EQ(fatal->detail, c.line);
    EXPECT_TRUE(sink.writes.empty());
  }
}

// An output file holding `earlier`, which takes `room` bytes more and fails the write that
// would pass them, as a full disk does. With `cut_back` false nothing can be taken back, as
// when another program appended to it.
struct CappedSink final : common::ByteSink {
  CappedSink(std::string_view earlier, std::size_t room, bool cut_back = true)
      : bytes(earlier), limit(bytes.size() + room), can_cut_back(cut_back) {}
  std::size_t write(std::string_view data) override {
    const std::size_t n = std::min(limit - bytes.size(), data.size());
    bytes.append(data.substr(0, n));
    return n;
  }
  bool take_back(std::uint64_t count) override {
    if (!can_cut_back) return false;
    bytes.resize(bytes.size() - static_cast<std::size_t>(count));
    return true;
  }
  std::string bytes;
  std::size_t limit;
  bool can_cut_back;
};

const std::string earlier = "earlier script\r\n";

// The message of a run's end; -1 for none.
int fatal_index(const std::optional<common::Fatal>& fatal) { return fatal ? fatal->index : -1; }

TEST(CommandScript, LargeReplyFileWriteFailureLeavesTheFileAsItWas) {
  const std::string reply = long_reply_file();
  const std::string script = long_script();
  for (const std::size_t room :
       {std::size_t{0}, std::size_t{1}, group, group + 1, group * 2 + 20000}) {
    SCOPED_TRACE(room);
    common::MemorySource source(reply);
    CappedSink sink(earlier, room);
    EXPECT_EQ(fatal_index(quentar::append_command_script(source, reply.size(), "01", sink, 1000)),
              quentar::cannot_write);
    EXPECT_BYTES(earlier, sink.bytes);
  }
  for (const std::size_t room : {script.size() - 1, script.size()}) {
    SCOPED_TRACE(room);
    common::MemorySource source(reply);
    CappedSink sink(earlier, room);
    if (room < script.size()) {
      EXPECT_EQ(fatal_index(quentar::append_command_script(source, reply.size(), "01", sink, 1000)),
                quentar::cannot_write);
      EXPECT_BYTES(earlier, sink.bytes);
    } else {
      EXPECT_FALSE(quentar::append_command_script(source, reply.size(), "01", sink, 1000));
      EXPECT_BYTES(earlier + script, sink.bytes);
    }
  }
}

// Delivers `first` until a read has met its end, then, from where a seek puts it, `second`,
// failing every read from `fail_at` on: a reply file read once, then changed or failing.
class ChangingSource final : public common::ByteSource {
 public:
  ChangingSource(std::string_view first, std::string_view second,
                 std::size_t fail_at = std::string_view::npos)
      : first_(first), second_(second), fail_at_(fail_at) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    const std::string_view bytes = read_through_ ? second_ : first_;
    if (read_through_ && offset_ >= fail_at_) return fail();
    std::size_t n = std::min(capacity, bytes.size() - std::min(offset_, bytes.size()));
    if (read_through_) n = std::min(n, fail_at_ - offset_);
    bytes.copy(buffer, n, offset_);
    offset_ += n;
    if (n == 0) read_through_ = true;
    return n;
  }
  void seek(std::uint64_t offset) override { offset_ = static_cast<std::size_t>(offset); }

 private:
  std::string_view first_;
  std::string_view second_;
  std::size_t fail_at_;
  std::size_t offset_ = 0;
  bool read_through_ = false;
};

TEST(CommandScript, LargeReplyFileFailingInTheSecondReadingLeavesTheFileAsItWas) {
  const std::string reply = long_reply_file();
  for (const std::size_t fail_at : {std::size_t{0}, group + 30000, reply.size() - 1}) {
    SCOPED_TRACE(fail_at);
    ChangingSource source(reply, reply, fail_at);
    CappedSink sink(earlier, SIZE_MAX / 2);
    EXPECT_EQ(fatal_index(quentar::append_command_script(source, reply.size(), "01", sink, 1000)),
              quentar::cannot_read);
    EXPECT_BYTES(earlier, sink.bytes);
  }
  // Changed between the readings: a line "//" where the first reading found none.
  const std::string changed = long_reply_file(last_line - 1000);
  ChangingSource source(reply, changed);
  CappedSink sink(earlier, SIZE_MAX / 2);
  const auto fatal = quentar::append_command_script(source, reply.size(), "01", sink, 1000);
  ASSERT_TRUE(fatal) << "not refused";
  EXPECT_EQ(fatal->index, quentar::line_ends_message);
  EXPECT_EQ(fatal->detail, last_line - 1000);
  EXPECT_BYTES(earlier, sink.bytes);
}

// When the part of a large reply file's script that went out cannot be taken back, that is
// what the run reports, also after a read error.
TEST(CommandScript, LargeReplyFilePartThatCannotBeTakenBackIsReported) {
  const std::string reply = long_reply_file();
  for (const bool read_fails : {false, true}) {
    SCOPED_TRACE(read_fails ? "read error" : "write error");
    ChangingSource source(reply, reply, read_fails ? group + 30000 : std::string_view::npos);
    CappedSink sink(earlier, read_fails ? SIZE_MAX / 2 : group * 2 + 20000, false);
    EXPECT_EQ(fatal_index(quentar::append_command_script(source, reply.size(), "01", sink, 1000)),
              quentar::cannot_cut_back);
    EXPECT_GT(sink.bytes.size(), earlier.size());
  }
}

TEST(CommandScript, ReadErrorIsNotTheEnd) {
  // The first line reads, then the file fails.
  test::FailingSource source("t\nbody\n", 2);
  common::StringSink sink;
  common::TextWriter writer(sink);
  EXPECT_EQ(fatal_index(quentar::write_command_script(source, "01", writer)), quentar::cannot_read);
  writer.flush();
  EXPECT_EQ(sink.bytes, "");
}

}  // namespace
