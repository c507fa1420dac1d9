#include <string>
#include <vector>

#include "common/platform.h"
#include "quentar/driver.h"

int main(int argc, char** argv) {
  common::handle_signals();
  const std::vector<std::string> args = common::arguments(argc, argv);
  common::StandardStreams streams;
  const int status = quentar::run(args, streams);
  streams.flush();
  return status;
}
