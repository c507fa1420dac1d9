// One conversion of a capture log into items: the scan loop, the body loop that board messages
// and private mails share, and the state of the section converters. The items go to an item
// sink (item_sink.h): PC-VAN log items, or mail messages. Knows nothing of the command line or
// the system; a program, a test or a fuzz target can run as many conversions as it likes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "common/line.h"
#include "common/text_reader.h"
#include "common/text_writer.h"
#include "morlex/console.h"
#include "morlex/item_sink.h"
#include "morlex/line_tests.h"
#include "morlex/records.h"

namespace morlex {

// What a board message or a private mail makes of one line of its body, which the body loop
// then carries out.
enum class BodyStep {
  read_on,            // the line was the section's own (a field, a note left out)
  store,              // the line is body text, stored as read
  rule,               // a rule line: the telegram frame it opens is passed over, else it is text
  write_item,         // the section ends at the line, and its item is written
  write_before_next,  // the next board message starts at the line: the item is written
  drop,               // the section ends at the line and is not converted
};

// What board messages and mails take from a Time: line ("Time: 90/12/20 21:05:30 ..."), its
// newline left out: the date from byte 6 to a space, and the text from the first digit after
// that space on, where the time starts. What the line lacks is empty, with all after it.
struct TimeLine {
  std::string_view date;
  std::string_view from_time;
};
inline TimeLine split_time_line(std::string_view line) {
  const std::string_view text = common::without_newline(line);
  constexpr std::size_t date_start = 6;
  TimeLine fields;
  if (date_start > text.size()) return fields;
  const std::size_t date_end = text.find(' ', date_start);
  fields.date = text.substr(date_start, date_end - date_start);
  if (date_end == std::string_view::npos) return fields;
  // A look at each byte, not a search of the ten digits for each byte.
  std::size_t digit = date_end;
  while (digit < text.size() && (text[digit] < '0' || text[digit] > '9')) ++digit;
  if (digit < text.size()) fields.from_time = text.substr(digit);
  return fields;
}

// When a conversion that keeps a terminal up to date hands the items converted since it last
// did to the PC-VAN log and shows their dots.
class Pace {
 public:
  virtual ~Pace() = default;
  // True when that is to be done now (a tenth of a second since it was last due).
  virtual bool due() = 0;
};

// A field of the capture log as the report of what was left out shows it: a byte that is not
// printable ASCII becomes "?", so the report is the same in any console encoding; an empty
// field is "(none)".
inline std::string printable(std::string_view field) {
  if (field.empty()) return "(none)";
  std::string shown(field);
  for (char& c : shown) {
    if (c < '!' || c > '~') c = '?';
  }
  return shown;
}

// Where a conversion's items go: the sink that writes them, and whether each goes to the output
// in a write of its own (a Maildir, where each write is one message's file) or in groups.
struct ItemOutput {
  ItemSink& items = pcvan_items();
  bool one_item_per_write = false;
};

class Conversion {
 public:
  // Reads the capture log from `capture_log` and appends the items that `output` makes of it to
  // `sink` (PC-VAN log items unless told otherwise); progress dots go to `console`. With
  // `with_headlines` false, or an output that takes no headlines, new-message lists are passed
  // over. Stored body lines take their memory from `allocator`.
  Conversion(common::ByteSource& capture_log, common::ByteSink& sink, Console& console,
             bool with_headlines, LineAllocator& allocator = default_line_allocator(),
             ItemOutput output = {});

  // Keeps a terminal up to date: the items are handed to the PC-VAN log whenever `pace` says,
  // and the dot of each shows only once it is there, so the screen never counts more items
  // than the file holds. With `input_may_stall` (a pipe), what is held also goes out before
  // each read of the capture log, which may wait long for its bytes. Without this, the items
  // go out in groups of about 256 KiB, and each dot shows as its item is converted.
  void keep_up(Pace& pace, bool input_may_stall) {
    pace_ = &pace;
    hand_out_before_reads_ = input_may_stall;
  }

  // Runs the scan loop to the end of the capture log, or until failure() is set: the item
  // being read then is not written, and the items before it stay held for flush().
  void run();
  // Hands every whole item written to the PC-VAN log, then shows the dots held back for them;
  // when that write fails, those dots are not shown.
  void flush() {
    writer_.flush();
    if (writer_.failed()) {
      held_dots_ = 0;
      return;
    }
    show_held_dots();
  }
  // What stopped the conversion, the first failure of the PC-VAN log's writer before any
  // other: a failed read of the capture log, memory for stored lines or for the items held
  // that ran out, a failed write. Failure::none when nothing did.
  common::Failure failure() const {
    if (writer_.failed()) return writer_.failure();
    if (reader_.failed()) return common::Failure::read;
    if (body_.out_of_memory()) return common::Failure::out_of_memory;
    return common::Failure::none;
  }

