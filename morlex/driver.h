// The morlex program: its command line, its files and its exit status.
#pragma once

#include <string>
#include <vector>

#include "common/byte_io.h"

namespace morlex {

// Runs morlex with the command line `args` (the program's name first), printing to `console`
// in UTF-8 or Shift-JIS. Returns the exit status: 0 when the conversion ran to the end, 1 for
// the usage text and most fatal messages, 255 when the PC-VAN log could not be written.
int run(const std::vector<std::string>& args, common::ByteSink& console, bool utf8_console);

}  // namespace morlex
