// The quentar program: its command line, its files and its exit status.
#pragma once

#include <string>
#include <vector>

#include "common/platform.h"
#include "common/standard_streams.h"

namespace quentar {

// Runs quentar with the command line `args` (the program's name first), showing its console
// texts on `streams`. Returns the exit status: 0 when the command script was appended and for
// --help and --version, 1 for the usage text and most fatal messages, 255 when the script could
// not be written.
int run(const std::vector<std::string>& args, common::StandardStreams& streams);

}  // namespace quentar