  std::int64_t converted_count() const { return converted_count_; }
  // Items left out because the output already held them (-u).
  std::int64_t left_out_count() const { return left_out_count_; }

 private:
  // Where the scan loop goes on after a section converter.
  enum class ScanStep {
    // line_buf_ holds the line that ended the section, which the later steps of the same pass
    // still look at, or is empty when the section ran to the end of the capture log or filled
    // the table of stored lines; the next pass reads a line.
    read_next_line,
    // line_buf_ holds the first line of the next board message, which the next pass examines
    // from its first step, even when the capture log has ended.
    examine_line_buf,
  };

  // The section converters, each called with line_buf_ holding the line that starts its section.
  ScanStep convert_board_message();
  ScanStep convert_private_mail();  // always read_next_line
  // A line that ends the list and that the scan loop has to see is handed back to the reader.
  void convert_headline_list();
  void report_headlines_left_out();

  // Gathers the body of a board message or private mail and writes its item. `section` is
  // asked what each line that is not plain body text is to it (Section::step), is handed every
  // line of the body that is plain text to it (Section::is_plain_text, which no test of the
  // section can apply to), and writes the item's header (Section::write_header). The report
  // (-v) names it by Section::name() and says why it was dropped by Section::why_dropped(),
  // given the line that dropped it. Section::write_to hands the item to the item sink.
  template <typename Section>
  ScanStep convert_body(Section& section);
  // Section::is_plain_text as the reader asks it of each line of a run: a type of its own for
  // each section, so the reader's loop is made for that section's test.
  template <typename Section>
  struct PlainText {
    bool operator()(std::string_view text) const { return Section::is_plain_text(text); }
  };
  // Writes the item of the section read, body and all.
  template <typename Section>
  void write_item(const Section& section);

  // Called with line_buf_ holding a rule line inside a board message or private mail. True
  // when the line opened a telegram frame and the whole frame was passed over. False when it
  // opened none: line_buf_ holds the rule line again, which is body text, and the line after
  // it is the next one read.
  bool skip_telegram();

  // Each read notes the capture log's line number of the line it delivers, for the report of
  // what was left out: line ends are counted as lines are read, and taken off again for a line
  // that is handed back.
  bool read_line() {
    const std::uint64_t number = lines_done_ + 1;
    if (!reader_.read_line(line_buf_)) return false;
    line_number_ = number;
    lines_done_ += line_buf_.has_newline();
    return true;
  }
  void push_back(const common::Line& line) {
    lines_done_ -= line.has_newline();
    reader_.push_back(line);
  }
  // One line of the report of what was left out (-v), for the section or frame that began at
  // capture-log line `line`: its text is `parts` one after the other.
  bool reporting() const { return console_.reporting(); }
  void report(std::uint64_t line, std::initializer_list<std::string_view> parts) {
    console_.report_item(line, parts);
  }
  // Something failed: every loop stops at its next step.
  bool stopped() const { return writer_.failed() || reader_.failed() || body_.out_of_memory(); }
  // Ends the item just written, counts it and shows its dot, or, keeping a terminal up to
  // date, holds the dot back until the item is in the PC-VAN log; an item that could not be
  // written whole gets neither.
  void finish_item() {
    writer_.end_item();
    if (writer_.failed()) return;
    ++converted_count_;
    if (pace_ == nullptr) {
      console_.progress_dot();
      return;
    }
    ++held_dots_;
    if (pace_->due()) flush();
  }
  void show_held_dots() {
    console_.progress_dots(held_dots_);
    held_dots_ = 0;
  }
  // Before each read of the capture log.
  void before_read() {
    if (held_dots_ != 0 && (hand_out_before_reads_ || pace_->due())) flush();
  }

