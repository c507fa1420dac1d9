#include <string>
#include <vector>

#include "common/platform.h"
#include "morlex/driver.h"

int main(int argc, char** argv) {
  common::handle_signals();
  const std::vector<std::string> args(argv, argv + argc);
  common::ConsoleSink console;
  const int status = morlex::run(args, console, common::console_uses_utf8());
  console.flush();
  return status;
}
