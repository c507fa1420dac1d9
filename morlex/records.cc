#include "morlex/records.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "morlex/header_writer.h"
#include "morlex/item_sink.h"
#include "morlex/messages.h"
#include "morlex/texts.h"

namespace morlex {

namespace {

// Where the subject starts in a Subj: line, and the layout of the title line.
constexpr std::size_t subject_start = 6;
constexpr std::size_t title_bytes = 80;
constexpr std::size_t boundary = 39;
constexpr std::size_t name_start = 44;
constexpr std::size_t name_capacity = 35;

using header::field;
using header::field_bytes;
using header::fixed;
using header::HeaderText;
using header::layout_bytes;
using header::left;
using header::line_end;
using header::Piece;
using header::put;
using header::right;

class FreeStoreAllocator final : public LineAllocator {
 public:
  std::unique_ptr<LineBlock> allocate() override {
    std::unique_ptr<LineBlock> block(new (std::nothrow) LineBlock);
    if (block && !block->valid()) block.reset();
    return block;
  }
};

// The board item's header: its number and board label; the sender, the date and time and the
// count of lines; then the title line and the content mark.
enum BoardField : std::size_t {
  top_number,
  top_label,
  top_sender,
  top_date,
  top_time,
  top_count,
  board_fields
};
// Each line of a table is one line of the header (the second line of the board header on two).
// clang-format off
constexpr Piece board_top[] = {
    field(top_number), fixed("/9999"), fixed(texts::full_width_space.cp932), field(top_label), line_end,
    fixed(texts::title_mark.cp932), fixed(" ("), left(top_sender, 8), fixed(")  "), right(top_date, 8),
        fixed("  "), right(top_time, 5), fixed("  ("), right(top_count, 3), fixed(")"), line_end,
};
constexpr Piece board_rest[] = {
    field(0), line_end,
    fixed(texts::content_mark.cp932), line_end,
};
// clang-format on
using BoardFields = std::array<std::string_view, board_fields>;

// The mail item's header, with its empty lines.
enum MailField : std::size_t {
  mail_number,
  mail_date,
  mail_time,
  sender_id,
  sender_name,
  receiver_id,
  receiver_name,
  mail_title,
  mail_fields
};
// clang-format off
constexpr Piece mail_header[] = {
    field(mail_number), fixed("         "), field(mail_date), fixed("    "), field(mail_time), line_end,
    line_end,
    fixed(texts::sender_mark.cp932), left(sender_id, 8), fixed("  "), field(sender_name), line_end,
    fixed(texts::receiver_mark.cp932), left(receiver_id, 8), fixed("  "), field(receiver_name), line_end,
    line_end,
    fixed(texts::document_mark.cp932), field(mail_title), line_end,
    line_end,
};
// clang-format on

bool is_printable_or_kana(unsigned char b);
bool can_end_double(unsigned char b);

}  // namespace

void copy_field_bytes(char* to, const char* from, std::size_t n) {
  header::copy_bytes(to, from, n);
}

LineAllocator& default_line_allocator() {
  static FreeStoreAllocator allocator;
  return allocator;
}

void ItemBody::clear() {
  stored_count_ = 0;
  complete_lines_ = 0;
  paged_ = false;
}

ItemBody::LineRoom ItemBody::next_line_room() {
  const std::size_t b = stored_count_ / block_lines;
  if (stored_count_ % block_lines == 0) {
    if (!blocks_[b]) {
      blocks_[b] = allocator_.allocate();
      if (!blocks_[b]) {
        out_of_memory_ = true;
        return {nullptr, 0};
      }
    }
    block_used_[b] = 0;
  }
  return {blocks_[b].get(), block_used_[b]};
}

bool ItemBody::count_stored(std::size_t size, std::size_t pieces, std::size_t complete,
                            bool ends_line) {
  last_has_newline_ = ends_line;
  complete_lines_ += static_cast<int>(complete);
  block_used_[stored_count_ / block_lines] += size;
  stored_count_ += pieces;
  if (stored_count_ == paged_lines_left_out) after_left_out_ = block_used_[0];
  return stored_count_ == max_entries;
}

bool ItemBody::store_line(const common::Line& line) {
  const LineRoom room = next_line_room();
  if (room.block == nullptr) return true;
  // The whole 80 bytes go in one fixed-size copy; then a newline at the end becomes CR LF.
  room.block->put(room.at, line.bytes.data(), common::max_line_bytes);
  std::size_t size = line.size;
  const bool complete = line.has_newline();
  if (complete) {
    room.block->put(room.at + size - 1, "\r\n", 2);
    ++size;
  }
  return count_stored(size, 1, complete ? 1 : 0, complete);
}

bool ItemBody::store_file_form_run(std::string_view bytes, std::size_t pieces, std::size_t lines) {
  const LineRoom room = next_line_room();
  if (room.block == nullptr) return true;
  room.block->put(room.at, bytes.data(), bytes.size());
  return count_stored(bytes.size(), pieces, lines, bytes.ends_with('\n'));
}

void ItemBody::write_item_body(common::TextWriter& writer) {
  const std::size_t first = paged_ ? paged_lines_left_out : 0;
  if (stored_count_ > first) {
    const std::size_t in_use = (stored_count_ + block_lines - 1) / block_lines;
    // A body larger than the writer's group goes out in groups, within one write.
    writer.write_item_in_groups();
    for (std::size_t b = 0; b < in_use; ++b) {
      const std::size_t start = b == 0 && paged_ ? after_left_out_ : 0;
      blocks_[b]->write_to(writer, start, block_used_[b] - start);
    }
    if (!last_has_newline_) writer.write_file_form("\r\n");
  }
  clear();
}

std::string_view subject_text(std::string_view subject_line) {
  const std::string_view rest =
      subject_line.size() > subject_start ? subject_line.substr(subject_start) : std::string_view();
  return common::without_newline(rest);
}

void build_title_line(std::string_view subject_line, std::string_view name, TitleLine& title) {
  std::array<char, title_bytes> bytes;
  bytes.fill(' ');
  const std::string_view subject = subject_text(subject_line);
  copy_field_bytes(bytes.data(), subject.data(), std::min(subject.size(), title_bytes));

  // Walk the subject by characters to byte 39. A double-byte character that begins there
  // would lose its second byte to the spaces after it, so it goes whole; one that began at
  // byte 38 stays whole. A single-byte character at byte 39 goes after a printable or
  // half-width katakana byte, or when it is a stray lead byte after a byte that could end a
  // double-byte character. The rule can only make byte 39 a space, so there is nothing to walk
  // for when it is one, as it is for every subject shorter than that.
  if (bytes[boundary] != ' ') {
    const std::string_view text(bytes.data(), bytes.size());
    std::size_t start = 0;  // of the character that holds byte 39
    for (std::size_t n = common::sjis::char_length(text, 0); start + n <= boundary;
         n = common::sjis::char_length(text, start)) {
      start += n;
    }
    const auto before = static_cast<unsigned char>(bytes[boundary - 1]);
    const auto at = static_cast<unsigned char>(bytes[boundary]);
    const bool begins_double = start == boundary && common::sjis::char_length(text, start) == 2;
    const bool ends_double = start == boundary - 1;
    if (begins_double ||
        (!ends_double && (is_printable_or_kana(before) ||
                          (can_end_double(before) && common::sjis::is_lead_byte(at))))) {
      bytes[boundary] = ' ';
    }
  }
  for (std::size_t k = boundary + 1; k < name_start; ++k) bytes[k] = ' ';

  const std::string_view kept = common::sjis::cut(name, name_capacity);
  copy_field_bytes(bytes.data() + name_start, kept.data(), kept.size());
  title.assign(std::string_view(bytes.data(), name_start + kept.size()));
}

namespace {

// The first two lines of a board item's header, put at `to`. Answers their size. The text is
// a local object, so that its size stays in a register.
std::size_t put_board_top(char* to, const BoardFields& fields) {
  HeaderText writer(to);
  put<board_top>(writer, fields);
  return writer.size();
}

// The rest: the title line and the content mark.
std::size_t put_board_rest(char* to, std::string_view title_line) {
  HeaderText writer(to);
  put<board_rest>(writer, std::array<std::string_view, 1>{title_line});
  return writer.size();
}

// The line count in digits, in `digits`.
std::string_view count_digits(int line_count, std::array<char, 12>& digits) {
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), line_count);
  (void)error;  // an int always fits
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

BoardFields board_top_fields(const BoardHeader& header, std::array<char, 12>& digits) {
  return {header.item_number, header.board_label, header.sender_id,
          header.post_date,   header.post_time,   count_digits(header.line_count, digits)};
}

std::array<std::string_view, mail_fields> mail_header_fields(const MailHeader& header) {
  return {header.item_number, header.post_date,   header.post_time,     header.sender_id,
          header.sender_name, header.receiver_id, header.receiver_name, header.title_line};
}

constexpr std::size_t board_layout_bytes = layout_bytes(board_top) + layout_bytes(board_rest);

}  // namespace

