// Fuzz target: the settings file parsed into the board table, and a name looked up in it.
// The first byte gives the length of the reply file's name that follows; the rest is the
// settings file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/byte_io.h"
#include "common/fatal.h"
#include "quentar/board_table.h"
#include "quentar/line_tests.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::size_t name_size = static_cast<unsigned char>(input[0]) % 40;
  input.remove_prefix(1);
  const std::string_view name = input.substr(0, name_size);
  input.remove_prefix(name.size());

  common::MemorySource first_source(input);
  quentar::BoardTable boards;
  const std::optional<common::Fatal> refused = quentar::load_board_table(first_source, boards);
  common::MemorySource second_source(input);
  quentar::BoardTable again;
  const std::optional<common::Fatal> refused_again =
      quentar::load_board_table(second_source, again);
  fuzz::check(refused.has_value() == refused_again.has_value() &&
                  (!refused || (refused->index == refused_again->index &&
                                refused->detail == refused_again->detail)),
              "the same settings file is refused alike");
  if (refused) return 0;
  fuzz::check(boards.size() == again.size(), "the same settings file loads the same table");
  for (std::size_t i = 0; i < boards.size(); ++i) {
    fuzz::check(boards[i].pattern == again[i].pattern && boards[i].code == again[i].code,
                "the same settings file loads the same entries");
    fuzz::check(boards[i].pattern.find('\t') == std::string::npos &&
                    boards[i].code.find('\t') == std::string::npos &&
                    boards[i].code.find('\n') == std::string::npos,
                "no TAB or newline inside a pattern or a code");
    fuzz::check(boards[i].code.size() <= quentar::max_board_code_bytes &&
                    boards[i].code.find(';') == std::string::npos &&
                    quentar::is_typed_text(boards[i].code),
                "a loaded code is one the host takes");
  }
  const std::optional<std::size_t> found = quentar::find_board_for_file(boards, name);
  fuzz::check(!found || *found < boards.size(), "the lookup answers an entry of the table");
  return 0;
}
