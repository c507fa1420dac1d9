// Reading a capture log or reply file saved in UTF-8 as its code page 932 form.
#include "common/utf8_input.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text_input.h"
#include "common/texts.h"
#include "common/transcode.h"
#include "tests/host_screens.h"
#include "tests/test_util.h"

namespace {

using common::Cp932Source;
using namespace std::string_literals;

// The host's screens and 〓 in code page 932.
using namespace test::host;

// Gives its bytes one at a time, as a slow pipe may: every character is cut by a read.
class OneByteSource final : public common::ByteSource {
 public:
  explicit OneByteSource(std::string_view bytes) : bytes_(bytes) {}
  std::size_t read(char* buffer, std::size_t capacity) override {
    if (at_ == bytes_.size() || capacity == 0) return 0;
    buffer[0] = bytes_[at_++];
    return 1;
  }
  void seek(std::uint64_t) override { fail(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string read_all(common::ByteSource& source) {
  std::string all;
  char buffer[7];
  while (const std::size_t n = source.read(buffer, sizeof buffer)) all.append(buffer, n);
  return all;
}

struct Converted {
  std::string bytes;
  std::uint64_t unmappable;
  std::uint64_t invalid;
};

Converted convert(std::string_view utf8, bool one_byte_reads, bool detect = false) {
  common::MemorySource memory(utf8);
  OneByteSource slow(utf8);
  common::ByteSource& input = one_byte_reads ? static_cast<common::ByteSource&>(slow) : memory;
  Cp932Source source(input, common::open_cp932_encoder(),
                     detect ? Cp932Source::From::detect : Cp932Source::From::utf8);
  Converted converted{read_all(source), source.unmappable(), source.invalid()};
  EXPECT_FALSE(source.failed());
  return converted;
}

TEST(Utf8Detection, ValidUtf8AfterTheFirstByteThatIsNotAscii) {
  struct Case {
    std::string bytes;
    bool complete;
    bool utf8;
  };
  const Case cases[] = {
      {"\xe9\x9b\x91\xe8\xab\x87 Chat", true, true},  // 雑談 in UTF-8
      {"\x8e\x47\x92\x6b Chat", true, false},         // 雑談 in Shift-JIS
      {"\x89\xbd\x94\xd4\x82\xf0", true, false},      // 何番を in Shift-JIS
      {"\xe9\x9b\x91\xe8", false, true},              // cut off by the window
      {"\xe9\x9b\x91\xe8", true, false},              // cut off by the end of the file
      {"\xc0\x80", true, false},                      // a longer form of NUL
      {"\xed\xa0\x80", true, false},                  // half of a UTF-16 pair
      {"\xf4\x90\x80\x80", true, false},              // past U+10FFFF
      {"\xf0\x9f\x98\x80", true, true},               // outside the basic plane
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::hex(c.bytes));
    EXPECT_EQ(common::reads_as_utf8(c.bytes, c.complete), c.utf8);
  }
}

// UTF-16 by its mark, or by the NUL beside each of its line-end bytes; a text of another
// encoding, a stray NUL in it included, is not.
TEST(Utf16Detection, ByTheMarkOrTheLineEnds) {
  using common::Utf16;
  struct Case {
    const char* what;
    std::string start;
    Utf16 form;
  };
  const Case cases[] = {
      {"little-endian mark", "\xff\xfe\xd1\x96", Utf16::little_endian},
      {"big-endian mark", "\xfe\xff\x96\xd1", Utf16::big_endian},
      // 雑談, then "　a" (U+3000, a NUL beside 0x30), then CR LF
      {"little-endian lines", "\xd1\x96\xc7\x8a\r\0\n\0\x00\x30\x61\x00\r\0\n\0"s,
       Utf16::little_endian},
      {"big-endian lines", "\x96\xd1\x8a\xc7\0\n\0\x30\x00"s, Utf16::big_endian},
      {"one line of ASCII, little-endian", "h\0e\0l\0l\0o\0"s, Utf16::little_endian},
      {"one line of ASCII, big-endian", "\0h\0i"s, Utf16::big_endian},
      {"ASCII", "hello\r\n", Utf16::none},
      {"UTF-8 with its mark", "\xef\xbb\xbf\xe9\x9b\x91\r\n", Utf16::none},
      {"Shift-JIS with a NUL after //", "t\r\n//\0\r\n"s, Utf16::none},
      {"a NUL after a line end, a CR before it", "ab\r\n\0x"s, Utf16::none},
      {"a line end byte not beside a NUL", "a\0\n\0b\0\x0a\x30"s, Utf16::none},
      {"two NULs in one unit", "a\0\0\0\n\0"s, Utf16::none},
      {"empty", "", Utf16::none},
      {"one byte", "a", Utf16::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(common::utf16_form(c.start), c.form);
  }
}

// UTF-16 as UTF-8 is: its code page 932 form, "〓" for what that lacks and for half a pair.
TEST(Cp932Source, ConvertsUtf16AsUtf8) {
  struct Case {
    const char* what;
    std::string utf16;
    std::string cp932;
    std::uint64_t unmappable;
    std::uint64_t invalid;
  };
  const Case cases[] = {
      {"little-endian, its mark dropped", "\xff\xfe\xd1\x96\xc7\x8a\r\0\n\0\x00\x30"s,
       "\x8e\x47\x92\x6b\r\n\x81\x40", 0, 0},
      {"big-endian without a mark", "\x96\xd1\0\n\0/\0/\0\n"s, "\x8e\x47\n//\n", 0, 0},
      {"a pair: an emoji has no form", "\xff\xfe\x3d\xd8\x00\xde\n\0"s, "\x81\xac\n", 1, 0},
      {"half a pair before a, an odd last byte", "\xff\xfe\x3d\xd8\x61\x00\x62"s,
       "\x81\xac"
       "a\x81\xac",
       0, 2},
      {"a NUL stays a NUL", "\xff\xfe\x00\x00\x61\x00"s, "\0a"s, 0, 0},
  };
  for (const Case& c : cases) {
    for (const bool one_byte_reads : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (one_byte_reads ? ", one byte a read" : ""));
      const Converted converted = convert(c.utf16, one_byte_reads, true);
      EXPECT_BYTES(c.cp932, converted.bytes);
      EXPECT_EQ(converted.unmappable, c.unmappable);
      EXPECT_EQ(converted.invalid, c.invalid);
    }
  }
}

// Code page 932 as Windows has it, and "〓" for what it lacks or for bytes that are no UTF-8;
// the same whether a read cuts the characters or not.
TEST(Cp932Source, ConvertsToCodePage932WithGetaForWhatItCannotHold) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp932;
    std::uint64_t unmappable;
    std::uint64_t invalid;
  };
  const Case cases[] = {
      {"full-width tilde, circled one, backslash", "\xef\xbd\x9e\xe2\x91\xa0\\\r\n",
       "\x81\x60\x87\x40\\\r\n", 0, 0},
      {"a byte order mark at the start goes", "\xef\xbb\xbf\xe5\xad\x97", "\x8e\x9a", 0, 0},
      {"an emoji and a-umlaut have no form", "\xe7\xb5\xb5\xf0\x9f\x98\x80\xe3\x81\xa8\xc3\xa4",
       "\x8a\x47" + geta + "\x82\xc6" + geta, 2, 0},
      {"a stray byte, a cut-off character before ASCII, a cut-off one at the end",
       "a\xff"
       "b\xe3\x81"
       "c\xe3",
       "a" + geta + "b" + geta + "c" + geta, 0, 3},
  };
  for (const Case& c : cases) {
    for (const bool one_byte_reads : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (one_byte_reads ? ", one byte a read" : ""));
      const Converted converted = convert(c.utf8, one_byte_reads);
      EXPECT_BYTES(c.cp932, converted.bytes);
      EXPECT_EQ(converted.unmappable, c.unmappable);
      EXPECT_EQ(converted.invalid, c.invalid);
    }
  }
}

