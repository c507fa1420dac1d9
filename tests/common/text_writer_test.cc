#include "common/text_writer.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/fakes.h"
#include "tests/test_util.h"

namespace {

using common::StringSink;
using common::TextWriter;

TEST(TextWriter, WritesEveryNewlineAsCrLfAndNothingElseChanged) {
  StringSink sink;
  TextWriter writer(sink);
  writer.write(std::string_view("a\nb\r\0\x81\x40\n\n", 9));
  writer.end_item();
  EXPECT_EQ(sink.bytes, "") << "items are held until flushed";
  writer.flush();
  EXPECT_BYTES(std::string_view("a\r\nb\r\0\x81\x40\r\n\r\n", 12), sink.bytes);
}

TEST(TextWriter, TextsOfEveryLengthGetCrLf) {
  // Lengths around the point where the writer stops copying byte by byte.
  StringSink sink;
  TextWriter writer(sink);
  writer.write(std::string_view("\n0123456789abcd\n", 16));
  writer.write(std::string_view("\n0123456789abcde\n", 17));
  writer.write(std::string_view("0123456789\n\n\0\r\x81\x40xyz\n", 20));
  writer.end_item();
  writer.flush();
  EXPECT_BYTES(std::string_view("\r\n0123456789abcd\r\n"
                                "\r\n0123456789abcde\r\n"
                                "0123456789\r\n\r\n\0\r\x81\x40xyz\r\n",
                                18 + 19 + 23),
               sink.bytes);
}

TEST(TextWriter, LinesAsReadEndInCrLfAndNothingPastTheirEnd) {
  common::Line line;
  line.assign(std::string(80, 'x'));  // a piece of a longer line
  StringSink sink;
  TextWriter writer(sink);
  writer.write_line(line);
  line.assign(std::string_view("a\0b\n", 4));  // the x bytes after it stay in the line
  writer.write_line(line);
  line.assign("\n");
  writer.write_line(line);
  line.assign("last");
  writer.write_line(line);
  writer.end_item();
  writer.flush();
  EXPECT_BYTES(std::string(80, 'x') + std::string("a\0b\r\n\r\nlast", 11), sink.bytes);
}

TEST(TextWriter, BytesInFileFormGoOutUnchanged) {
  StringSink sink;
  TextWriter writer(sink);
  writer.write("a\n");
  writer.write_file_form(std::string_view("b\r\n\n\0c", 6));
  writer.write_file_form("");
  writer.write("d\n");
  writer.end_item();
  writer.flush();
  EXPECT_BYTES(std::string_view("a\r\nb\r\n\n\0cd\r\n", 12), sink.bytes);
}

TEST(TextWriter, RoomMadeAheadKeepsWhatIsHeld) {
  StringSink sink;
  TextWriter writer(sink, 10);
  writer.write("ab\n");
  writer.make_room(1 << 20);
  writer.make_room(SIZE_MAX);  // no such memory: nothing changes
  writer.write("cd");
  writer.end_item();
  writer.flush();
  EXPECT_BYTES("ab\r\ncd", sink.bytes);
}

TEST(TextWriter, HoldsBackAnItemThatHasNotEnded) {
  StringSink sink;
  TextWriter writer(sink);
  writer.write("whole\n");
  writer.end_item();
  writer.write("half");
  writer.flush();
  EXPECT_EQ(sink.bytes, "whole\r\n");
  writer.end_item();
  writer.flush();
  EXPECT_EQ(sink.bytes, "whole\r\nhalf");
}

TEST(TextWriter, GroupsOfWholeItemsGoOutInOneWrite) {
  test::CountingSink sink;
  TextWriter writer(sink, 10);
  writer.write("12345\n");
  writer.end_item();  // 7 bytes: below the group size
  writer.write("abcdef\n");
  writer.end_item();  // 15 bytes: goes out
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0], "12345\r\nabcdef\r\n");
}

TEST(TextWriter, AnItemFarLargerThanAGroupStaysWholeAndInOrder) {
  test::CountingSink sink;
  TextWriter writer(sink, 100);
  std::string lf_item, crlf_item;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = "line " + std::to_string(i);
    writer.write(text + "\n");
    lf_item += text + "\n";
    crlf_item += text + "\r\n";
  }
  writer.end_item();
  writer.write("next");
  writer.flush();
  ASSERT_EQ(sink.writes.size(), 1u) << "the item went out in one write, without the next one";
  EXPECT_EQ(sink.writes[0].size(), lf_item.size() + 20000);
  EXPECT_TRUE(sink.writes[0] == crlf_item);
  writer.end_item();
  writer.flush();
  ASSERT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.writes[1], "next");
}

