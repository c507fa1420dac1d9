// The end of a morlex run once its files are open: what a fault part way through the capture
// log shows on the console, the exit status, and what the PC-VAN log keeps.
#include "morlex/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/platform.h"
#include "tests/fakes.h"
#include "tests/morlex/pcvan_items.h"
#include "tests/test_util.h"

namespace {

using namespace test;

// A PC-VAN log in memory that holds at most `capacity` bytes; a write beyond that stores what
// fits and fails, as on a full disk. With `take_back_fails` it cannot be cut back, as when
// another program appended to it.
class MemoryPcvanLog final : public common::AppendFile {
 public:
  MemoryPcvanLog(std::string earlier, std::size_t capacity, bool close_fails,
                 bool take_back_fails = false)
      : bytes(std::move(earlier)),
        capacity_(capacity),
        close_fails_(close_fails),
        take_back_fails_(take_back_fails) {}
  std::size_t write(std::string_view data) override {
    const std::size_t room = capacity_ > bytes.size() ? capacity_ - bytes.size() : 0;
    const std::size_t n = std::min(room, data.size());
    bytes.append(data.substr(0, n));
    return n;
  }
  bool take_back(std::uint64_t count) override {
    if (take_back_fails_) return false;
    bytes.resize(bytes.size() - static_cast<std::size_t>(count));
    return true;
  }
  std::optional<std::uint64_t> free_bytes() const override { return std::nullopt; }
  bool close() override { return !close_fails_; }
  std::string bytes;

 private:
  std::size_t capacity_;
  bool close_fails_;
  bool take_back_fails_;
};

const std::string earlier = "earlier item\r\n";

// Two short messages, then one of 150 lines, whose 101st line needs a second block of the
// line pool after the first block served the two before.
const std::string first_two =
    "Message #0001 from: ABC01234 Taro\r\n"
    "Time: 90/12/20 21:05:30 Board: Chat\r\n"
    "Subj: one\r\n"
    "first\r\n"
    "Message #0002 from: ABC01234 Taro\r\n"
    "Subj: two\r\n"
    "second\r\n";
std::string long_third() {
  std::string s = "Message #0003 from: ABC01234 Taro\r\n";
  for (int i = 0; i < 150; ++i) s += "y\r\n";
  return s + "0012: next\r\n";
}

const std::string item_1 = board_item("#0001", "Chat", "ABC01234", "90/12/20", "21:05", " -1",
                                      "one" + spaces(41) + "Taro", "first\r\n");
const std::string item_2 = board_item("#0002", "Chat", "ABC01234", spaces(8), spaces(5), " -1",
                                      "two" + spaces(41) + "Taro", "second\r\n");
std::string item_3() {
  std::string body;
  for (int i = 0; i < 150; ++i) body += "y\r\n";
  return board_item("#0003", "Chat", "ABC01234", spaces(8), spaces(5), "148", "", body);
}

// The converting line in code page 932, for the capture log "in.log".
const std::string converting =
    std::string(esc_yellow) + "    in.log" + std::string(morlex::texts::converting.cp932);

std::string fatal(const std::string& message) {
  return "\a" + std::string(esc_red) + "    " + message + std::string(esc_reset) + "\n";
}

TEST(DriverFaults, FaultPartWayKeepsTheWholeItemsBeforeIt) {
  const std::string capture_log = first_two + long_third();
  const std::size_t inside_third = first_two.size() + 200;
  const std::size_t no_limit = std::string::npos;
  const std::string all = item_1 + item_2 + item_3();
  struct Row {
    const char* name;
    std::size_t read_fails_at;
    int allocation_fails_at;
    std::size_t log_capacity;
    bool close_fails;
    std::string pcvan_log;
    std::string console;
    int status;
    bool take_back_fails = false;
  };
  const Row rows[] = {
      {"no fault", no_limit, 0, no_limit, false, earlier + all,
       converting + "...Ok\n\a\n    3" + std::string(morlex::texts::converted.cp932) +
           std::string(esc_reset) + "\n",
       0},
      {"read error inside the third message", inside_third, 0, no_limit, false,
       earlier + item_1 + item_2, converting + ".." + fatal("Cannot read file !"), 1},
      {"no memory for the third message's 101st line", no_limit, 2, no_limit, false,
       earlier + item_1 + item_2, converting + ".." + fatal("Sorry. Out of Memory."), 1},
      // The console is a terminal's, whose dots wait for their items to be in the file: the
      // write of all three failed, so none shows, though the first item reached the file.
      {"disk full inside the second item", no_limit, 0, earlier.size() + item_1.size() + 10, false,
       earlier + item_1, converting + fatal("Cannot write file !"), 255},
      {"disk full inside the second item, which cannot be cut back", no_limit, 0,
       earlier.size() + item_1.size() + 10, false, earlier + item_1 + item_2.substr(0, 10),
       converting + fatal("Cannot write file !\n    The part-written item could not be cut off."),
       255, true},
      {"close fails", no_limit, 0, no_limit, true, earlier + all,
       converting + "..." + fatal("Cannot write file !"), 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FailingSource source(capture_log, row.read_fails_at);
    MemoryPcvanLog log(earlier, row.log_capacity, row.close_fails, row.take_back_fails);
    FailingAllocator allocator(row.allocation_fails_at);
    common::StringSink console_sink;
    morlex::Console console(console_sink, morlex::texts::shift_jis_console);
    const int status = morlex::run_opened("in.log", source, log, true, console, allocator);
    EXPECT_EQ(status, row.status);
    EXPECT_BYTES(row.console, console_sink.bytes);
    EXPECT_BYTES(row.pcvan_log, log.bytes);
  }
}

}  // namespace