std::size_t board_header_room(const BoardHeader& header) {
  std::array<char, 12> digits;
  return field_bytes(board_top_fields(header, digits)) + header.title_line.size() +
         board_layout_bytes + HeaderText::padding_slack;
}

std::size_t mail_header_room(const MailHeader& header) {
  return field_bytes(mail_header_fields(header)) + layout_bytes(mail_header) +
         HeaderText::padding_slack;
}

void write_board_header(common::TextWriter& log, const BoardHeader& header) {
  std::array<char, 12> digits;
  const BoardFields fields = board_top_fields(header, digits);
  char* const to = log.room_for(field_bytes(fields) + header.title_line.size() +
                                board_layout_bytes + HeaderText::padding_slack);
  const std::size_t top = put_board_top(to, fields);
  log.add_written(top + put_board_rest(to + top, header.title_line));
}

namespace {
// The fields of a headline's first two lines besides the board name.
using namespace std::string_view_literals;
constexpr auto headline_number = "#9999"sv;
constexpr auto headline_sender = "       "sv;
constexpr auto headline_date = "01/01/01"sv;
constexpr auto headline_time = "00:00"sv;
constexpr auto headline_count = "0"sv;
}  // namespace

// The top holds the board name, the other fields of a headline's first two lines, their layout,
// and the padding slack.
static_assert(HeadlineHeaders::top_room >= BoardLabel::capacity + headline_number.size() +
                                               headline_sender.size() + headline_date.size() +
                                               headline_time.size() + headline_count.size() +
                                               layout_bytes(board_top) + HeaderText::padding_slack);

