#include <cstdio>
#include <string>
#include <vector>

#include "common/out_of_memory.h"
#include "common/platform.h"
#include "quentar/driver.h"
#include "quentar/messages.h"

namespace {

// Memory that runs out before the console is set up (for the arguments, the streams) ends the
// run with the message on standard error, plain, as no console says yet how to show it.
void show_out_of_memory(void*) {
  std::fputs("    ", stderr);
  std::fwrite(quentar::fatal_texts[quentar::out_of_memory].data(), 1,
              quentar::fatal_texts[quentar::out_of_memory].size(), stderr);
  std::fputs("\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const common::OutOfMemoryEnd before_console(show_out_of_memory, nullptr);
  common::handle_signals();
  const std::vector<std::string> args(argv, argv + argc);
  common::StandardStreams streams;
  const int status = quentar::run(args, streams);
  streams.flush();
  return status;
}
