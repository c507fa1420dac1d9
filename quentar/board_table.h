// The board table from the settings file QUENTAR.CFG: which board of the host a reply file is
// posted on, chosen by the reply file's name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_io.h"
#include "common/fatal.h"

namespace quentar {

// One entry of the settings file: a file-name pattern and the board code it stands for.
struct Board {
  std::string pattern;
  std::string code;
};

using BoardTable = std::vector<Board>;

// The most a settings file may hold: far more than a member has boards, and a bound for a file
// that never ends (a device, a file that another program keeps writing).
inline constexpr std::size_t max_settings_bytes = 65536;
inline constexpr std::size_t max_boards = 1000;
// The longest board code the host takes.
inline constexpr std::size_t max_board_code_bytes = 2;

// Reads the whole settings file as DOS text into `boards`, one entry per line in file order:
// the pattern up to the first TAB, then after one or more TABs the code up to the next TAB or
// the line's end (what follows that TAB is a remark). Lines up to 4 KiB are taken whole, and
// the last one counts without a newline too; a longer line matches no reply and is passed over
// without being kept. A line that begins with ";" is a comment; any other line without a TAB,
// a blank one included, holds no entry and is passed over. The answer is the message that
// refuses the file, none when its table is whole: a board code that the host would not take
// as one (more than max_board_code_bytes, a ";" that would split the command, or a control
// character) is bad_board_code with its line number as detail; more than max_settings_bytes
// of text (its carriage returns aside) or max_boards entries is settings_too_large, found
// before more is read; a failed read is cannot_read.
std::optional<common::Fatal> load_board_table(common::ByteSource& settings, BoardTable& boards);

// The index of the first entry that fits the reply file at `path`. Its name is the part after
// the last "\", "/" or drive colon and before the last dot, cut to 8 bytes on a character
// boundary, less the digits at its end; it must equal the pattern less one final "?", case
// counting. None when no entry fits.
std::optional<std::size_t> find_board_for_file(const BoardTable& boards, std::string_view path);

}  // namespace quentar