HeadlineHeaders::HeadlineHeaders(const BoardLabel& board_name) {
  top_size_ = put_board_top(top_.data(), {headline_number, board_name.view(), headline_sender,
                                          headline_date, headline_time, headline_count});
}

void HeadlineHeaders::write(common::TextWriter& log, std::string_view title_line) const {
  char* const to = log.room_for(top_size_ + title_line.size() + layout_bytes(board_rest) +
                                HeaderText::padding_slack);
  std::memcpy(to, top_.data(), top_size_);
  log.add_written(top_size_ + put_board_rest(to + top_size_, title_line));
}

std::size_t put_board_header(char* to, const BoardHeader& header) {
  std::array<char, 12> digits;
  const std::size_t top = put_board_top(to, board_top_fields(header, digits));
  return top + put_board_rest(to + top, header.title_line);
}

std::size_t put_mail_header(char* to, const MailHeader& header) {
  HeaderText writer(to);
  put<mail_header>(writer, mail_header_fields(header));
  return writer.size();
}

std::size_t HeadlineHeaders::put(char* to, std::string_view title_line) const {
  std::memcpy(to, top_.data(), top_size_);
  return top_size_ + put_board_rest(to + top_size_, title_line);
}

void write_mail_header(common::TextWriter& log, const MailHeader& header) {
  const auto fields = mail_header_fields(header);
  HeaderText writer(
      log.room_for(field_bytes(fields) + layout_bytes(mail_header) + HeaderText::padding_slack));
  put<mail_header>(writer, fields);
  log.add_written(writer.size());
}

namespace {

// The two tests of the boundary rule for a single-byte character at byte 39, which look at
// byte values alone.
bool is_printable_or_kana(unsigned char b) {
  return (b >= 0x20 && b <= 0x7E) || common::sjis::is_half_width_kana(b);
}

// A second byte of a double-byte character that cannot stand alone as a printable character or
// half-width katakana.
bool can_end_double(unsigned char b) {
  return common::sjis::is_trail_byte(b) && !is_printable_or_kana(b);
}

}  // namespace

}  // namespace morlex
