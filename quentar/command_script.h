// The command script that posts one reply file on the host: a header command chosen by the
// reply file's first line, the rest of the file, and the lines "//" and "s" that close the
// host's editor and send the message.
#pragma once

#include <string_view>

#include "common/byte_io.h"
#include "common/text_writer.h"

namespace quentar {

// Reads the reply file as DOS text and writes its whole command script to `script` as one
// item, for the board code `board_code`. A reply file that would give a script the host
// misreads is refused before the item ends, so nothing of it reaches the output: common::Fatal
// for an empty file, a reply title without a usable number, a ";" that would split the header
// command, or a line "//" that would end the message early (its line number as detail).
// Throws common::ReadError.
void write_command_script(common::ByteSource& reply_file, std::string_view board_code,
                          common::TextWriter& script);

}  // namespace quentar
