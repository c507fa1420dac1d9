// The board table from the settings file QUENTAR.CFG: which board of the host a reply file is
// posted on, chosen by the reply file's name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_io.h"

namespace quentar {

// One entry of the settings file: a file-name pattern and the board code it stands for.
struct Board {
  std::string pattern;
  std::string code;
};

using BoardTable = std::vector<Board>;

// Reads the whole settings file as DOS text, one entry per line in file order: the pattern up
// to the first TAB, then after one or more TABs the code up to the next TAB or the line's end
// (what follows that TAB is a remark). Lines up to 4 KiB are taken whole, and the last one
// counts without a newline too; a longer line matches no reply and is passed over without being
// kept. A line that begins with ";" is a comment; any other line without a TAB, a blank one
// included, holds no entry and is passed over. A failed read ends the table there;
// settings.failed() then tells it from the end of the file.
BoardTable load_board_table(common::ByteSource& settings);

// The index of the first entry that fits the reply file at `path`. Its name is the part after
// the last "\", "/" or drive colon and before the last dot, cut to 8 bytes on a character
// boundary, less the digits at its end; it must equal the pattern less one final "?", case
// counting. None when no entry fits.
std::optional<std::size_t> find_board_for_file(const BoardTable& boards, std::string_view path);

}  // namespace quentar
