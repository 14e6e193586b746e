// Windows served by other processes: finding them, sending them messages,
// and what happens when their program is gone or does not answer.
#include <gtest/gtest.h>
#include <kelc/window_host.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <span>
#include <thread>

#include <windows.h>

#include "fresh_root.h"

namespace kelc::test {
namespace {

// Forks a child that registers a window and then runs body with it;
// returns the child's pid once the window is registered (-1 if it never is).
int start_window_child(const char* class_name, const char* title, WindowServer::Handler handler,
                       std::function<int(WindowServer&)> body) {
  int ends[2];
  if (::pipe(ends) != 0) return -1;
  const int pid = start_child([&]() -> int {
    ::close(ends[0]);
    WindowServer window(class_name, title, handler);
    if (::write(ends[1], "r", 1) != 1) return 90;
    ::close(ends[1]);
    return body(window);
  });
  ::close(ends[1]);
  char byte = 0;
  const bool ready = ::read(ends[0], &byte, 1) == 1;
  ::close(ends[0]);
  if (!ready) {
    wait_child(pid);
    return -1;
  }
  return pid;
}

// Answers copied data with tag * 1000 + the sum of its bytes and WM_COMMAND
// with wParam + lParam; WM_DESTROY stops the server's loop.
WindowServer* serving = nullptr;  // in the child: the window it serves
LRESULT arithmetic(UINT msg, WPARAM wparam, LPARAM lparam, std::span<const uint8_t> bytes) {
  if (msg == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (copy->cbData != bytes.size() || (!bytes.empty() && copy->lpData != bytes.data())) return -1;
    LRESULT sum = 0;
    for (uint8_t byte : bytes) sum += byte;
    return static_cast<LRESULT>(copy->dwData) * 1000 + sum;
  }
  if (msg == WM_COMMAND) return static_cast<LRESULT>(wparam) + lparam;
  if (msg == WM_DESTROY && serving != nullptr) serving->stop();
  return 1;
}

LRESULT answer_one(UINT, WPARAM, LPARAM, std::span<const uint8_t>) { return 1; }

using WindowsOfProgramsTest = PlatformTest;

TEST_F(WindowsOfProgramsTest, CopyDataAndCommandsReachAWindowOfAnotherProcess) {
  const int pid = start_window_child("RightClick", "Sound Helper", arithmetic,
                                     [](WindowServer& window) {
                                       serving = &window;
                                       window.run();
                                       return 0;
                                     });
  ASSERT_GT(pid, 0);

  // Class and title compare without regard to case; a null name matches any.
  HWND window = FindWindowA("rightclick", nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(FindWindowA(nullptr, "SOUND HELPER"), window);
  EXPECT_EQ(FindWindowA("RightClick", "Sound Helper"), window);
  EXPECT_EQ(FindWindowA("RightClick", "Sound"), nullptr);
  EXPECT_EQ(FindWindowA("RightClic", nullptr), nullptr);
  EXPECT_TRUE(IsWindow(window));

  const uint8_t payload[] = {222, 0, 0, 0};
  COPYDATASTRUCT copy{7, sizeof payload, const_cast<uint8_t*>(payload)};
  EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 7 * 1000 + 222);
  COPYDATASTRUCT empty{3, 0, nullptr};
  EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 3000);
  std::vector<uint8_t> large(60000, 1);
  COPYDATASTRUCT big{0, static_cast<DWORD>(large.size()), large.data()};
  EXPECT_EQ(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&big)), 60000);
  EXPECT_EQ(SendMessageA(window, WM_COMMAND, 132, 5), 137);

  // The window is shown and hidden; the answer is the earlier visibility.
  EXPECT_FALSE(ShowWindow(window, SW_SHOW));
  EXPECT_TRUE(ShowWindow(window, SW_HIDE));
  EXPECT_FALSE(ShowWindow(window, SW_HIDE));

  EXPECT_EQ(SendMessageA(window, WM_DESTROY, 0, 0), 1);
  EXPECT_EQ(wait_child(pid), 0);
  // The window went with its server.
  EXPECT_EQ(FindWindowA("RightClick", nullptr), nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SendMessageA(window, WM_COMMAND, 1, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowsOfProgramsTest, AWindowThatDoesNotAnswerTimesOut) {
  ::setenv("KELC_SENDMESSAGE_TIMEOUT_MS", "200", 1);
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const int pid = start_window_child("Busy", "Never Answers", answer_one, [&](WindowServer&) {
    ::close(hold[1]);
    char byte;
    (void)::read(hold[0], &byte, 1);  // registered, but never serves
    return 0;
  });
  ::close(hold[0]);
  ASSERT_GT(pid, 0);

  HWND window = FindWindowA("Busy", nullptr);
  ASSERT_NE(window, nullptr);
  SetLastError(0);
  EXPECT_EQ(SendMessageA(window, WM_COMMAND, 1, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  ::unsetenv("KELC_SENDMESSAGE_TIMEOUT_MS");
  ::close(hold[1]);
  EXPECT_EQ(wait_child(pid), 0);
}

TEST_F(WindowsOfProgramsTest, WindowsOfDeadProgramsAreNotFound) {
  // Registers and dies without unregistering, as a crashed program would.
  const int pid = start_window_child("RightClick", "RClick", answer_one,
                                     [](WindowServer&) -> int { ::_exit(0); });
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_child(pid), 0);
  const auto sockets = root_.path() / "run" / "win";
  ASSERT_FALSE(std::filesystem::is_empty(sockets));

  EXPECT_EQ(FindWindowA(nullptr, "RClick"), nullptr);
  // The stale entry and its socket are gone.
  EXPECT_TRUE(std::filesystem::is_empty(sockets));
}

TEST_F(WindowsOfProgramsTest, FindWindowExWalksEveryMatchingWindowNewestFirst) {
  WindowServer first("Panel", "One", answer_one);
  WindowServer second("Other", "Two", answer_one);
  WindowServer third("PANEL", "Three", answer_one);

  EXPECT_EQ(FindWindowA("panel", nullptr), third.hwnd());
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, "Panel", nullptr), third.hwnd());
  EXPECT_EQ(FindWindowExA(nullptr, third.hwnd(), "Panel", nullptr), first.hwnd());
  EXPECT_EQ(FindWindowExA(nullptr, first.hwnd(), "Panel", nullptr), nullptr);
  EXPECT_EQ(FindWindowExA(nullptr, third.hwnd(), nullptr, nullptr), second.hwnd());
  // Top-level windows have no children here.
  EXPECT_EQ(FindWindowExA(first.hwnd(), nullptr, nullptr, nullptr), nullptr);
}

