// What a description asks of the real machine and the machine cannot give:
// `kelc machine up` refuses with one line naming the field and the reason,
// and starts nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace desktop::test {
namespace {

namespace fs = std::filesystem;

// One row of the table: a description the machine cannot satisfy, and what its refusal has to
// contain.
struct Case {
  const char* what;
  const char* description;
  const char* names;  // the field the refusal must name
  // Used as DISPLAY for the run; the "without DISPLAY" case passes an empty string, so the
  // variable is set but empty.
  const char* display = ":9931";  // no server answers there
};

// Lets gtest show each parameter by its `what` text in test names and failures instead of as raw
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class MachineRefusal : public ::testing::TestWithParam<Case> {};

TEST_P(MachineRefusal, RefusesWithOneLineAndStartsNothing) {
  const Case& c = GetParam();
  // The uinput case can only refuse where /dev/uinput cannot be both read and written, so it is
  // skipped where access succeeds; other cases never skip.
  if (std::string_view(c.names).find("uinput") != std::string_view::npos && ::access("/dev/uinput", R_OK | W_OK) == 0)
    GTEST_SKIP() << "this machine lets us write /dev/uinput";
  // A root per process id keeps concurrent runs of this binary apart; remove_all first clears
  // anything left by an earlier process with the same pid.
  const fs::path root = fs::temp_directory_path() / ("kelc-refusal-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "machine-description.json") << c.description;
  // The old value is copied into a string before setenv, because the pointer getenv returns may
  // not outlive the change; it is restored, or the variable unset, once kelc has exited, so later
  // tests see the environment they started with.
  const char* old_display = std::getenv("DISPLAY");
  const std::string saved = old_display != nullptr ? old_display : "";
  ::setenv("DISPLAY", c.display, 1);
  const auto result = kelc::test::run_program(
      kelc::test::program_path("kelc"),
      {"--root", root.string(), "machine", "up", (root / "machine-description.json").string()});
  if (old_display != nullptr) ::setenv("DISPLAY", saved.c_str(), 1);
  else ::unsetenv("DISPLAY");

  EXPECT_NE(result.exit_code, 0) << c.what;
  // Exactly one newline on stderr: the refusal is a single line and nothing else may be printed
  // there.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find(c.names), std::string::npos) << result.err;
  // A machine.json under run/ would mean kelc went past its checks and prepared the machine.
  EXPECT_FALSE(fs::exists(root / "run" / "machine.json")) << "the machine was prepared anyway";
  // With ec the iterator does not throw when run/pids is absent, which is the expected outcome;
  // the loop then sees no entries.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root / "run" / "pids", ec))
    EXPECT_NE(entry.path().extension(), ".pid") << "started anyway: " << entry.path();
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, MachineRefusal,
    ::testing::Values(
        Case{"x11 pointer without a server", R"({"pointer": "x11"})", "pointer \"x11\""},
        Case{"x11 desktop without a server", R"({"desktop": "x11"})", "desktop \"x11\""},
        Case{"x11 pointer without DISPLAY", R"({"pointer": "x11"})", "DISPLAY is not set", ""},
        Case{"uinput without /dev/uinput", R"({"pointer": "uinput"})", "pointer \"uinput\""},
        Case{"tty that is not there",
             R"({"controllers": [{"name": "RS232_DEVICE0", "attach": "tty", "device": "/dev/ttyKELC-none"}]})",
             "RS232_DEVICE0.device \"/dev/ttyKELC-none\""}));

}  // namespace
}  // namespace desktop::test
