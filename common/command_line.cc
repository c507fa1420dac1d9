#include "common/command_line.h"

#include "common/ascii.h"

namespace common {

namespace {

using ascii::lower;

bool is_letter_of(char c, std::string_view letters) {
  return letters.find(lower(c)) != std::string_view::npos;
}

// Whether every byte after the first of `arg` is a letter of the program's, and there is one.
bool only_program_letters(std::string_view arg, const CommandLineRules& rules) {
  if (arg.size() < 2) return false;
  for (const char c : arg.substr(1)) {
    if (!is_letter_of(c, rules.letters)) return false;
  }
  return true;
}

// Whether a leading argument is a switch rather than the input's path.
bool is_leading_switch(std::string_view arg, const CommandLineRules& rules) {
  if (arg.empty()) return false;
  if (arg[0] == '-') return true;
  if (arg[0] != '/') return false;
  if (rules.slash_always_starts_a_switch) {
    return rules.slash_starts_switches || arg.size() == 2;
  }
  return only_program_letters(arg, rules);
}

// Whether the output's path is a switch typed in the wrong place: "-" and anything after it
// but "-" alone, standard output; "/" and the program's letters where "/" starts switches.
bool is_misplaced_switch(std::string_view arg, const CommandLineRules& rules) {
  if (arg.empty() || arg == "-") return false;
  if (arg[0] == '-') return true;
  return arg[0] == '/' && rules.slash_starts_switches && only_program_letters(arg, rules);
}

// The letters that switch `arg` gives, added to `given`; false when it gives the usage text.
bool take_switch(std::string_view arg, const CommandLineRules& rules, std::string& given) {
  const std::string_view letters = arg.substr(1);
  if (letters.empty() || !is_letter_of(letters[0], rules.letters)) return false;
  bool all = true;
  for (const char c : letters) all = all && is_letter_of(c, rules.letters);
  for (const char c : all ? letters : letters.substr(0, 1)) {
    if (given.find(lower(c)) == std::string::npos) given += lower(c);
  }
  return true;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args,
                               const CommandLineRules& rules) {
  CommandLine command;
  if (args.size() >= 2 && (args[1] == "--help" || args[1] == "--version")) {
    command.action = args[1] == "--help" ? CommandLine::Action::help : CommandLine::Action::version;
    return command;
  }
  std::size_t next = 1;
  std::string given;
  for (; next < args.size() && is_leading_switch(args[next], rules); ++next) {
    if (!take_switch(args[next], rules, given)) return command;
  }
  const std::size_t paths = args.size() - next;
  if (paths < 2 || (paths > 2 && !rules.more_arguments_passed_over)) return command;
  // The input cannot be "-" or a switch: the switches would have taken it. Standard output
  // is "-" alone.
  const std::string& infile = args[next];
  const std::string& outfile = args[next + 1];
  if (is_misplaced_switch(outfile, rules)) return command;
  command.action = CommandLine::Action::run;
  for (const char c : rules.letters) {
    if (given.find(c) != std::string::npos) command.switches += c;
  }
  command.infile = infile;
  command.outfile = outfile;
  return command;
}

}  // namespace common
