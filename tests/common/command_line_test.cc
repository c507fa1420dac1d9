#include "common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = common::CommandLine::Action;

struct Row {
  std::vector<std::string> args;  // after the program's name
  Action action;
  std::string switches = "";
  std::string infile = "";
  std::string outfile = "";
};

void check(const common::CommandLineRules& rules, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& arg : row.args) shown += " [" + arg + "]";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {"program"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const common::CommandLine command = common::parse_command_line(args, rules);
    EXPECT_EQ(command.action, row.action);
    if (row.action != Action::run) continue;
    EXPECT_EQ(command.switches, row.switches);
    EXPECT_EQ(command.infile, row.infile);
    EXPECT_EQ(command.outfile, row.outfile);
  }
}

// morlex on a system where "/" separates directories: -c and -v, and what follows the two
// paths is passed over.
TEST(CommandLine, MorlexSwitchesInAnyOrderAndCase) {
  check({"cv", false, true, true},
        {
            {{}, Action::usage},
            {{"in"}, Action::usage},
            {{"in", "out"}, Action::run, "", "in", "out"},
            {{"in", "out", "more"}, Action::run, "", "in", "out"},
            {{"-c", "in", "out"}, Action::run, "c", "in", "out"},
            {{"-C", "in", "out"}, Action::run, "c", "in", "out"},
            {{"/c", "in", "out"}, Action::run, "c", "in", "out"},
            {{"-v", "in", "out"}, Action::run, "v", "in", "out"},
            {{"-cv", "in", "out"}, Action::run, "cv", "in", "out"},
            {{"-vc", "in", "out"}, Action::run, "cv", "in", "out"},
            {{"-vC", "in", "out"}, Action::run, "cv", "in", "out"},
            {{"-VV", "in", "out"}, Action::run, "v", "in", "out"},
            {{"-ccv", "in", "out"}, Action::run, "cv", "in", "out"},
            {{"-v", "-c", "in", "out"}, Action::run, "cv", "in", "out"},
            {{"-c", "-v", "in", "out"}, Action::run, "cv", "in", "out"},
            // Only the first letter counts in a switch that holds other letters.
            {{"-cx", "in", "out"}, Action::run, "c", "in", "out"},
            {{"-cvx", "in", "out"}, Action::run, "c", "in", "out"},
            {{"-vcx", "in", "out"}, Action::run, "v", "in", "out"},
            {{"-x", "in", "out"}, Action::usage},
            {{"-xc", "in", "out"}, Action::usage},
            {{"-c", "-x", "in", "out"}, Action::usage},
            {{"-", "in", "out"}, Action::usage},
            {{"-c", "-", "out"}, Action::usage},
            {{"-c", "in"}, Action::usage},
            {{"-c"}, Action::usage},
            // A path of more than "/" and one letter is a path here.
            {{"/cv", "in", "out"}, Action::run, "", "/cv", "in"},
            {{"/tmp/capture.log", "/tmp/pcvan.log"},
             Action::run,
             "",
             "/tmp/capture.log",
             "/tmp/pcvan.log"},
            {{"in", "/c"}, Action::run, "", "in", "/c"},
            // The output "-" is standard output; any other switch in its place is refused.
            {{"in", "-"}, Action::run, "", "in", "-"},
            {{"-c", "in", "-"}, Action::run, "c", "in", "-"},
            {{"in", "-v"}, Action::usage},
            {{"in", "-c"}, Action::usage},
            {{"-c", "in", "-cv"}, Action::usage},
            {{"in", "-x"}, Action::usage},
            {{"in", "--"}, Action::usage},
            {{"--help"}, Action::help},
            {{"--help", "in", "out"}, Action::help},
            {{"--version"}, Action::version},
            {{"-c", "--help", "in", "out"}, Action::usage},
            {{"--other", "in", "out"}, Action::usage},
        });
}

// Where "/" starts switches (Windows, MS-DOS), every leading argument that begins with it is
// one of morlex's; an output of "/" and morlex's letters is a switch in the wrong place, and
// any other a path.
TEST(CommandLine, SlashStartsSwitchesWhereItDoes) {
  check({"cv", true, true, true},
        {
            {{"/c", "in", "out"}, Action::run, "c", "in", "out"},
            {{"/cv", "in", "out"}, Action::run, "cv", "in", "out"},
            {{"/V", "-C", "in", "out"}, Action::run, "cv", "in", "out"},
            {{"/x", "in", "out"}, Action::usage},
            {{"/tmp/capture.log", "out"}, Action::usage},
            {{"in", "/c"}, Action::usage},
            {{"in", "/v"}, Action::usage},
            {{"in", "/Cv"}, Action::usage},
            {{"in", "-x"}, Action::usage},
            {{"in", "/dev/full"}, Action::run, "", "in", "/dev/full"},
            {{"in", "/vault/pcvan.log"}, Action::run, "", "in", "/vault/pcvan.log"},
            {{"in", "out\\pcvan.log"}, Action::run, "", "in", "out\\pcvan.log"},
        });
}

// quentar: -v alone, and exactly two paths. It had no switch before -v, so a leading argument
// of "/" and more than its letter is the reply file's path, on every system.
TEST(CommandLine, QuentarTakesTwoPathsAndV) {
  for (const bool slash_starts_switches : {false, true}) {
    SCOPED_TRACE(slash_starts_switches ? "/ starts switches" : "/ separates directories");
    check({"v", slash_starts_switches, false, false},
          {
              {{"/vv", "in", "out"}, Action::run, "v", "in", "out"},
              {{"/tmp/reply1.txt", "out"}, Action::run, "", "/tmp/reply1.txt", "out"},
              {{"/x", "out"}, Action::run, "", "/x", "out"},
              {{"in", "/dev/full"}, Action::run, "", "in", "/dev/full"},
          });
  }
  check({"v", true, false, false}, {{{"in", "/v"}, Action::usage}});
  check({"v", false, false, false}, {
                                        {{"in", "out"}, Action::run, "", "in", "out"},
                                        {{"-v", "in", "out"}, Action::run, "v", "in", "out"},
                                        {{"-V", "in", "out"}, Action::run, "v", "in", "out"},
                                        {{"/v", "in", "out"}, Action::run, "v", "in", "out"},
                                        {{"in", "out", "more"}, Action::usage},
                                        {{"-v", "in"}, Action::usage},
                                        {{"in", "-v"}, Action::usage},
                                        {{"-c", "in", "out"}, Action::usage},
                                        {{"in", "-c"}, Action::usage},
                                        {{"-", "out"}, Action::usage},
                                        {{"in", "-"}, Action::run, "", "in", "-"},
                                    });
}

}  // namespace