// Told nothing, a source passes ASCII and Shift-JIS as they are, and converts UTF-8 from its
// first byte that is not ASCII on, however far into the input that is.
TEST(Cp932Source, DecidesAtTheFirstByteThatIsNotAscii) {
  const std::string ascii(100000, 'a');
  const std::string sjis = ascii + "\r\n\x8e\x47\x92\x6b\r\n";  // 雑談
  const std::string utf8 = ascii + "\r\n\xe9\x9b\x91\xe8\xab\x87\r\n";
  for (const bool one_byte_reads : {false, true}) {
    SCOPED_TRACE(one_byte_reads ? "one byte a read" : "whole reads");
    EXPECT_BYTES(ascii, convert(ascii, one_byte_reads, true).bytes);
    EXPECT_BYTES(sjis, convert(sjis, one_byte_reads, true).bytes);
    EXPECT_BYTES(sjis, convert(utf8, one_byte_reads, true).bytes);
  }
}

// A file that can seek and is no UTF-8 is read straight; one that is UTF-8 is read
// from its start again, converted. The file's bytes are seen whole either way.
TEST(TextInput, SeekableFileIsReadStraightUnlessItIsUtf8) {
  const std::string sjis = "Message #0101\r\n\x8e\x47\x92\x6b\r\n";
  const std::string utf8 = "Message #0101\r\n\xe9\x9b\x91\xe8\xab\x87\r\n";
  const auto no_scratch = [] { return std::unique_ptr<common::ScratchFile>(); };
  common::MemorySource sjis_file(sjis);
  common::TextInput sjis_input(sjis_file, true, common::InputEncoding::detect,
                               common::open_cp932_encoder, no_scratch);
  EXPECT_EQ(&sjis_input.source(), &sjis_file);
  EXPECT_BYTES(sjis, read_all(sjis_input.source()));

  common::MemorySource utf8_file(utf8);
  common::TextInput utf8_input(utf8_file, true, common::InputEncoding::detect,
                               common::open_cp932_encoder, no_scratch);
  EXPECT_TRUE(utf8_input.converting());
  EXPECT_BYTES(sjis, read_all(utf8_input.source()));

  // UTF-16 that can seek is converted too.
  const std::string utf16 = "\xff\xfe\xd1\x96\xc7\x8a\r\0\n\0"s;
  common::MemorySource utf16_file(utf16);
  common::TextInput utf16_input(utf16_file, true, common::InputEncoding::detect,
                                common::open_cp932_encoder, no_scratch);
  EXPECT_TRUE(utf16_input.converting());
  EXPECT_BYTES("\x8e\x47\x92\x6b\r\n", read_all(utf16_input.source()));

  // Named as code page 932, UTF-8 is read as it is.
  common::MemorySource named(utf8);
  common::TextInput named_input(named, true, common::InputEncoding::cp932,
                                common::open_cp932_encoder, no_scratch);
  EXPECT_BYTES(utf8, read_all(named_input.source()));
}

