/*
 * Tests OutputDebugStringA, which appends text to a log file under the machine root. The tests
 * check that text is appended exactly, with empty and null strings ignored. They check that it is
 * copied to standard error when turned on by a call or by KELC_DEBUG_STDERR, and that the log
 * follows a removed file and a changed root. They also check that whole lines from concurrent
 * processes never mix.
 */
#include <gtest/gtest.h>
#include <kelc/host.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

using DebugOutputTest = PlatformTest;

std::string read_log() {
  std::ifstream in(debug_log_path(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DebugOutputTest, TextIsAppendedExactly) {
  OutputDebugStringA("1.DevNum=4\n");
  OutputDebugStringA("GetExistControllers:");
  OutputDebugStringA("Number=2\n");
  OutputDebugStringA("");
  OutputDebugStringA(nullptr);
  // Pieces without a newline join into one line; "" and nullptr add nothing.
  EXPECT_EQ(read_log(), "1.DevNum=4\nGetExistControllers:Number=2\n");
}

TEST_F(DebugOutputTest, CopiedToStandardErrorWhenAsked) {
  testing::internal::CaptureStderr();
  OutputDebugStringA("quiet\n");
  set_debug_to_stderr(true);
  OutputDebugStringA("loud\n");
  set_debug_to_stderr(false);
  ::setenv("KELC_DEBUG_STDERR", "1", 1);
  OutputDebugStringA("from env\n");
  ::unsetenv("KELC_DEBUG_STDERR");
  // Only text written while either switch was on reaches standard error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud\nfrom env\n");
  // The log gets every message whether or not it is copied to standard error.
  EXPECT_EQ(read_log(), "quiet\nloud\nfrom env\n");
}

// The log stays open between calls; it must still follow the root, and a
// removed file once the process looks again (real time: the look is
// deliberately not on the machine clock).
TEST_F(DebugOutputTest, FollowsARemovedLogAndAnotherRoot) {
  OutputDebugStringA("first\n");
  std::filesystem::remove(debug_log_path());
  // A real-time wait, not Sleep, so wall time passes for the writer to look for the file again.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  OutputDebugStringA("after removal\n");
  EXPECT_EQ(read_log(), "after removal\n");
  const std::filesystem::path first_log = debug_log_path();
  {
    const FreshRoot other;
    OutputDebugStringA("in the other root\n");
    EXPECT_EQ(read_log(), "in the other root\n");
  }
  OutputDebugStringA("back\n");
  // The first log gets "back" appended and never holds the other root's line.
  EXPECT_EQ(read_log(), "after removal\nback\n");
  EXPECT_EQ(debug_log_path(), first_log);
}

TEST_F(DebugOutputTest, ConcurrentProcessesNeverInterleaveATrace) {
  constexpr int kChildren = 4;
  constexpr int kLines = 200;
  StartGate gate;
  std::vector<int> children;
  for (int child = 0; child < kChildren; ++child) {
    children.push_back(start_child([&gate, child] {
      gate.wait_in_child();
      const std::string padding(100, static_cast<char>('a' + child));
      for (int n = 0; n < kLines; ++n) {
        OutputDebugStringA((std::to_string(child) + ":" + padding + "\n").c_str());
      }
      return 0;
    }));
  }
  gate.open();
  for (int pid : children) EXPECT_EQ(wait_child(pid), 0);

  std::map<int, int> lines_of;
  std::istringstream log(read_log());
  for (std::string line; std::getline(log, line);) {
    // Each line must be 102 bytes: digit, colon and 100 letters of that child, with the newline
    // removed by getline; two writes mixed together would break the length or the letters.
    ASSERT_EQ(line.size(), 102u) << line;
    const int child = line[0] - '0';
    ASSERT_EQ(line.substr(2), std::string(100, static_cast<char>('a' + child)));
    ++lines_of[child];
  }
  // Four children times 200 lines: every child's lines must all be present.
  for (int child = 0; child < kChildren; ++child) EXPECT_EQ(lines_of[child], kLines);
}

}  // namespace
}  // namespace kelc::test