  // The capture log as the reader reads it: each read first asks before_read().
  class WatchedSource final : public common::ByteSource {
   public:
    WatchedSource(common::ByteSource& source, Conversion& conversion)
        : source_(source), conversion_(conversion) {}
    std::size_t read(char* buffer, std::size_t capacity) override {
      conversion_.before_read();
      return answer(source_.read(buffer, capacity));
    }
    std::size_t read_block(std::unique_ptr<char[]>& block, std::size_t capacity, std::size_t room,
                           const common::byte_map::BlockMaps* maps, bool& mapped) override {
      conversion_.before_read();
      return answer(source_.read_block(block, capacity, room, maps, mapped));
    }
    void seek(std::uint64_t offset) override {
      source_.seek(offset);
      answer(0);
    }
    void keep_from(std::uint64_t offset, std::string_view held) override {
      source_.keep_from(offset, held);
    }
    void stop_keeping() override { source_.stop_keeping(); }

   private:
    // A read or seek of the capture log that failed leaves this source failed too.
    std::size_t answer(std::size_t n) { return source_.failed() ? fail() : n; }

    common::ByteSource& source_;
    Conversion& conversion_;
  };

  WatchedSource watched_source_;
  common::TextReader reader_;
  common::TextWriter writer_;
  Console& console_;
  ItemSink& items_;
  // New-message lists are converted; else passed over, and -v names them left out because of
  // the switch that says so (-c, or -m, whose mailboxes take no headlines).
  bool with_headlines_;
  std::string_view headlines_left_out_by_;
  // The sections keep the fields that the PC-VAN header cuts, whole, for the item sink.
  bool whole_fields_;
  common::Line line_buf_;
  ItemBody body_;
  // The board named by the last Time: line of a board message; a board message without a
  // Time: line is filed under it.
  BoardLabel board_label_;
  std::int64_t converted_count_ = 0;
  std::int64_t left_out_count_ = 0;
  Pace* pace_ = nullptr;
  bool hand_out_before_reads_ = false;
  std::size_t held_dots_ = 0;
  // Line ends read from the capture log so far, and the line number of line_buf_.
  std::uint64_t lines_done_ = 0;
  std::uint64_t line_number_ = 0;
};

// The section ends where its step says, at the end of the capture log, or when the table of
// stored lines is full; in the last two cases nothing of it is examined again. A failed read or
// stored lines without memory end it unwritten, and the conversion stops.
template <typename Section>
Conversion::ScanStep Conversion::convert_body(Section& section) {
  body_.clear();
  const std::uint64_t first_line = line_number_;
  const auto end_with_item = [&](std::string_view cut_off) {
    if (reporting() && !stopped()) report(first_line, {section.name(), " cut off: ", cut_off});
    write_item(section);
    line_buf_.clear();
    return ScanStep::read_next_line;
  };
  const auto stop = [&] {
    body_.clear();
    line_buf_.clear();
    return ScanStep::read_next_line;
  };
  const auto end_when_full = [&] {
    return body_.out_of_memory() ? stop()
                                 : end_with_item("its text filled the 2000 lines an item holds");
  };
  for (;;) {
    // Most lines are plain text: they go into the body in runs, straight from the reader.
    const common::TextReader::CrlfRun run =
        reader_.take_crlf_run(body_.lines_before_boundary(), PlainText<Section>{});
    if (run.pieces != 0) {
      lines_done_ += run.lines;
      if (body_.store_file_form_run(run.bytes, run.pieces, run.lines)) return end_when_full();
      continue;
    }
    if (!read_line()) {
      return reader_.failed() ? stop() : end_with_item("the capture log ends inside it");
    }
    switch (section.step(line_buf_)) {
      case BodyStep::read_on:
        continue;
      case BodyStep::rule: {
        // A whole telegram frame is passed over; else the rule line is text.
        const std::uint64_t rule_line = line_number_;
        if (skip_telegram()) {
          if (reporting()) {
            report(rule_line, {"telegram frame in ", section.name(), " passed over"});
          }
          continue;
        }
        [[fallthrough]];
      }
      case BodyStep::store:
        if (is_pager_line(line_buf_.view())) body_.mark_paged();
        if (body_.store_line(line_buf_)) return end_when_full();
        continue;
      case BodyStep::write_item:
        write_item(section);
        return ScanStep::read_next_line;
      case BodyStep::write_before_next:
        write_item(section);
        return ScanStep::examine_line_buf;
      case BodyStep::drop:
        if (reporting()) {
          report(first_line, {section.name(), " left out: ", section.why_dropped(line_buf_)});
        }
        body_.clear();
        return ScanStep::read_next_line;
    }
  }
}

template <typename Section>
void Conversion::write_item(const Section& section) {
  if (section.write_to(items_, writer_, body_)) {
    finish_item();
  } else {
    ++left_out_count_;
  }
}

}  // namespace morlex
