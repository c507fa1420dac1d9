#include "morlex/conversion.h"

#include "common/memory_model.h"
#include "morlex/line_tests.h"

namespace morlex {

namespace {

// The PC-VAN log is handed out in groups of whole items of about this size. Each write to a
// file costs the system more than its bytes (it changes the file's times, which a journalling
// file system writes down), so a few large writes cost less than many small ones. On DOS the
// groups are a few KiB (memory_model.h).
constexpr std::size_t write_group_bytes = common::memory_model::write_group_bytes;

}  // namespace

// Items that go out one to a write are handed out as each ends (a group of no bytes).
Conversion::Conversion(common::ByteSource& capture_log, common::ByteSink& sink, Console& console,
                       bool with_headlines, LineAllocator& allocator, ItemOutput output)
    : watched_source_(capture_log, *this),
      reader_(watched_source_, body_key_texts),
      writer_(sink, output.one_item_per_write ? 0 : write_group_bytes),
      console_(console),
      items_(output.items),
      with_headlines_(with_headlines && output.items.takes_headlines()),
      headlines_left_out_by_(with_headlines ? "-m" : "-c"),
      whole_fields_(keeps_whole_fields && output.items.shows_whole_fields()),
      body_(allocator) {}

// The scan loop offers every line to the three section steps in turn. A line that a board
// message stopped at is still offered to the later steps in the same pass; only the first line
// of the next board message is left for the next pass, which examines it even when the capture
// log has ended. Any failure stops it after the step that met it.
void Conversion::run() {
  ScanStep next = ScanStep::read_next_line;
  while (!stopped() && (next == ScanStep::examine_line_buf || !reader_.at_end())) {
    if (next == ScanStep::read_next_line && !read_line()) break;
    next = ScanStep::read_next_line;
    if (is_message_start(line_buf_.view())) next = convert_board_message();
    if (stopped()) break;
    if (is_private_start(line_buf_.view())) next = convert_private_mail();
    if (stopped()) break;
    if ((with_headlines_ || reporting()) && is_headline_start(line_buf_.view()) &&
        !is_skip_notice(line_buf_.view())) {
      next = ScanStep::read_next_line;
      if (with_headlines_) {
        convert_headline_list();
      } else if (reporting()) {
        report_headlines_left_out();
      }
    }
  }
}

// The mark is given up on every way out, so a capture log read from a pipe keeps nothing for it
// once the frame is passed over or read again as text.
bool Conversion::skip_telegram() {
  const common::TextReader::Mark after_rule = reader_.mark();
  const std::uint64_t lines_after_rule = lines_done_;
  const std::uint64_t rule_number = line_number_;
  common::Line notice;
  if (!reader_.read_line(notice)) {
    reader_.release_marks();
    return false;
  }
  if (!is_telegram_notice_text(notice.view())) {
    reader_.push_back(notice);
    reader_.release_marks();
    return false;
  }
  lines_done_ += notice.has_newline();
  const common::Line rule = line_buf_;
  while (read_line()) {
    if (is_rule_line(line_buf_.view())) {
      reader_.release_marks();
      return true;
    }
  }
  // The capture log ended before a closing rule: this was no frame after all.
  reader_.reset(after_rule);
  reader_.release_marks();
  line_buf_ = rule;
  lines_done_ = lines_after_rule;
  line_number_ = rule_number;
  return false;
}

// Under -c or -m: the board's number is the prompt line's first four bytes, its ASCII digits.
void Conversion::report_headlines_left_out() {
  report(line_number_, {"new-message list of board ", line_buf_.view().substr(0, 4),
                        " left out: ", headlines_left_out_by_, " was given"});
}

}  // namespace morlex