// The converter is opened for a file that can seek only once the file reads as UTF-8; where
// the system has none, a UTF-8 file is read as it is, whole, from its start.
int encoders_opened = 0;
std::unique_ptr<common::Cp932Encoder> counted_encoder() {
  ++encoders_opened;
  return common::open_cp932_encoder();
}
std::unique_ptr<common::Cp932Encoder> no_encoder() { return nullptr; }

TEST(TextInput, ConverterOpenedOnlyForUtf8AndAMissingOneReadsAsIs) {
  const std::string sjis = "Message #0101\r\n\x8e\x47\x92\x6b\r\n";
  const std::string utf8 = "Message #0101\r\n\xe9\x9b\x91\xe8\xab\x87\r\n";
  const auto no_scratch = [] { return std::unique_ptr<common::ScratchFile>(); };
  encoders_opened = 0;
  common::MemorySource sjis_file(sjis);
  common::TextInput sjis_input(sjis_file, true, common::InputEncoding::detect, counted_encoder,
                               no_scratch);
  EXPECT_EQ(encoders_opened, 0);
  common::MemorySource utf8_file(utf8);
  common::TextInput utf8_input(utf8_file, true, common::InputEncoding::detect, counted_encoder,
                               no_scratch);
  EXPECT_EQ(encoders_opened, 1);

  common::MemorySource no_converter(utf8);
  common::TextInput as_is(no_converter, true, common::InputEncoding::detect, no_encoder,
                          no_scratch);
  EXPECT_FALSE(as_is.converting());
  EXPECT_EQ(&as_is.source(), &no_converter);
  EXPECT_BYTES(utf8, read_all(as_is.source()));
}

TEST(TextInput, EnvironmentValues) {
  using common::InputEncoding;
  EXPECT_EQ(common::parse_input_encoding(nullptr), InputEncoding::detect);
  EXPECT_EQ(common::parse_input_encoding(""), InputEncoding::detect);
  EXPECT_EQ(common::parse_input_encoding("UTF-8"), InputEncoding::utf8);
  EXPECT_EQ(common::parse_input_encoding("utf8"), InputEncoding::utf8);
  EXPECT_EQ(common::parse_input_encoding("CP932"), InputEncoding::cp932);
  EXPECT_EQ(common::parse_input_encoding("Shift_JIS"), InputEncoding::cp932);
  EXPECT_EQ(common::parse_input_encoding("latin1"), std::nullopt);
}

}  // namespace
