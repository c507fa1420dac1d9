// Fuzz target: one reply file converted into its command script. The input holds the reply
// file's name (a length byte, then the name), the settings file (two length bytes, then its
// bytes) and then the reply file itself.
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
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Result {
  std::string script;
  std::optional<int> fatal;  // the fatal message's index, when the reply file was refused
  long detail = 0;
  bool operator==(const Result&) const = default;
};

Result convert(std::string_view name, std::string_view settings, std::string_view reply) {
  Result result;
  common::StringSink sink;
  common::TextWriter writer(sink);
  try {
    common::MemorySource settings_source(settings);
    const quentar::BoardTable boards = quentar::load_board_table(settings_source);
    const std::size_t board = quentar::find_board_for_file(boards, name);
    common::MemorySource reply_source(reply);
    quentar::write_command_script(reply_source, boards[board].code, writer);
    writer.flush();
  } catch (const common::Fatal& fatal) {
    writer.flush();
    result.fatal = fatal.index;
    result.detail = fatal.detail;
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
  const std::string_view name = take(input, static_cast<unsigned char>(input[0]) % 40 + 1).substr(1);
  if (input.size() < 2) return 0;
  const std::size_t settings_size =
      static_cast<unsigned char>(input[0]) | (static_cast<std::size_t>(input[1] & 0x0f) << 8);
  input.remove_prefix(2);
  const std::string_view settings = take(input, settings_size);
  const std::string_view reply = input;

  const Result first = convert(name, settings, reply);
  const Result second = convert(name, settings, reply);
  fuzz::check(first == second, "the same reply file converts to the same bytes twice");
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