// A sink that takes `room` bytes in all and fails the write that would pass it.
class FullSink final : public common::ByteSink {
 public:
  explicit FullSink(std::size_t room) : room_(room) {}
  std::size_t write(std::string_view data) override {
    const std::size_t n = std::min(room_ - bytes.size(), data.size());
    bytes.append(data.substr(0, n));
    return n;
  }
  bool take_back(std::uint64_t count) override {
    bytes.resize(bytes.size() - static_cast<std::size_t>(count));
    return true;
  }
  std::string bytes;

 private:
  std::size_t room_;
};

TEST(TextWriter, FailedWriteLeavesOnlyWholeItems) {
  for (std::size_t room = 0; room <= 12; ++room) {
    SCOPED_TRACE(room);
    FullSink sink(room);
    TextWriter writer(sink);
    writer.write("one\n");  // 5 bytes
    writer.end_item();
    writer.write("two\n");  // 5 bytes
    writer.end_item();
    if (room >= 10) {
      writer.flush();
      EXPECT_EQ(sink.bytes, "one\r\ntwo\r\n");
    } else {
      writer.flush();
      EXPECT_EQ(writer.failure(), common::Failure::write);
      EXPECT_EQ(sink.bytes, room >= 5 ? "one\r\n" : "");
      // A failed writer takes nothing more.
      writer.write("three\n");
      writer.end_item();
      writer.flush();
      EXPECT_EQ(sink.bytes, room >= 5 ? "one\r\n" : "");
    }
  }
}

// A whole item of 5 bytes, then an item written in groups of 10 bytes: three texts of 10 bytes
// in file form each.
void write_whole_item_then_item_in_groups(TextWriter& writer) {
  writer.write("one\n");
  writer.end_item();
  writer.write_item_in_groups();
  for (int i = 0; i < 3; ++i) writer.write("abcdefgh\n");
  writer.end_item();
  writer.flush();
}

TEST(TextWriter, AnItemWrittenInGroupsGoesOutAsItGrows) {
  test::CountingSink sink;
  TextWriter writer(sink, 10);
  write_whole_item_then_item_in_groups(writer);
  // The second text finds 15 bytes held, the third 10; the end of the item leaves 10.
  const std::vector<std::string> writes = {"one\r\nabcdefgh\r\n", "abcdefgh\r\n", "abcdefgh\r\n"};
  EXPECT_EQ(sink.writes, writes);
}

TEST(TextWriter, FailedWriteTakesBackAllOfAnItemWrittenInGroups) {
  for (std::size_t room = 0; room <= 35; ++room) {
    SCOPED_TRACE(room);
    FullSink sink(room);
    TextWriter writer(sink, 10);
    if (room == 35) {
      write_whole_item_then_item_in_groups(writer);
      EXPECT_EQ(sink.bytes, "one\r\nabcdefgh\r\nabcdefgh\r\nabcdefgh\r\n");
    } else {
      write_whole_item_then_item_in_groups(writer);
      EXPECT_EQ(writer.failure(), common::Failure::write);
      EXPECT_EQ(sink.bytes, room >= 5 ? "one\r\n" : "");
    }
  }
}

TEST(TextWriter, ItemTakenBackLeavesTheWholeItemsBeforeIt) {
  StringSink sink;
  TextWriter writer(sink, 10);
  writer.write("one\n");
  writer.end_item();
  writer.write_item_in_groups();
  writer.write("abcdefgh\n");
  writer.write("abcdefgh\n");  // the first 15 bytes go out
  ASSERT_EQ(sink.bytes, "one\r\nabcdefgh\r\n");
  writer.take_back_item();
  EXPECT_EQ(sink.bytes, "one\r\n");
  // Nothing of the item is left to go out, and the next item is written as usual.
  writer.write("two\n");
  writer.end_item();
  writer.write_item_in_groups();
  writer.write("held");
  writer.take_back_item();  // nothing of it went out yet
  writer.flush();
  EXPECT_EQ(sink.bytes, "one\r\ntwo\r\n");
}

}  // namespace