TEST_F(WindowsOfProgramsTest, AWindowServedByTheCallingThreadIsCalledInPlace) {
  std::vector<UINT> received;
  WindowServer window("Own", "Window", [&](UINT msg, WPARAM, LPARAM, std::span<const uint8_t>) -> LRESULT {
    received.push_back(msg);
    return 42;
  });
  // No event loop runs: only a direct call can answer.
  EXPECT_EQ(SendMessageA(window.hwnd(), WM_COMMAND, 0, 0), 42);
  EXPECT_EQ(received, std::vector<UINT>{WM_COMMAND});
}

TEST_F(WindowsOfProgramsTest, AWindowServedByAnotherThreadOfThisProcessAnswers) {
  WindowServer window("Threaded", "Window", [](UINT, WPARAM wparam, LPARAM, std::span<const uint8_t>) -> LRESULT {
    return static_cast<LRESULT>(wparam) * 2;
  });
  std::thread loop([&] { window.run(); });
  EXPECT_EQ(SendMessageA(window.hwnd(), WM_COMMAND, 21, 0), 42);
  window.stop();
  loop.join();
}

TEST_F(WindowsOfProgramsTest, BadMessagesAreRefusedBeforeAnythingIsSent) {
  WindowServer window("Own", "Window", answer_one);
  EXPECT_EQ(SendMessageA(window.hwnd(), WM_COPYDATA, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  COPYDATASTRUCT no_data{0, 4, nullptr};
  EXPECT_EQ(SendMessageA(window.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&no_data)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SendMessageA(nullptr, WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
}  // namespace kelc::test
