// PC-VAN log items: their text fields, the stored body lines of the item being read, and the
// writers of the board item and mail item layouts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "common/line.h"
#include "common/memory_model.h"
#include "common/sjis.h"
#include "common/text_writer.h"

namespace morlex {

// Copies the few bytes of a field or a fixed text, for which a call of memcpy, or the string
// instruction the compiler makes of a copy of unknown size, costs more than the copy. Reads
// and writes only the `n` bytes from `from` and `to`.
void copy_field_bytes(char* to, const char* from, std::size_t n);

// A text field of an item, at most Capacity bytes. A longer text keeps its longest start that
// ends on a character boundary, so no lone lead byte reaches the PC-VAN log.
template <std::size_t Capacity>
class Field {
 public:
  static constexpr std::size_t capacity = Capacity;

  void assign(std::string_view text) {
    const std::string_view kept = common::sjis::cut(text, Capacity);
    copy_field_bytes(bytes_.data(), kept.data(), kept.size());
    size_ = kept.size();
  }
  void clear() { size_ = 0; }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  // Only the first size_ bytes are ever read, so the rest is not cleared for each new item.
  std::array<char, Capacity> bytes_;
  std::size_t size_ = 0;
};

// Room for 100 stored body lines in file form, one after another. A line in file form takes at
// most 81 bytes (up to 79 of text and CR LF, or a piece of 80 bytes of a longer line), and a run
// of lines stored in one copy no more than that for each of its pieces. The lines go in by
// put() and out to the writer by write_to(): plain copies in the program's memory, or on DOS
// copies to and from a far block, which valid() says DOS could give.
inline constexpr std::size_t lines_per_block = 100;
inline constexpr std::size_t stored_line_bytes = common::max_line_bytes + 1;
struct LineBlock : common::memory_model::StoredBlock<lines_per_block * stored_line_bytes> {
  static constexpr std::size_t lines = lines_per_block;
  static constexpr std::size_t line_bytes = stored_line_bytes;

  // The block (on DOS, its handle) comes from malloc, so a block that cannot be had is a null
  // answer here, the out-of-memory message of the conversion, and never the program's last
  // resort for memory that runs out elsewhere.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size);
  }
  static void operator delete(void* block) noexcept { std::free(block); }
};

// The one source of memory for stored body lines. A test hands the conversion one that fails,
// to show what happens when memory runs out.
class LineAllocator {
 public:
  virtual ~LineAllocator() = default;
  // A block of lines, or null when it cannot be had.
  virtual std::unique_ptr<LineBlock> allocate() = 0;
};

// Takes the memory from the free store.
LineAllocator& default_line_allocator();

// The body lines of the item being read, each exactly as read. They are kept in file form, each
// newline already stored as CR LF, one after another in blocks of LineBlock::lines lines, so the
// body goes to the writer in one piece a block. The memory is taken a block at a time as the first
// long item needs it and kept for the items after it, so storing a line never allocates once the
// pool is large enough.
class ItemBody {
 public:
  static constexpr std::size_t max_entries = 2000;

  explicit ItemBody(LineAllocator& allocator) : allocator_(allocator) {}

  // Empties the body for a new section; the memory stays in the pool.
  void clear();
  // Holds a copy of `line`. True when the table is now full, or when no memory could be had
  // for the line, which is then not held and out_of_memory() is true.
  bool store_line(const common::Line& line);
  // The body holds a pager line: the host showed it in pages, and its first three lines are
  // the pager's, which are left out when it is written.
  void mark_paged() { paged_ = true; }
  // Holds a run of lines as they stand in the capture log, each ending in CR LF and no piece of
  // them a pager line, the last maybe only the first pieces of 80 bytes of a line:
  // `pieces` stored lines as reads deliver them (a line of 80 bytes of text or more is
  // several), at most lines_before_boundary(), of which `lines` end with a newline. True when
  // the table is now full, or when no memory could be had for them (out_of_memory()).
  bool store_file_form_run(std::string_view bytes, std::size_t pieces, std::size_t lines);
  // How many lines can go in one run: up to the end of the block, and up to the first three
  // of a paged body, which are left out when it is written.
  std::size_t lines_before_boundary() const {
    const std::size_t in_block = block_lines - stored_count_ % block_lines;
    return stored_count_ < paged_lines_left_out ? paged_lines_left_out - stored_count_ : in_block;
  }
  // Writes the stored lines in order, less the first three of a paged body, and empties the
  // body. When the last line written has no newline (the capture log ended inside it, or the
  // table filled up inside an over-long line), a newline follows it, so the next item starts
  // on a line of its own.
  void write_item_body(common::TextWriter& writer);

