// Fuzz target: a capture log converted into PC-VAN log items. The first byte chooses whether
// new-message lists are converted (bit 0), how many bytes each read of the capture log
// delivers (bits 1-3) and where a fault is put (bits 4-7); the rest is the capture log.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "common/rereadable_source.h"
#include "common/transcode.h"
#include "morlex/console.h"
#include "morlex/conversion.h"
#include "morlex/mailbox.h"
#include "morlex/records.h"
#include "morlex/texts.h"
#include "tests/fakes.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/morlex/pcvan_items.h"

namespace {

// Bytes kept in memory for a capture log read as from a pipe, few enough that a telegram
// frame that does not close soon goes on in the temporary file.
constexpr std::size_t pipe_memory = 200;

enum class Fault { none, read_error, out_of_memory };

struct Result {
  std::string pcvan_log;
  std::string console;
  std::int64_t count = 0;
  Fault fault = Fault::none;
  int allocations = 0;
  bool operator==(const Result&) const = default;
};

// Converts as the driver does: after a read error or memory that cannot be had, the whole
// items finished before it still go to the PC-VAN log.
// With `as_pipe`, the capture log is read as the driver reads a pipe: never sought, what the
// reader may read again kept by a RereadableSource.
Result convert(std::string_view capture_log, bool with_headlines, std::size_t chunk,
               std::size_t read_fails_at, int allocation_fails_at, bool as_pipe = false) {
  test::FailingSource chunked(capture_log, read_fails_at, chunk);
  const auto open_scratch = [] { return std::make_unique<test::MemoryScratch>(); };
  common::RereadableSource from_pipe(chunked, open_scratch, pipe_memory);
  common::ByteSource& source = as_pipe ? static_cast<common::ByteSource&>(from_pipe) : chunked;
  common::StringSink log;
  common::StringSink console_sink;
  morlex::Console console(console_sink, morlex::texts::shift_jis_console);
  test::FailingAllocator allocator(allocation_fails_at);
  morlex::Conversion conversion(source, log, console, with_headlines, allocator);
  Result result;
  conversion.run();
  switch (conversion.failure()) {
    case common::Failure::none:
      break;
    case common::Failure::read:
      result.fault = Fault::read_error;
      break;
    case common::Failure::out_of_memory:
      result.fault = Fault::out_of_memory;
      break;
    case common::Failure::write:
    case common::Failure::write_part_left:
      fuzz::check(false, "a PC-VAN log in memory takes every write");
      break;
  }
  conversion.flush();
  result.pcvan_log = log.bytes;
  result.console = console_sink.bytes;
  result.count = conversion.converted_count();
  result.allocations = allocator.calls;
  return result;
}

// The mbox that morlex -m makes of the capture log, and its count of messages.
struct Mailed {
  std::string mbox;
  std::int64_t count = 0;
  bool operator==(const Mailed&) const = default;
};
Mailed mail(std::string_view capture_log, std::size_t chunk) {
  static const auto decoder = common::open_cp932_decoder();
  static const morlex::Utf8Text utf8(*decoder);
  morlex::MailItems items(utf8, true, 0, nullptr);
  const test::Written written = test::write_items(items, capture_log, chunk);
  return {written.output, written.count};
}

// Each message of the mbox: a "From " line, header lines of printable ASCII within 78 columns, an
// empty line, a body of lines within 998 bytes and without a NUL, and the empty line that ends it.
bool is_well_formed_mbox(const std::string& mbox, std::int64_t count) {
  std::int64_t messages = 0;
  bool in_header = false;
  std::size_t at = 0;
  while (at < mbox.size()) {
    const std::size_t lf = mbox.find('\n', at);
    if (lf == std::string::npos) return false;
    const std::string_view line(mbox.data() + at, lf - at);
    at = lf + 1;
    if (line.starts_with("From ")) {
      if (in_header) return false;
      ++messages;
      in_header = true;
      continue;
    }
    if (in_header) {
      if (line.empty()) {
        in_header = false;
        continue;
      }
      if (line.size() > 78) return false;
      for (const char c : line) {
        if (c < ' ' || c > '~') return false;
      }
    } else if (line.size() > 998 || line.find('\0') != std::string_view::npos) {
      return false;
    }
  }
  return messages == count && !in_header && (mbox.empty() || mbox.ends_with("\n\n"));
}

// Every size differs from the 65536 bytes a read of the plain conversions, so the check of
// uneven reads compares two ways of reading whatever the first byte.
constexpr std::size_t chunks[] = {1, 2, 3, 7, 13, 64, 81, 256};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool with_headlines = (data[0] & 1) != 0;
  const std::size_t chunk = chunks[(data[0] >> 1) & 7];
  const unsigned fault_place = data[0] >> 4;
  const std::string_view capture_log(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t never = capture_log.size();

  const Result first = convert(capture_log, with_headlines, 65536, never, 0);
  const Result second = convert(capture_log, with_headlines, 65536, never, 0);
  fuzz::check(first == second, "the same capture log converts to the same bytes twice");
  fuzz::check(first.fault == Fault::none, "a capture log held whole converts without a fault");
  fuzz::check(fuzz::newlines_are_crlf(first.pcvan_log), "every newline is written as CR LF");
  fuzz::check(first.pcvan_log.empty() || first.pcvan_log.ends_with("\r\n"),
              "a PC-VAN log that is not empty ends with CR LF");
  fuzz::check(first.console == std::string(static_cast<std::size_t>(first.count), '.'),
              "one progress dot per item");

  // The same items as mail messages: well formed, whatever the reads.
  const Mailed mailed = mail(capture_log, 65536);
  fuzz::check(is_well_formed_mbox(mailed.mbox, mailed.count),
              "every mail message is one of RFC 5322 in an mboxrd mbox");
  fuzz::check(mail(capture_log, chunk) == mailed, "mail messages read in pieces are the same");

  const Result chunked = convert(capture_log, with_headlines, chunk, never, 0);
  fuzz::check(chunked == first, "the capture log read in small pieces converts the same");
  const Result piped = convert(capture_log, with_headlines, chunk, never, 0, true);
  fuzz::check(piped == first, "the capture log read as from a pipe converts the same");

  // A read error is met unless a Ctrl-Z before it ends the capture log, and never taken for the
  // end; what was written is a start of the whole conversion.
  const std::size_t read_fails_at = capture_log.size() * fault_place / 16;
  const Result unreadable = convert(capture_log, with_headlines, chunk, read_fails_at, 0);
  const bool ends_before = capture_log.substr(0, read_fails_at).find('\x1a') != std::string::npos;
  fuzz::check((unreadable.fault == Fault::read_error) ==
                  (read_fails_at < capture_log.size() && !ends_before),
              "a read error is reported when reading meets it");
  fuzz::check(first.pcvan_log.starts_with(unreadable.pcvan_log),
              "a read error keeps a start of the items");
  fuzz::check(unreadable.pcvan_log.empty() || unreadable.pcvan_log.ends_with("\r\n"),
              "a read error leaves whole items");

  // Memory that cannot be had stops the conversion, which keeps a start of its items.
  const int allocation_fails_at = static_cast<int>(fault_place) + 1;
  const Result no_memory = convert(capture_log, with_headlines, 65536, never, allocation_fails_at);
  fuzz::check(
      (no_memory.fault == Fault::out_of_memory) == (first.allocations >= allocation_fails_at),
      "failed memory is reported when the conversion needs it");
  fuzz::check(first.pcvan_log.starts_with(no_memory.pcvan_log),
              "no memory keeps a start of the items");
  fuzz::check(no_memory.pcvan_log.empty() || no_memory.pcvan_log.ends_with("\r\n"),
              "no memory leaves whole items");
  return 0;
}
