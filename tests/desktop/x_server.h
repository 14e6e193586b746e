// A private X server (Xvfb) per test, and one X client that reads the
// server's own pointer and the clicks that reach its root window, and that
// clicks like a person with a mouse (XTest).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "run_program.h"

namespace desktop::test {

// Why no X server can be started here (Xvfb is not installed); nullopt when
// one can. Under KELC_REQUIRE_XVFB=1 (./run.sh test) the tests fail instead
// of skipping.
std::optional<std::string> missing_xvfb();

#define SKIP_WITHOUT_XVFB()                                                     \
  do {                                                                          \
    if (const auto why = ::desktop::test::missing_xvfb()) {                     \
      if (::desktop::test::xvfb_required()) FAIL() << *why;                     \
      GTEST_SKIP() << *why;                                                     \
    }                                                                           \
  } while (false)

bool xvfb_required();

// Starts Xvfb with one screen of the given size on a free display number and
// points DISPLAY at it (restored when it goes).
class Xvfb {
 public:
  Xvfb(int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<kelc::test::BackgroundProgram> server_;
  std::string display_;
  std::optional<std::string> previous_display_;
};

struct PointerState {
  int x = 0;
  int y = 0;
  bool left = false;   // button 1 held
  bool right = false;  // button 3 held
};

struct ButtonEvent {
  int button = 0;
  bool pressed = false;
  int x = 0;
  int y = 0;
};

class XProbe {
 public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  PointerState pointer();
  // The next button press or release on the root window; nullopt after the
  // timeout.
  std::optional<ButtonEvent> next_button_event(std::chrono::milliseconds timeout);
  // Waits for the given event, dropping others; false after the timeout.
  bool wait_for_button(int button, bool pressed, std::chrono::milliseconds timeout);
  // Pointer motion seen on the root window since the last call.
  std::optional<std::pair<int, int>> next_motion(std::chrono::milliseconds timeout);
  // Moves the pointer there and clicks the button, as a mouse does.
  void click(int x, int y, int button = 1);
  // Waits until a window of some program covers the point; false after the
  // timeout.
  bool wait_for_window_at(int x, int y, std::chrono::milliseconds timeout);
  // Presses and releases Escape where the pointer is.
  void press_escape();
  // Moves the pointer there (XTest), for the benchmark's floor.
  void move(int x, int y);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace desktop::test
