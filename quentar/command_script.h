// The command script that posts one reply file on the host: a header command chosen by the
// reply file's first line, the rest of the file, and the lines "//" and "s" that close the
// host's editor and send the message.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "common/memory_model.h"
#include "common/text_writer.h"

namespace quentar {

// Reply files up to this size have their script composed whole before it is appended.
inline constexpr std::uint64_t one_write_limit = common::memory_model::one_script_write_bytes;

// Appends the command script of the reply file to `script_file`, for the board code
// `board_code`; `reply_size` is the reply file's size when known. A reply file of at most
// `largest_in_one_write` bytes has its script composed whole and appended in one write. A
// larger one, or one of unknown size (a pipe, which `reply_file` then keeps so that it can go
// back to its start), is read through once for every check that can refuse it, then
// read again from its start while its script goes out in groups, so the script is never held
// whole. Either way a run that fails leaves the output file as it was, and the answer is its
// fatal message: a refused reply file (as write_command_script), a failed read, a failed write
// (cannot_cut_back when its part could not be taken back), or memory for the script that ran
// out. None once the script is in the file.
std::optional<common::Fatal> append_command_script(
    common::ByteSource& reply_file, std::optional<std::uint64_t> reply_size,
    std::string_view board_code, common::ByteSink& script_file,
    std::uint64_t largest_in_one_write = one_write_limit);

// Reads the reply file as DOS text and writes its whole command script to `script` as one
// item, for the board code `board_code`. A reply file that would give a script the host
// misreads is refused before the item ends, so nothing of it reaches the output; the answer is
// the message for an empty file, a reply title without a usable number, a ";" that would split
// the header command, or a line "//" that would end the message early (its line number as
// detail), or cannot_read for a failed read. A failed write stops it too, and `script` keeps
// that failure.
std::optional<common::Fatal> write_command_script(common::ByteSource& reply_file,
                                                  std::string_view board_code,
                                                  common::TextWriter& script);

}  // namespace quentar
