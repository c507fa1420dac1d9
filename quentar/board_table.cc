#include "quentar/board_table.h"

#include "common/line.h"
#include "common/sjis.h"
#include "common/text_reader.h"
#include "quentar/line_tests.h"
#include "quentar/messages.h"

namespace quentar {

namespace {

// The longest reply-file name that is compared, as on the system the reply files come from.
constexpr std::size_t name_bytes = 8;

void add_entry(std::string_view line, BoardTable& boards);
bool is_board_code(std::string_view code);
std::string_view reply_file_name(std::string_view path);
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A line longer than this holds no entry that any reply file fits (a pattern is compared by
// its first 8 bytes, a code has 2), and is passed over; its bytes beyond the bound are not
// kept.
constexpr std::size_t longest_settings_line = 4096;

std::optional<common::Fatal> load_board_table(common::ByteSource& settings, BoardTable& boards) {
  common::TextReader reader(settings);
  boards.clear();
  std::string line;
  bool too_long = false;
  long line_number = 1;
  std::size_t bytes = 0;
  // The entry of the line read, if any; the message when it refuses the file.
  const auto take_line = [&]() -> std::optional<common::Fatal> {
    const std::size_t before = boards.size();
    if (!too_long) add_entry(line, boards);
    line.clear();
    too_long = false;
    if (boards.size() == before) return std::nullopt;
    if (boards.size() > max_boards) return common::Fatal{settings_too_large};
    if (!is_board_code(boards.back().code)) return common::Fatal{bad_board_code, line_number};
    return std::nullopt;
  };
  common::Line piece;
  while (reader.read_line(piece)) {
    bytes += piece.size;
    if (bytes > max_settings_bytes) return common::Fatal{settings_too_large};
    if (!too_long) line += piece.view();
    if (line.size() > longest_settings_line) {
      too_long = true;
      line.clear();
    }
    if (!piece.has_newline()) continue;
    if (!too_long) line.pop_back();
    if (auto refused = take_line()) return refused;
    ++line_number;
  }
  if (reader.failed()) return common::Fatal{cannot_read};
  if (!line.empty()) return take_line();
  return std::nullopt;
}

std::optional<std::size_t> find_board_for_file(const BoardTable& boards, std::string_view path) {
  const std::string_view name = reply_file_name(path);
  for (std::size_t i = 0; i < boards.size(); ++i) {
    std::string_view pattern = boards[i].pattern;
    if (!pattern.empty() && pattern.back() == '?') pattern.remove_suffix(1);
    if (pattern == name) return i;
  }
  return std::nullopt;
}

namespace {

// Adds the entry that one settings line (without its newline) holds, if any.
void add_entry(std::string_view line, BoardTable& boards) {
  if (!line.empty() && line[0] == ';') return;
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return;
  const std::size_t code_start = line.find_first_not_of('\t', tab);
  std::string_view code;
  if (code_start != std::string_view::npos) {
    code = line.substr(code_start);
    code = code.substr(0, code.find('\t'));
  }
  boards.push_back({std::string(line.substr(0, tab)), std::string(code)});
}

// The code goes into the board command as it is, between "e" and its letter and the ";" that
// ends its field. An empty one is the host's to judge.
bool is_board_code(std::string_view code) {
  return code.size() <= max_board_code_bytes && code.find(';') == std::string_view::npos &&
         is_typed_text(code);
}

// The name by which the reply file at `path` is looked up. The path is walked by whole
// Shift-JIS characters, so a "\" that is the second byte of a double-byte character divides
// nothing.
std::string_view reply_file_name(std::string_view path) {
  std::size_t start = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    start = 2;
  }
  for (std::size_t i = start; i < path.size(); i += common::sjis::char_length(path, i)) {
    if (path[i] == '\\' || path[i] == '/') start = i + 1;
  }
  std::string_view name = path.substr(start);
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); i += common::sjis::char_length(name, i)) {
    if (name[i] == '.') dot = i;
  }
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  name = common::sjis::cut(name, name_bytes);
  while (!name.empty() && is_digit(name.back())) name.remove_suffix(1);
  return name;
}

}  // namespace

}  // namespace quentar
