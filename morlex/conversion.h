// One conversion of a capture log into PC-VAN log items: the scan loop and the state that
// its section converters share. Knows nothing of the command line or the system; a program,
// a test or a fuzz target can run as many conversions as it likes.
#pragma once

#include <cstdint>

#include "common/byte_io.h"
#include "common/line.h"
#include "common/text_reader.h"
#include "common/text_writer.h"
#include "morlex/console.h"
#include "morlex/records.h"

namespace morlex {

class Conversion {
 public:
  // Reads the capture log from `capture_log` and appends PC-VAN log items to `pcvan_log`;
  // progress dots go to `console`. With `with_headlines` false, new-message lists are passed
  // over. Stored body lines take their memory from `allocator`.
  Conversion(common::ByteSource& capture_log, common::ByteSink& pcvan_log, Console& console,
             bool with_headlines, LineAllocator& allocator = default_line_allocator());

  // Runs the scan loop to the end of the capture log. Throws common::Fatal (out of memory),
  // common::ReadError and common::WriteError.
  void run();
  // Hands every whole item written to the PC-VAN log. Throws common::WriteError.
  void flush() { writer_.flush(); }

  std::int64_t converted_count() const { return converted_count_; }

 private:
  // The section converters. Each is called with line_buf_ holding the line that starts its
  // section and returns with the line that ended the section in line_buf_, or with an empty
  // line_buf_ when the section ran to the end of the capture log or filled the table of stored
  // lines, so the scan loop examines nothing of it again.
  int convert_board_message();  // 0 when line_buf_ holds the next board message's first line
  int convert_private_mail();   // always 1
  void convert_headline_list();

  // Called with line_buf_ holding a rule line inside a board message or private mail. True
  // when the line opened a telegram frame and the whole frame was passed over. False when it
  // opened none: line_buf_ holds the rule line again, which is body text, and the line after
  // it is the next one read.
  bool skip_telegram();

  bool read_line() { return reader_.read_line(line_buf_); }
  // Stores the run of plain body lines that the reader has next, if any: lines that `plain`
  // (is_plain_board_text or is_plain_mail_text) says no test of the loop can apply to.
  enum class PlainRun { none, stored, table_full };
  template <typename Plain>
  PlainRun store_plain_run(const Plain& plain) {
    const auto run = reader_.take_crlf_run(body_.lines_before_boundary(), plain);
    if (run.pieces == 0) return PlainRun::none;
    return body_.store_file_form_run(run.bytes, run.pieces, run.lines) ? PlainRun::table_full
                                                                       : PlainRun::stored;
  }
  // Ends the item just written, counts it and shows its dot.
  void finish_item();

  common::TextReader reader_;
  common::TextWriter writer_;
  Console& console_;
  bool with_headlines_;
  common::Line line_buf_;
  ItemBody body_;
  // The board named by the last Time: line of a board message; a board message without a
  // Time: line is filed under it.
  Field<65> board_label_;
  std::int64_t converted_count_ = 0;
};

}  // namespace morlex
