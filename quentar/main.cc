#include <string>
#include <vector>

#include "common/platform.h"
#include "quentar/driver.h"

int main(int argc, char** argv) {
  common::handle_signals();
  const std::vector<std::string> args(argv, argv + argc);
  common::ConsoleSink console;
  const int status = quentar::run(args, console);
  console.flush();
  return status;
}