namespace {

// Logs each write of the sink: "[" at its begin, the bytes of each call, "]" at its end, and
// "-N" for N bytes taken back.
struct WriteLog final : common::ByteSink {
  void begin_write() override { log += "["; }
  std::size_t write(std::string_view data) override {
    log += std::string(data) + "|";
    return data.size();
  }
  bool take_back(std::uint64_t count) override {
    log += "-" + std::to_string(count);
    return true;
  }
  void end_write() override { log += "]"; }
  std::string log;
};

// Each group of whole items is one write of the sink; an item written in groups goes out in
// one write of the sink, all its groups in it, which ends with the item.
TEST(TextWriter, GroupsGoOutInWritesOfTheSink) {
  WriteLog sink;
  TextWriter writer(sink, 10);
  writer.write("12345678\n");
  writer.end_item();
  writer.write("abc\n");
  writer.end_item();
  writer.flush();
  EXPECT_EQ(sink.log, "[12345678\r\n|][abc\r\n|]");

  sink.log.clear();
  write_whole_item_then_item_in_groups(writer);
  EXPECT_EQ(sink.log, "[one\r\nabcdefgh\r\n|abcdefgh\r\n|abcdefgh\r\n|]");

  sink.log.clear();
  writer.write_item_in_groups();
  writer.write("abcdefgh\n");
  writer.write("ijk\n");  // the first 10 bytes go out
  writer.take_back_item();
  EXPECT_EQ(sink.log, "[abcdefgh\r\n|-10]");
}

// A sink that takes `room` bytes and fails the write that would pass them, and cannot take
// anything back, as a pipe or a file another writer appended to.
class FullSinkThatKeepsAll final : public common::ByteSink {
 public:
  explicit FullSinkThatKeepsAll(std::size_t room) : room_(room) {}
  std::size_t write(std::string_view data) override {
    const std::size_t n = std::min(room_ - bytes.size(), data.size());
    bytes.append(data.substr(0, n));
    return n;
  }
  std::string bytes;

 private:
  std::size_t room_;
};

// A part of an item that cannot be taken back is reported, never taken for gone; a write that
// fails at the end of a whole item has nothing to take back.
TEST(TextWriter, PartThatCannotBeTakenBackIsReported) {
  for (const std::size_t room : {5u, 7u}) {
    SCOPED_TRACE(room);
    FullSinkThatKeepsAll sink(room);
    TextWriter writer(sink);
    writer.write("one\n");  // 5 bytes
    writer.end_item();
    writer.write("two\n");
    writer.end_item();
    writer.flush();
    EXPECT_EQ(writer.failure(),
              room != 5 ? common::Failure::write_part_left : common::Failure::write);
  }
  FullSinkThatKeepsAll sink(1000);
  TextWriter writer(sink, 10);
  writer.write_item_in_groups();
  writer.write("abcdefgh\n");
  writer.write("ijk\n");  // the first 10 bytes go out
  writer.take_back_item();
  EXPECT_EQ(writer.failure(), common::Failure::write_part_left)
      << "the part that went out was taken for gone";
  EXPECT_EQ(sink.bytes, "abcdefgh\r\n");
}

}  // namespace

namespace {

// Memory that runs out while an item is written: the whole items before it still go out, in
// one write, the item is dropped, and the writer takes nothing more. The room asked for is more
// than any system gives; the bytes behind it are never read.
TEST(TextWriter, MemoryRunningOutKeepsTheWholeItemsAndDropsTheRest) {
  static const char bytes[1] = {'x'};
  const std::string_view too_large(bytes, SIZE_MAX / 4);
  for (const bool in_groups : {false, true}) {
    SCOPED_TRACE(in_groups ? "item written in groups" : "item held whole");
    WriteLog sink;
    TextWriter writer(sink, 10);
    writer.write("one\n");
    writer.end_item();
    if (in_groups) writer.write_item_in_groups();
    writer.write("two\n");
    writer.write("and more\n");  // with groups, "one", "two" and "and more" have gone out
    writer.write_file_form(too_large);
    EXPECT_EQ(writer.failure(), common::Failure::out_of_memory);
    writer.write("three\n");
    writer.end_item();
    writer.flush();
    EXPECT_EQ(sink.log, in_groups ? "[one\r\ntwo\r\n|and more\r\n|-15]" : "[one\r\n|]");
  }
}

}  // namespace
