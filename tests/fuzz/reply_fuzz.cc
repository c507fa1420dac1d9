// Fuzz target: one reply file converted into its command script. The input holds the reply
// file's name (a length byte, then the name), the settings file (two length bytes, then its
// bytes) and then the reply file itself. The length byte also says where a read of the reply
// file fails in a further conversion, and the input's size how many bytes each read of the two
// files delivers in another. Each conversion is also run by the path of a reply file too large
// to hold its script whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "common/text_writer.h"
#include "quentar/board_table.h"
#include "quentar/command_script.h"
#include "quentar/messages.h"
#include "tests/fakes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Result {
  std::string script;
  std::optional<int> fatal;  // the fatal message's index, when the reply file was refused
  long detail = 0;
  bool read_error = false;
  bool operator==(const Result&) const = default;
};

Result convert(std::string_view name, std::string_view settings, std::string_view reply,
               std::size_t chunk = 65536, std::size_t reply_fails_at = std::string_view::npos) {
  Result result;
  common::StringSink sink;
  common::TextWriter writer(sink);
  test::FailingSource settings_source(settings, test::FailingSource::never, chunk);
  quentar::BoardTable boards;
  std::optional<common::Fatal> fatal = quentar::load_board_table(settings_source, boards);
  const std::optional<std::size_t> board =
      fatal ? std::nullopt : quentar::find_board_for_file(boards, name);
  if (!fatal) fatal = common::Fatal{quentar::not_defined};
  if (board) {
    test::FailingSource reply_source(reply, reply_fails_at, chunk);
    fatal = quentar::write_command_script(reply_source, boards[*board].code, writer);
  }
  if (fatal && fatal->index == quentar::cannot_read) {
    // The driver appends nothing after a read error.
    result.read_error = true;
  } else {
    writer.flush();
    if (fatal) {
      result.fatal = fatal->index;
      result.detail = fatal->detail;
    }
  }
  result.script = sink.bytes;
  return result;
}

// The same conversion by the path of a large reply file, its script going out in groups: what
// is left in the output file, and whether a refused reply file wrote anything at all.
Result convert_in_groups(std::string_view name, std::string_view settings, std::string_view reply,
                         std::size_t chunk, std::size_t reply_fails_at,
                         bool& refused_after_writing) {
  Result result;
  test::CountingSink sink;
  refused_after_writing = false;
  test::FailingSource settings_source(settings, test::FailingSource::never, chunk);
  quentar::BoardTable boards;
  std::optional<common::Fatal> fatal = quentar::load_board_table(settings_source, boards);
  const std::optional<std::size_t> board =
      fatal ? std::nullopt : quentar::find_board_for_file(boards, name);
  if (!fatal) fatal = common::Fatal{quentar::not_defined};
  if (board) {
    test::FailingSource reply_source(reply, reply_fails_at, chunk);
    fatal =
        quentar::append_command_script(reply_source, reply.size(), boards[*board].code, sink, 0);
  }
  if (fatal && fatal->index == quentar::cannot_read) {
    result.read_error = true;
  } else if (fatal) {
    result.fatal = fatal->index;
    result.detail = fatal->detail;
    refused_after_writing = !sink.writes.empty();
  }
  result.script = sink.bytes;
  return result;
}

// Takes `count` bytes off the front of `input`, or what there is.
std::string_view take(std::string_view& input, std::size_t count) {
  const std::string_view part = input.substr(0, count);
  input.remove_prefix(part.size());
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.size() < 3) return 0;
  const unsigned fault_place = static_cast<unsigned char>(input[0]) / 40;  // 0 to 6
  const std::size_t chunk = size % 13 + 1;
  const std::string_view name =
      take(input, static_cast<unsigned char>(input[0]) % 40 + 1).substr(1);
  if (input.size() < 2) return 0;
  const std::size_t settings_size =
      static_cast<unsigned char>(input[0]) | (static_cast<std::size_t>(input[1] & 0x0f) << 8);
  input.remove_prefix(2);
  const std::string_view settings = take(input, settings_size);
  const std::string_view reply = input;

  const Result first = convert(name, settings, reply);
  const Result second = convert(name, settings, reply);
  fuzz::check(first == second, "the same reply file converts to the same bytes twice");
  fuzz::check(!first.read_error, "a reply file held whole reads without error");
  fuzz::check(convert(name, settings, reply, chunk) == first,
              "the files read in small pieces convert the same");
  const Result unreadable = convert(name, settings, reply, chunk, reply.size() * fault_place / 7);
  fuzz::check(unreadable.read_error || unreadable == first,
              "a read error stops the conversion or is never met");
  fuzz::check(!unreadable.read_error || unreadable.script.empty(), "a read error appends nothing");
  bool refused_after_writing = false;
  fuzz::check(convert_in_groups(name, settings, reply, chunk, std::string_view::npos,
                                refused_after_writing) == first,
              "a reply file too large to hold converts the same in groups");
  fuzz::check(!refused_after_writing, "a large reply file is refused before anything goes out");
  const Result unreadable_in_groups = convert_in_groups(
      name, settings, reply, chunk, reply.size() * fault_place / 7, refused_after_writing);
  fuzz::check(unreadable_in_groups == unreadable,
              "a read error is met, or not, as when the script is held whole");
  fuzz::check(fuzz::newlines_are_crlf(first.script), "every newline is written as CR LF");
  if (first.fatal) {
    fuzz::check(first.script.empty(), "a refused reply file appends nothing");
  } else {
    fuzz::check(first.script.ends_with("//\r\ns\r\n"), "a script ends with \"//\" and \"s\"");
    // The only line "//" of a script is its terminator, or the host would end the message early.
    const std::string_view body(first.script.data(), first.script.size() - 7);
    fuzz::check(!body.starts_with("//\r\n") && body.find("\r\n//\r\n") == std::string_view::npos,
                "no line \"//\" before the terminator");
  }
  return 0;
}
