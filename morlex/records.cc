#include "morlex/records.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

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

class FreeStoreAllocator final : public LineAllocator {
 public:
  std::unique_ptr<LineBlock> allocate() override {
    std::unique_ptr<LineBlock> block(new (std::nothrow) LineBlock);
    if (block && !block->valid()) block.reset();
    return block;
  }
};

// The bytes of a header layout besides its fields: the fixed texts, the newlines as CR LF, the
// padding of the fields to their widths, and the line count. A board header has 24 bytes of
// fixed text and its three marks, at most 21 of padding and 11 for the count; a mail header 31
// bytes and its three marks, and at most 16 of padding. No one padding is more than 16 bytes.
constexpr std::size_t layout_bytes = 128;
static_assert(24 + texts::full_width_space.size() + texts::title_mark.size() +
                  texts::content_mark.size() + 21 + 11 <=
              layout_bytes);
static_assert(31 + texts::sender_mark.size() + texts::receiver_mark.size() +
                  texts::document_mark.size() + 16 <=
              layout_bytes);

// The text of a header, put in file form straight into memory that has room for it: the
// writer's room, or the top of a headline's header. A write of its own for every field cost
// more than the fields themselves. A field holds no newline (each is cut from the text of one
// line), so only end_line() makes one, already as CR LF.
class HeaderText {
 public:
  // Room enough for the fields and the layout, and `padding_slack` bytes after them.
  explicit HeaderText(char* to) : to_(to) {}
  // Most pieces are a few bytes, for which a call of memcpy costs more than the copy: they go
  // in two copies of a fixed size that overlap as far as needed.
  void write(std::string_view text) {
    char* const to = to_ + size_;
    const char* const from = text.data();
    const std::size_t n = text.size();
    if (n > 16) {
      std::memcpy(to, from, n);
    } else if (n >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n != 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
    size_ += n;
  }
  // Padding is at most 16 bytes; it goes in as 16, and what follows writes over the rest.
  void spaces(std::size_t count) {
    std::memset(to_ + size_, ' ', padding_slack);
    size_ += count;
  }
  void end_line() { write("\r\n"); }
  std::size_t size() const { return size_; }

  static constexpr std::size_t padding_slack = 16;

 private:
  char* to_;
  std::size_t size_ = 0;
};

void write_left(HeaderText& writer, std::string_view text, std::size_t width);
void write_right(HeaderText& writer, std::string_view text, std::size_t width);
bool is_printable_or_kana(unsigned char b);
bool can_end_double(unsigned char b);

}  // namespace

LineAllocator& default_line_allocator() {
  static FreeStoreAllocator allocator;
  return allocator;
}

void ItemBody::clear() {
  stored_count_ = 0;
  complete_lines_ = 0;
  paged_ = false;
}

LineBlock* ItemBody::next_line_block() {
  const std::size_t b = stored_count_ / block_lines;
  if (stored_count_ % block_lines == 0) {
    if (!blocks_[b]) {
      blocks_[b] = allocator_.allocate();
      if (!blocks_[b]) {
        out_of_memory_ = true;
        return nullptr;
      }
    }
    block_used_[b] = 0;
  }
  return blocks_[b].get();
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
  LineBlock* const block = next_line_block();
  if (block == nullptr) return true;
  const std::size_t at = block_used_[stored_count_ / block_lines];
  // The whole 80 bytes go in one fixed-size copy; then a newline at the end becomes CR LF.
  block->put(at, line.bytes.data(), common::max_line_bytes);
  std::size_t size = line.size;
  const bool complete = line.has_newline();
  if (complete) {
    block->put(at + size - 1, "\r\n", 2);
    ++size;
  }
  return count_stored(size, 1, complete ? 1 : 0, complete);
}

bool ItemBody::store_file_form_run(std::string_view bytes, std::size_t pieces, std::size_t lines) {
  LineBlock* const block = next_line_block();
  if (block == nullptr) return true;
  block->put(block_used_[stored_count_ / block_lines], bytes.data(), bytes.size());
  return count_stored(bytes.size(), pieces, lines, bytes.ends_with('\n'));
}

void ItemBody::write_item_body(common::TextWriter& writer) {
  const std::size_t first = paged_ ? paged_lines_left_out : 0;
  if (stored_count_ > first) {
    const std::size_t in_use = (stored_count_ + block_lines - 1) / block_lines;
    // A body larger than the writer's group goes out in groups, within one write.
    writer.write_item_in_groups();
    for (std::size_t b = 0; b < in_use; ++b) {
      for (std::size_t at = b == 0 && paged_ ? after_left_out_ : 0; at < block_used_[b];) {
        const std::size_t n = std::min(block_used_[b] - at, LineBlock::most_per_get);
        blocks_[b]->get(at, writer.room_for(n), n);
        writer.add_written(n);
        at += n;
      }
    }
    if (!last_has_newline_) writer.write_file_form("\r\n");
  }
  clear();
}

