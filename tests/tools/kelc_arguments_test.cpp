// Every kelc subcommand explains itself and refuses bad arguments with one
// clear line and exit status 2, before touching the machine.
#include "scratch_root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace kelc::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Entries with more than one word are split into separate arguments by words_of before being run.
const char* kSubcommands[] = {"machine up", "machine down", "machine status", "touch", "fault",
                              "frames",     "reg query",    "reg set",        "dbgview"};

// Splits on any whitespace, so "reg query" becomes two arguments.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(KelcArguments, EverySubcommandHasHelp) {
  for (const char* subcommand : kSubcommands) {
    auto args = words_of(subcommand);
    args.push_back("--help");
    const auto help = run_program(program_path("kelc"), args);
    EXPECT_EQ(help.exit_code, 0) << subcommand;
    // The usage line must begin with the subcommand exactly as listed, single space included.
    EXPECT_THAT(help.out, StartsWith(std::string("usage: kelc ") + subcommand)) << subcommand;
  }
  const auto overview = run_program(program_path("kelc"), {"--help"});
  EXPECT_EQ(overview.exit_code, 0);
  // The top-level help must mention every subcommand, which keeps it and the list above in step.
  for (const char* subcommand : kSubcommands) EXPECT_THAT(overview.out, HasSubstr(subcommand));
}

struct BadArguments {
  std::vector<std::string> args;
  // Only a substring of the first stderr line is required, so wording around it may change.
  const char* expected;
};

TEST(KelcArguments, BadArgumentsGiveOneClearLineAndStatus2) {
  // The cases cover unknown words, extra or missing arguments, number ranges, exclusive flags,
  // fault options, and registry paths, types and data. 16384 and 4294967296 are each one past the
  // allowed maximum.
  const BadArguments cases[] = {
      {{"fly"}, "unknown command \"fly\""},
      {{"machine", "sideways"}, "kelc machine: unknown subcommand \"sideways\""},
      {{"machine", "up", "--bogus"}, "unknown option --bogus"},
      {{"machine", "up", "a.json", "b.json"}, "unexpected argument \"b.json\""},
      {{"touch", "USB_DEVICE0", "1"}, "missing arguments"},
      {{"touch", "USB_DEVICE0", "x", "1"}, "X must be a whole number from 0 to 16383, not \"x\""},
      {{"touch", "USB_DEVICE0", "1", "16384"}, "Y must be a whole number from 0 to 16383"},
      {{"touch", "USB_DEVICE0", "1", "2", "--up", "--tap"}, "--up and --tap exclude each other"},
      {{"fault", "USB_DEVICE0", "melt"}, "unknown fault mode \"melt\""},
      {{"fault", "USB_DEVICE0", "nak", "--ms", "5"}, "--ms applies to the late mode only"},
      {{"fault", "USB_DEVICE0", "nak", "--count", "0"}, "--count must be a whole number from 1"},
      {{"frames", "USB_DEVICE0", "--follow=yes"}, "--follow takes no value"},
      {{"reg", "query", "HKXX\\Software"}, "must start with HKLM\\, HKCU\\ or HKCR\\"},
      {{"reg", "set", "HKLM\\A", "v", "REG_DWORD", "12x"}, "REG_DWORD data must be a 32-bit number"},
      {{"reg", "set", "HKLM\\A", "v", "REG_DWORD", "4294967296"}, "REG_DWORD data must be a 32-bit number"},
      {{"reg", "set", "HKLM\\A", "v", "REG_BINARY", "ABC"}, "REG_BINARY data must be pairs of hex digits"},
      {{"reg", "set", "HKLM\\A", "v", "REG_QWORD", "1"}, "unknown type \"REG_QWORD\""},
      {{"dbgview", "--root"}, "--root needs a value"},
  };
  ScratchRoot root;
  for (const auto& c : cases) {
    const auto result = run_program(program_path("kelc"), c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(result.exit_code, 2) << shown;
    // When stderr has no newline, find returns npos, and substr then takes all of it.
    const std::string first_line = result.err.substr(0, result.err.find('\n'));
    EXPECT_THAT(first_line, StartsWith("kelc")) << shown;
    EXPECT_THAT(first_line, HasSubstr(c.expected)) << shown;
    // Refused arguments print nothing on stdout, so scripts reading stdout see no partial result.
    EXPECT_TRUE(result.out.empty()) << shown;
  }
}

TEST(KelcArguments, ControllerCommandsOnARootNeverBroughtUpSaySo) {
  ScratchRoot root;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"touch", "USB_DEVICE0", "1", "2"}, {"fault", "USB_DEVICE0", "nak"},
        {"frames", "USB_DEVICE0"}}) {
    const auto result = root.kelc(args);
    // Status 1 separates a machine that is missing from badly formed arguments, which give 2.
    EXPECT_EQ(result.exit_code, 1) << args[0];
    EXPECT_THAT(result.err, HasSubstr("no machine has been brought up at")) << args[0];
  }
}

}  // namespace
}  // namespace kelc::test
