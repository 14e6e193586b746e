// The companion program, started for real and told things through the
// host's window functions, the way the library tells it.
#include <gtest/gtest.h>
#include <kelc/host.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

// Passed to posix_spawn, so the companion runs with the test's environment.
extern char** environ;

namespace kelc::test {
namespace {

namespace fs = std::filesystem;

// A running kelc-companion; started and ready (its window registered) when
// constructed, killed if it is still running when the test ends.
class Companion {
 public:
  // The child is told the write end's number through --notify-fd, and its copy of the read end is
  // closed. The parent closes its own write end before reading, so a child that dies without
  // writing gives end of file instead of a blocked read. ready_ holds only if the first read, at
  // most 15 bytes, is exactly "ready\n".
  explicit Companion(std::vector<std::string> options = {}) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    // The companion is taken from the directory holding the test executable.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "kelc-companion";
    std::vector<std::string> arguments{program.native(), "--notify-fd", std::to_string(ends[1])};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    char text[16] = {};
    const ssize_t got = spawned == 0 ? ::read(ends[0], text, sizeof text - 1) : -1;
    ::close(ends[0]);
    ready_ = got > 0 && std::string(text) == "ready\n";
  }
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;
  // Kills and reaps the companion only when wait() has not already taken its pid.
  ~Companion() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }
  // The exit status once it has ended; -1 when it did not exit normally.
  int wait() {
    int status = 0;
    // Setting pid_ to -1 stops the destructor from killing or reaping the same process again.
    const pid_t pid = std::exchange(pid_, -1);
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A missing log file gives an empty list.
std::vector<std::string> log_lines(const fs::path& root) {
  std::ifstream in(root / "run" / "companion.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

LRESULT notify(HWND window, int32_t code) {
  // The 32-bit code travels as the copy data, with dwData 0.
  COPYDATASTRUCT copy{0, sizeof code, &code};
  return SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

using CompanionTest = PlatformTest;

// The window is found both by class and by title. Every message is logged in the order sent, and
// show 5 is SW_SHOW. WM_DESTROY ends the process with status 0 and removes the window from lookup.
TEST_F(CompanionTest, RecordsEveryNoticeAndCommandAndEndsWhenDestroyed) {
  Companion companion;
  ASSERT_TRUE(companion.ready());
  HWND window = FindWindowA("RightClick", nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowA(nullptr, "RClick"), window);

  for (int32_t code : {222, 223, 224, 225, 230}) EXPECT_EQ(notify(window, code), 1) << code;
  EXPECT_EQ(SendMessageA(window, WM_COMMAND, 132, 0), 1);
  EXPECT_FALSE(ShowWindow(window, SW_SHOW));  // it was hidden
  EXPECT_EQ(SendMessageA(window, WM_DESTROY, 0, 0), 1);
  EXPECT_EQ(companion.wait(), 0);

  const std::vector<std::string> expected{"copydata 222", "copydata 223", "copydata 224",
                                          "copydata 225", "copydata 230", "command 132 0",
                                          "show 5",       "destroy"};
  EXPECT_EQ(log_lines(root_.path()), expected);
  EXPECT_EQ(FindWindowA("RightClick", nullptr), nullptr);
}

TEST_F(CompanionTest, EndsOnSigtermAndTakesItsWindowAlong) {
  Companion companion;
  ASSERT_TRUE(companion.ready());
  ASSERT_NE(FindWindowA("RightClick", "RClick"), nullptr);
  // SIGTERM also gives exit status 0, the same as a destroy message.
  ASSERT_EQ(::kill(companion.pid(), SIGTERM), 0);
  EXPECT_EQ(companion.wait(), 0);
  EXPECT_EQ(FindWindowA("RightClick", "RClick"), nullptr);
  // The table row went with it, not only because its process is gone.
  EXPECT_TRUE(fs::is_empty(root_.path() / "run" / "win"));
}

// With another class the default class is no longer found, and the lookup with lower-case names
// still finds the window. Only the destroy is logged.
TEST_F(CompanionTest, ServesUnderAnotherClassForTheRightButtonProgram) {
  Companion companion({"--class", "RButtonApp", "--title", "RClick"});
  ASSERT_TRUE(companion.ready());
  EXPECT_EQ(FindWindowA("RightClick", nullptr), nullptr);
  HWND window = FindWindowA(nullptr, "RClick");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowA("rbuttonapp", "rclick"), window);
  EXPECT_EQ(SendMessageA(window, WM_DESTROY, 0, 0), 1);
  EXPECT_EQ(companion.wait(), 0);
  EXPECT_EQ(log_lines(root_.path()), std::vector<std::string>{"destroy"});
}

// An unknown option means no ready line and exit status 2.
TEST_F(CompanionTest, RefusesUnknownOptions) {
  Companion companion({"--colour", "red"});
  EXPECT_FALSE(companion.ready());
  EXPECT_EQ(companion.wait(), 2);
}

}  // namespace
}  // namespace kelc::test