  // Hands the stored lines in file form, less the first three of a paged body, to
  // `out.write_file_form()` a block at a time, and empties the body. A body cut off inside a
  // line ends without a newline.
  template <typename Out>
  void hand_out(Out& out) {
    const std::size_t first = paged_ ? paged_lines_left_out : 0;
    if (stored_count_ > first) {
      const std::size_t in_use = (stored_count_ + block_lines - 1) / block_lines;
      for (std::size_t b = 0; b < in_use; ++b) {
        const std::size_t start = b == 0 && paged_ ? after_left_out_ : 0;
        blocks_[b]->write_to(out, start, block_used_[b] - start);
      }
    }
    clear();
  }

  std::size_t stored_count() const { return stored_count_; }
  // Stored lines that end with a newline: a physical line read in pieces counts once.
  int complete_lines() const { return complete_lines_; }
  bool paged() const { return paged_; }
  // Memory for stored lines ran out; kept until the conversion ends.
  bool out_of_memory() const { return out_of_memory_; }

 private:
  static constexpr std::size_t block_lines = LineBlock::lines;
  static_assert(max_entries % block_lines == 0);
  // store_line copies all max_line_bytes of a Line and then may put the LF of its CR LF after
  // them: it writes no further than a line's room.
  static_assert(LineBlock::line_bytes >= common::max_line_bytes + 1);
  static constexpr std::size_t paged_lines_left_out = 3;
  static constexpr std::size_t blocks = max_entries / block_lines;

  // The block the next line goes to and where in it: the block is taken from the allocator
  // when the line is its first. A null block when that block cannot be had.
  struct LineRoom {
    LineBlock* block;
    std::size_t at;
  };
  LineRoom next_line_room();
  // Counts `pieces` stored lines that took `size` bytes, `complete` of them ending with CR LF,
  // and whether the last of them does. True when the table is now full.
  bool count_stored(std::size_t size, std::size_t pieces, std::size_t complete, bool ends_line);

  LineAllocator& allocator_;
  std::array<std::unique_ptr<LineBlock>, blocks> blocks_;
  std::array<std::size_t, blocks> block_used_{};  // bytes held in each block in use
  std::size_t stored_count_ = 0;
  std::size_t after_left_out_ = 0;  // where in block 0 the lines after the first three start
  int complete_lines_ = 0;
  bool paged_ = false;
  bool last_has_newline_ = false;
  bool out_of_memory_ = false;
};

// The title line of an item: at most 79 bytes.
using TitleLine = Field<79>;
// The board an item is filed under: a board message's board label, or the board name of a
// new-message list.
using BoardLabel = Field<65>;

// The subject of a Subj: line: its text from byte 6 (after "Subj:" and the byte after it) to
// its newline.
std::string_view subject_text(std::string_view subject_line);

// Builds the title line from a Subj: line and the sender's name: the subject in bytes 0 to 38
// (byte 39 too when it ends a character that begins at byte 38), padded with spaces, four
// spaces, and from byte 44 the name, at most 35 bytes of it.
void build_title_line(std::string_view subject_line, std::string_view name, TitleLine& title);

// The fields of the headers are cut from the text of a line and hold no newline.
struct BoardHeader {
  std::string_view item_number;
  std::string_view board_label;
  std::string_view sender_id;
  std::string_view post_date;
  std::string_view post_time;
  int line_count = 0;
  std::string_view title_line;
};

struct MailHeader {
  std::string_view item_number;
  std::string_view sender_id;
  std::string_view sender_name;
  std::string_view receiver_id;
  std::string_view receiver_name;
  std::string_view post_date;
  std::string_view post_time;
  std::string_view title_line;
};

// The four header lines of a board item; widths are minimum widths and nothing is cut.
void write_board_header(common::TextWriter& writer, const BoardHeader& header);
// The room that write_board_header and write_mail_header ask the writer for: every byte of the
// header, and the padding slack of 16 bytes after them, which padding may write over.
std::size_t board_header_room(const BoardHeader& header);
std::size_t mail_header_room(const MailHeader& header);
// The headers of the board items for the headlines of one new-message list: they differ only in
// the title line, so the first two lines are made once.
class HeadlineHeaders {
 public:
  explicit HeadlineHeaders(const BoardLabel& board_name);
  // The same bytes as write_board_header with the headline's fixed fields.
  void write(common::TextWriter& writer, std::string_view title_line) const;
  // Those bytes at `to`, which has room for max_header_bytes; answers their count.
  std::size_t put(char* to, std::string_view title_line) const;

  static constexpr std::size_t top_room = 240;

 private:
  std::array<char, top_room> top_;
  std::size_t top_size_ = 0;
};
// The header lines of a mail item, with their empty lines.
void write_mail_header(common::TextWriter& writer, const MailHeader& header);
// The bytes that write_board_header and write_mail_header write, at `to`, which has room for
// max_header_bytes; each answers their count. For -u, which knows an item by them.
inline constexpr std::size_t max_header_bytes = 1024;
std::size_t put_board_header(char* to, const BoardHeader& header);
std::size_t put_mail_header(char* to, const MailHeader& header);

}  // namespace morlex
