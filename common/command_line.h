// The command line of both programs: switches first, then the two paths.
//
// A leading argument that begins with "-" is a switch. One that begins with "/" is a switch too
// for morlex where "/" starts switches (Windows, MS-DOS; elsewhere only "/" and one letter, so
// that an absolute path can name the input), and for quentar, which had no switches before
// -v, only when its letters are quentar's ("/v"): any other names the reply file. A switch
// whose letters are all the program's (in either case, in any order, as often as they like:
// -cv, -vc, -vC) gives each of them; any other counts by its first letter alone, as -cx counts
// as -c; a switch whose first letter is none of the program's, or that has none ("-", "--help"
// after a switch), gives the usage text. Then come the input path and the output path. The
// input is never "-"; the output "-" is standard output, and an output that is a switch typed
// in the wrong place gives the usage text too, so that it never becomes a file's name: any
// other that begins with "-" ("-v", "-x"), and, where "/" starts switches, "/" and the
// program's letters ("/c", "/v"; "/tmp/out.log" is a path). "--help" or "--version" as the
// first argument asks for that.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

// What one program's command line may hold.
struct CommandLineRules {
  // The program's switch letters, in lower case ("cv" for morlex).
  std::string_view letters;
  // Where "/" starts a switch.
  bool slash_starts_switches = false;
  // Arguments after the two paths are passed over; else they give the usage text.
  bool more_arguments_passed_over = false;
  // Every leading argument that begins with "/" is a switch where "/" starts switches (morlex);
  // else only one of "/" and the program's letters is (quentar).
  bool slash_always_starts_a_switch = false;
};

struct CommandLine {
  enum class Action { usage, help, version, run };
  Action action = Action::usage;
  // The switch letters given, in lower case, each once, in the order of `letters`.
  std::string switches;
  std::string infile;
  std::string outfile;

  bool has(char letter) const { return switches.find(letter) != std::string::npos; }
};

// Reads `args`, the program's name first.
CommandLine parse_command_line(const std::vector<std::string>& args, const CommandLineRules& rules);

}  // namespace common
