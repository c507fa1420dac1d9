// An input that cannot seek (a pipe, a terminal), read so that a reader can still go back to a
// mark. The bytes from the mark on are kept as they come: in memory up to a bound, then in an
// unnamed temporary file. They go once the reader says it will not come back and has read
// them again, so memory stays within the bound however long the input is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/byte_io.h"
#include "common/function_ref.h"
#include "common/memory_model.h"

namespace common {

// Bytes kept in memory before they go to a temporary file.
inline constexpr std::size_t kept_in_memory = memory_model::kept_in_memory_bytes;

class RereadableSource final : public ByteSource {
 public:
  using ScratchOpener = FunctionRef<std::unique_ptr<ScratchFile>()>;

  // Reads `input` forward only. `open_scratch` (which must outlive this source) gives the
  // temporary file when more than `memory_bound` bytes are to be kept; a null file, and a failed
  // read of `input` or of the file, fail this source.
  RereadableSource(ByteSource& input, ScratchOpener open_scratch,
                   std::size_t memory_bound = kept_in_memory);

  std::size_t read(char* buffer, std::size_t capacity) override;
  // Goes back into what is kept since the last keep_from(), or stays where it is; any other
  // offset fails the source.
  void seek(std::uint64_t offset) override;
  // Only the last call counts: what came before its offset is no longer kept.
  void keep_from(std::uint64_t offset, std::string_view held) override;
  void stop_keeping() override;

 private:
  bool nothing_kept() const { return kept_start_ == input_offset_; }
  // Adds bytes that follow the kept ones, at offset `at` of the input; false when the
  // temporary file cannot be had or written.
  bool append_kept(std::uint64_t at, const char* bytes, std::size_t count);
  // Copies `count` kept bytes from `offset` of the input; false when the temporary file
  // cannot be read.
  bool copy_kept(std::uint64_t offset, char* to, std::size_t count);
  void drop_kept_before(std::uint64_t offset);
  void drop_all_kept();

  ByteSource& input_;
  ScratchOpener open_scratch_;
  std::size_t memory_bound_;
  std::uint64_t input_offset_ = 0;  // of the next byte the input gives
  std::uint64_t offset_ = 0;        // of the next byte this source gives
  bool input_done_ = false;
  bool keeping_ = false;
  // The bytes from kept_start_ to input_offset_ are kept: in memory_ from memory_front_ on, or,
  // once scratch_ is open, in it, the byte at offset k of the input at k - scratch_base_.
  std::uint64_t kept_start_ = 0;
  std::vector<char> memory_;
  std::size_t memory_front_ = 0;
  std::unique_ptr<ScratchFile> scratch_;
  std::uint64_t scratch_base_ = 0;
};

}  // namespace common
