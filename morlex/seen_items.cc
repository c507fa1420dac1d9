#include "morlex/seen_items.h"

#include <array>
#include <string>

#include "common/ascii.h"
#include "morlex/texts.h"

namespace morlex {

namespace {

// The most of a line that is held.
constexpr std::size_t held_line_bytes = 1000;

// The lines of a source, each with its LF (the last maybe without one), held up to
// held_line_bytes.
class LineSplitter {
 public:
  explicit LineSplitter(common::ByteSource& source) : source_(source) {}
  // The next line, in `line`; false at the end or when a read failed (failed()).
  bool next(std::string& line);
  bool failed() const { return source_.failed(); }

 private:
  common::ByteSource& source_;
  std::array<char, 1 << 16> block_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

bool LineSplitter::next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (at_ == size_) {
      if (ended_) return any;
      size_ = source_.read(block_.data(), block_.size());
      at_ = 0;
      if (size_ == 0) {
        ended_ = true;
        return any;
      }
    }
    any = true;
    const std::string_view rest(block_.data() + at_, size_ - at_);
    const std::size_t lf = rest.find('\n');
    const std::size_t take = lf == std::string_view::npos ? rest.size() : lf + 1;
    if (line.size() < held_line_bytes) {
      line.append(rest.substr(0, std::min(take, held_line_bytes - line.size())));
    }
    at_ += take;
    if (lf != std::string_view::npos) return true;
  }
}

// "#" and at most four bytes more, then "/9999" and the full-width space.
bool is_board_top(std::string_view line) {
  if (!line.starts_with("#")) return false;
  for (std::size_t at = 1; at <= 5 && at < line.size(); ++at) {
    if (line.substr(at, 5) == "/9999" && line.substr(at + 5, 2) == texts::full_width_space.cp932) {
      return true;
    }
  }
  return false;
}

// The Message-ID in a header field, folded or not: from its "<" to its ">", blanks left out.
bool is_message_id_field(std::string_view field) {
  return common::ascii::starts_with_either_case(field, "message-id:");
}
void add_message_id(std::string_view field, SeenItems& seen) {
  const std::size_t open = field.find('<');
  const std::size_t close = field.find('>', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return;
  std::string id;
  for (const char c : field.substr(open, close + 1 - open)) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') id += c;
  }
  seen.insert(message_id_key(id));
}

// Reads one message's header from `lines`, the line after the "From " line or the first of the
// file, and adds its Message-ID. Answers at its empty line, or with `line` holding the next
// "From " line when one comes first.
void read_header(LineSplitter& lines, std::string& line, SeenItems& seen, bool& from_line) {
  std::string field;
  from_line = false;
  const auto end_field = [&] {
    if (is_message_id_field(field)) add_message_id(field, seen);
    field.clear();
  };
  while (lines.next(line)) {
    if (line == "\n" || line == "\r\n") break;
    if (line.starts_with("From ")) {
      from_line = true;
      break;
    }
    if (line[0] == ' ' || line[0] == '\t') {
      if (field.size() < held_line_bytes) field += line;
      continue;
    }
    end_field();
    field = line;
  }
  end_field();
}

}  // namespace

std::size_t SeenItems::slot_of(const ItemKey& key) const {
  std::size_t slot = static_cast<std::size_t>(key.low) & (capacity_ - 1);
  while (!(slots_[slot] == ItemKey{}) && !(slots_[slot] == key))
    slot = (slot + 1) & (capacity_ - 1);
  return slot;
}

void SeenItems::grow() {
  const std::size_t capacity = capacity_ == 0 ? 1024 : 2 * capacity_;
  std::unique_ptr<ItemKey[]> old = std::move(slots_);
  const std::size_t old_capacity = capacity_;
  slots_.reset(new ItemKey[capacity]());
  capacity_ = capacity;
  for (std::size_t i = 0; i < old_capacity; ++i) {
    if (!(old[i] == ItemKey{})) slots_[slot_of(old[i])] = old[i];
  }
}

bool SeenItems::insert(const ItemKey& key) {
  if (key == ItemKey{}) {
    if (has_zero_) return false;
    has_zero_ = true;
    ++size_;
    return true;
  }
  // At most three quarters full.
  if (4 * (size_ + 1) > 3 * capacity_) grow();
  const std::size_t slot = slot_of(key);
  if (slots_[slot] == key) return false;
  slots_[slot] = key;
  ++size_;
  return true;
}

bool SeenItems::contains(const ItemKey& key) const {
  if (key == ItemKey{}) return has_zero_;
  return capacity_ != 0 && slots_[slot_of(key)] == key;
}

// The last seven lines read are kept, so that the header of either kind of item is seen whole
// once its last line has been read.
bool read_pcvan_items(common::ByteSource& log, SeenItems& seen) {
  LineSplitter lines(log);
  std::array<std::string, 7> last;
  std::size_t count = 0;
  std::string line;
  const auto back = [&](std::size_t k) -> const std::string& { return last[(count - 1 - k) % 7]; };
  const std::string content_line = std::string(texts::content_mark.cp932) + "\r\n";
  while (lines.next(line)) {
    last[count % 7] = line;
    ++count;
    if (count >= 4 && back(0) == content_line && back(2).starts_with(texts::title_mark.cp932) &&
        is_board_top(back(3))) {
      seen.insert(pcvan_item_key(back(3) + back(2) + back(1) + back(0)));
    }
    if (count >= 7 && back(0) == "\r\n" && back(1).starts_with(texts::document_mark.cp932) &&
        back(2) == "\r\n" && back(3).starts_with(texts::receiver_mark.cp932) &&
        back(4).starts_with(texts::sender_mark.cp932) && back(5) == "\r\n" &&
        back(6).starts_with("#")) {
      seen.insert(
          pcvan_item_key(back(6) + back(5) + back(4) + back(3) + back(2) + back(1) + back(0)));
    }
  }
  return !lines.failed();
}

bool read_mbox_ids(common::ByteSource& mbox, SeenItems& seen) {
  LineSplitter lines(mbox);
  std::string line;
  bool from_line = false;
  bool more = lines.next(line);
  while (more) {
    if (!line.starts_with("From ")) {
      more = lines.next(line);
      continue;
    }
    read_header(lines, line, seen, from_line);
    more = from_line || lines.next(line);
  }
  return !lines.failed();
}

bool read_message_id(common::ByteSource& message, SeenItems& seen) {
  LineSplitter lines(message);
  std::string line;
  bool from_line = false;
  read_header(lines, line, seen, from_line);
  return !lines.failed();
}

}  // namespace morlex
