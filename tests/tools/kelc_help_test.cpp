// Every kelc command and command group answers --help; a mistyped command
// or subcommand is named with the nearest one.
#include "run_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace kelc::test {
namespace {

using ::testing::HasSubstr;

// Runs the built kelc binary with the given arguments and returns its exit code with the captured
// stdout and stderr.
ProgramResult kelc(const std::vector<std::string>& args) { return run_program(program_path("kelc"), args); }

// The command words of the overview ("machine up", "ctl", ...).
std::vector<std::string> listed_commands() {
  std::vector<std::string> commands;
  std::istringstream in(kelc({"--help"}).out);
  bool in_list = false;
  for (std::string line; std::getline(in, line);) {
    // Only lines between the "commands:" header and the next blank line are read; anything before
    // the header is ignored.
    if (line == "commands:") in_list = true;
    else if (in_list && line.empty()) break;
    else if (in_list) {
      std::istringstream words(line);
      std::string first, second;
      words >> first;
      const auto at = line.find(first) + first.size();
      // Exactly one space after the first word joins the next word into the command, so "machine
      // up  ..." gives "machine up". Two or more spaces begin the description, so "list  ..."
      // stays "list".
      if (line.compare(at, 1, " ") == 0 && line.compare(at + 1, 1, " ") != 0) {
        words >> second;
        first += " " + second;
      }
      commands.push_back(first);
    }
  }
  return commands;
}

TEST(KelcHelp, EveryCommandAndGroupAnswersHelp) {
  const auto commands = listed_commands();
  // The overview must list at least these; every listed command, including any others, is then
  // checked for its own usage line.
  for (const char* expected : {"machine up", "machine status", "reg query", "list", "ctl", "eeprom", "backup",
                               "restore", "calibrate", "displays"})
    EXPECT_THAT(commands, ::testing::Contains(expected));
  for (const auto& command : commands) {
    std::vector<std::string> args;
    std::istringstream words(command);
    // Splits "machine up" back into separate arguments, so kelc sees a group and a subcommand
    // rather than one word with a space.
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    const auto help = kelc(args);
    EXPECT_EQ(help.exit_code, 0) << command;
    EXPECT_THAT(help.out, HasSubstr("usage: kelc " + command)) << command;
  }
  // The groups themselves, not just their subcommands, must answer --help with a subcommand list.
  for (const char* group : {"machine", "reg"}) {
    const auto help = kelc({group, "--help"});
    EXPECT_EQ(help.exit_code, 0) << group;
    EXPECT_THAT(help.out, HasSubstr("subcommands:")) << group;
  }
  // "machine down" is not among the required commands above, so its presence is checked in the
  // group's help instead.
  EXPECT_THAT(kelc({"machine", "--help"}).out, HasSubstr("  machine down"));
}

struct Mistyped {
  std::vector<std::string> args;
  const char* suggestion;
};

TEST(KelcHelp, AMistypedCommandNamesTheNearestOne) {
  // Each misspelling is one or two letters off its command, both inside groups and at top level;
  // kelc must exit with 2 and name the intended command on stderr.
  for (const Mistyped& m : {Mistyped{{"machine", "stat"}, "did you mean \"machine status\"?"},
                            Mistyped{{"machine", "dwon"}, "did you mean \"machine down\"?"},
                            Mistyped{{"reg", "qeury"}, "did you mean \"reg query\"?"},
                            Mistyped{{"lst"}, "did you mean \"list\"?"},
                            Mistyped{{"eprom"}, "did you mean \"eeprom\"?"},
                            Mistyped{{"backpu"}, "did you mean \"backup\"?"}}) {
    const auto result = kelc(m.args);
    EXPECT_EQ(result.exit_code, 2) << m.args[0];
    EXPECT_THAT(result.err, HasSubstr(m.suggestion));
  }
  // A group given without a subcommand is also a usage error, and its message lists the group's
  // subcommands.
  const auto bare = kelc({"machine"});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_THAT(bare.err, HasSubstr("machine up"));
}

}  // namespace
}  // namespace kelc::test
