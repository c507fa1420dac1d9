// What -u knows of the items an output already holds, and of those the run has written: the
// first 128 bits of a digest of each (digest.h), in a table that grows as it fills, so each item
// takes at most 43 bytes of memory (16 for its key, with the table kept more than three eighths
// full). The output is read once, at the start of the run, a line at a time; a line is held
// only as far as its first 1000 bytes, which no line that names an item passes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "common/byte_io.h"
#include "morlex/digest.h"

namespace morlex {

class SeenItems {
 public:
  // Adds `key`; true when it was not there before.
  bool insert(const ItemKey& key);
  bool contains(const ItemKey& key) const;
  std::size_t size() const { return size_; }

 private:
  std::size_t slot_of(const ItemKey& key) const;
  void grow();

  // Empty slots hold the key {0, 0}; a real key of that value is kept in has_zero_.
  std::unique_ptr<ItemKey[]> slots_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  bool has_zero_ = false;
};

// The key of a PC-VAN log item by its header lines in file form (CR LF), and of a mail message
// by its Message-ID ("<...>").
inline ItemKey pcvan_item_key(std::string_view header) { return item_key_of(header); }
inline ItemKey message_id_key(std::string_view message_id) { return item_key_of(message_id); }

// Adds to `seen` the key of every item of the PC-VAN log read from `log`: a board item's four
// header lines ("#..."/9999, "★タイトル (", its title line, "★内容") and a mail item's seven
// ("#..." with its date, an empty line, "発信者：", "受信者：", an empty line, "文書名：", an
// empty line). False when a read failed.
bool read_pcvan_items(common::ByteSource& log, SeenItems& seen);
// Adds the Message-ID of every message of the mbox read from `mbox`: the messages begin after
// the "From " lines, and each one's header ends at its first empty line. False when a read
// failed.
bool read_mbox_ids(common::ByteSource& mbox, SeenItems& seen);
// Adds the Message-ID of the one message read from `message` (a file of a Maildir).
bool read_message_id(common::ByteSource& message, SeenItems& seen);

}  // namespace morlex
