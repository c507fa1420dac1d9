#include <string>
#include <vector>

#include "common/files.h"
#include "common/out_of_memory.h"
#include "common/platform.h"
#include "common/standard_streams.h"
#include "morlex/driver.h"
#include "morlex/messages.h"

namespace {

// Memory that runs out before the console is set up (for the arguments, the streams) ends the
// run with the message on standard error, plain, as no console says yet how to show it.
void show_out_of_memory(void*) {
  common::show_plain_message(morlex::fatal_texts[morlex::out_of_memory]);
}

}  // namespace

int main(int argc, char** argv) {
  const common::OutOfMemoryEnd before_console(show_out_of_memory, nullptr);
  common::handle_signals();
  const std::vector<std::string> args = common::arguments(argc, argv);
  common::StandardStreams streams;
  const int status = morlex::run(args, streams);
  streams.flush();
  return status;
}
