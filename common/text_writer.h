// DOS text-mode writing: every newline goes out as CR LF, and output reaches the file in
// whole items, so a failure never leaves part of an item behind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "common/line.h"
#include "common/memory_model.h"

namespace common {

// Collects the text of whole items and hands them to a sink in groups. Each group goes out in
// one write of the sink (between its begin_write() and end_write()), so runs appending to one
// file at the same time never mix inside an item. When a write fails, the part of an item that
// reached the file is taken back; the whole items before it stay. An item too large to hold
// whole can be let out in groups as it is written: its groups all go out in one write of the
// sink, and a failure takes back all of it that went out.
//
// A failed write, or memory for the held items that runs out, is kept (failure()): the whole
// items held then go out first where memory ran out, the item being written is dropped, and
// from then on nothing more is held or handed to the sink, so the caller can stop at its next
// step and report it.
class TextWriter {
 public:
  explicit TextWriter(ByteSink& sink, std::size_t group_bytes = memory_model::script_group_bytes);
  // Ends the sink's write if an item written in groups was left part-way without being
  // taken back.
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Adds text to the item being written; each newline becomes CR LF.
  void write(std::string_view text);
  // Adds a line as one read delivers it, which can hold a newline only at its end; the newline
  // becomes CR LF.
  void write_line(const Line& line);
  // Adds bytes that are already in file form, every newline stored as CR LF, unchanged.
  void write_file_form(std::string_view bytes);
  // Room for up to `bytes` bytes already in file form at the end of what is held, for a caller
  // that puts them there itself; add_written() then adds the ones it put. The room lasts until
  // the next call of the writer. At most max_room bytes: a writer that has failed gives room
  // that is dropped, which it has for that many.
  static constexpr std::size_t max_room = 1024;
  char* room_for(std::size_t bytes) {
    reserve(bytes);
    if (failure_ != Failure::none) return bytes <= capacity_ ? buffer_.get() : discard_.data();
    return buffer_.get() + size_;
  }
  void add_written(std::size_t bytes) {
    if (failure_ == Failure::none) size_ += bytes;
  }
  // Makes room at once for `bytes` more, when about that much is known to come, so a large item
  // is not copied again and again as it grows. Only a hint: without the memory, nothing changes.
  void make_room(std::size_t bytes);
  // Lets the item being written go out before it ends: whenever a group's worth is held, it is
  // handed to the sink, whole items before it included. Until end_item(), a failed write, or
  // take_back_item(), takes back every byte of the item that went out.
  void write_item_in_groups() { item_in_groups_ = true; }
  // Gives up the item being written: what of it went out is taken back from the sink and what
  // is held is dropped. The whole items before it stay. When what went out could not be taken
  // back, the failure is Failure::write_part_left.
  void take_back_item();
  // Ends the item being written: it is whole and may go out with the next group.
  void end_item();
  // Hands every whole item held to the sink. When a write fails, the part of an item that it
  // left in the file is taken back, and the failure is Failure::write, or
  // Failure::write_part_left when it could not be taken back.
  void flush();

  // The first failure met, kept; Failure::none while all is well.
  Failure failure() const { return failure_; }
  bool failed() const { return failure_ != Failure::none; }

 private:
  std::size_t item_ends_back() const { return item_ends_.empty() ? 0 : item_ends_.back(); }
  // Makes room for `more` bytes after those held; first hands out a group's worth of an item
  // written in groups. False when the writer has failed, or fails now for want of memory.
  bool reserve(std::size_t more);
  // Hands the first `bytes` held to the sink: whole items, then maybe the start of the item
  // being written. A failed write takes back the part of an item that went out and is kept.
  void send(std::size_t bytes);
  // Memory ran out for the item being written: the whole items held go out, the rest is
  // dropped.
  void run_out_of_memory();
  // Keeps the first failure and drops everything held.
  void fail(Failure failure);
  // Ends the sink's write, when one is under way.
  void end_write();

  // The buffer's memory comes from malloc, whose failure is answered here, and never from the
  // program's last resort for memory that runs out.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  using Buffer = std::unique_ptr<char[], Free>;
  static Buffer allocate(std::size_t bytes) {
    return Buffer(static_cast<char*>(std::malloc(bytes == 0 ? 1 : bytes)));
  }

  ByteSink& sink_;
  std::size_t group_bytes_;
  Buffer buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;                // bytes held in buffer_
  std::vector<std::size_t> item_ends_;  // where each whole item held in buffer_ ends
  bool item_in_groups_ = false;         // the item being written may go out before it ends
  std::uint64_t item_sent_ = 0;         // bytes of the first item held that already went out
  bool writing_ = false;                // between the sink's begin_write() and end_write()
  Failure failure_ = Failure::none;
  // What a failed writer gives to a caller that puts bytes in itself, when its buffer is gone.
  std::array<char, max_room> discard_;
};

}  // namespace common