void build_title_line(std::string_view subject_line, std::string_view name, TitleLine& title) {
  std::array<char, title_bytes> bytes;
  bytes.fill(' ');
  const std::string_view rest =
      subject_line.size() > subject_start ? subject_line.substr(subject_start) : std::string_view();
  const std::string_view subject = common::without_newline(rest);
  subject.substr(0, title_bytes).copy(bytes.data(), title_bytes);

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
  kept.copy(bytes.data() + name_start, kept.size());
  title.assign(std::string_view(bytes.data(), name_start + kept.size()));
}

namespace {

// The first two lines of a board item's header, put at `to`: its number and board label, then
// the sender, the date and time and the count of lines. Answers their size. The text is a local
// object, so that its size stays in a register.
std::size_t put_board_top(char* to, const BoardHeader& header) {
  HeaderText writer(to);
  writer.write(header.item_number);
  writer.write("/9999");
  writer.write(texts::full_width_space);
  writer.write(header.board_label);
  writer.end_line();

  writer.write(texts::title_mark);
  writer.write(" (");
  write_left(writer, header.sender_id, 8);
  writer.write(")  ");
  write_right(writer, header.post_date, 8);
  writer.write("  ");
  write_right(writer, header.post_time, 5);
  writer.write("  (");
  std::array<char, 32> digits;
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), header.line_count);
  (void)error;  // an int always fits
  write_right(writer,
              std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())), 3);
  writer.write(")");
  writer.end_line();
  return writer.size();
}

// The rest: the title line and the content mark.
std::size_t put_board_rest(char* to, std::string_view title_line) {
  HeaderText writer(to);
  writer.write(title_line);
  writer.end_line();
  writer.write(texts::content_mark);
  writer.end_line();
  return writer.size();
}

std::size_t board_field_bytes(const BoardHeader& header) {
  return header.item_number.size() + header.board_label.size() + header.sender_id.size() +
         header.post_date.size() + header.post_time.size() + header.title_line.size();
}

}  // namespace

void write_board_header(common::TextWriter& log, const BoardHeader& header) {
  char* const to =
      log.room_for(board_field_bytes(header) + layout_bytes + HeaderText::padding_slack);
  const std::size_t top = put_board_top(to, header);
  log.add_written(top + put_board_rest(to + top, header.title_line));
}

// The top holds the board name, the other fields of a headline's first two lines (25 bytes),
// their layout, and the padding slack.
static_assert(HeadlineHeaders::top_room >= 65 + 25 + layout_bytes + HeaderText::padding_slack);

HeadlineHeaders::HeadlineHeaders(const Field<65>& board_name) {
  using namespace std::string_view_literals;
  top_size_ = put_board_top(
      top_.data(), {"#9999"sv, board_name.view(), "       "sv, "01/01/01"sv, "00:00"sv, 0, {}});
}

void HeadlineHeaders::write(common::TextWriter& log, std::string_view title_line) const {
  char* const to =
      log.room_for(top_size_ + title_line.size() + layout_bytes + HeaderText::padding_slack);
  std::memcpy(to, top_.data(), top_size_);
  log.add_written(top_size_ + put_board_rest(to + top_size_, title_line));
}

void write_mail_header(common::TextWriter& log, const MailHeader& header) {
  HeaderText writer(log.room_for(
      header.item_number.size() + header.sender_id.size() + header.sender_name.size() +
      header.receiver_id.size() + header.receiver_name.size() + header.post_date.size() +
      header.post_time.size() + header.title_line.size() + layout_bytes +
      HeaderText::padding_slack));
  writer.write(header.item_number);
  writer.spaces(9);
  writer.write(header.post_date);
  writer.spaces(4);
  writer.write(header.post_time);
  writer.end_line();
  writer.end_line();

  writer.write(texts::sender_mark);
  write_left(writer, header.sender_id, 8);
  writer.write("  ");
  writer.write(header.sender_name);
  writer.end_line();

  writer.write(texts::receiver_mark);
  write_left(writer, header.receiver_id, 8);
  writer.write("  ");
  writer.write(header.receiver_name);
  writer.end_line();
  writer.end_line();

  writer.write(texts::document_mark);
  writer.write(header.title_line);
  writer.end_line();
  writer.end_line();
  log.add_written(writer.size());
}

namespace {

void write_left(HeaderText& writer, std::string_view text, std::size_t width) {
  writer.write(text);
  if (text.size() < width) writer.spaces(width - text.size());
}

void write_right(HeaderText& writer, std::string_view text, std::size_t width) {
  if (text.size() < width) writer.spaces(width - text.size());
  writer.write(text);
}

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
