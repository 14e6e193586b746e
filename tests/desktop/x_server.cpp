/*
 * Starts a private Xvfb server for desktop tests and acts as a client of it. Xvfb finds the binary
 * through PATH and launches it with -displayfd, so the server prints its own display number. It
 * then points DISPLAY at that server until it is destroyed, when the old value comes back. XProbe
 * opens its own Xlib connection to a given display and listens for button and motion events on the
 * root window; it reads the pointer state and injects key, motion and button input through the
 * XTest extension. Its event waits share one helper that polls the connection's socket until a
 * deadline.
 */
#include "x_server.h"

#include <poll.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <thread>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace desktop::test {
namespace {

constexpr const char* kXvfb = "Xvfb";

// Splits PATH on ':' and returns the first entry this process may execute; with PATH unset it
// tries /usr/bin, then /bin. An empty segment yields a bare "Xvfb", checked against the working
// directory.
std::optional<std::filesystem::path> find_in_path(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t cut = dirs.find(':');
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, cut)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    // The last segment has no ':'; without the break, remove_prefix(npos + 1) wraps to zero and
    // the same segment would repeat.
    if (cut == std::string_view::npos) break;
    dirs.remove_prefix(cut + 1);
  }
  return std::nullopt;
}

}  // namespace

// An empty optional means Xvfb was found; otherwise the text explains why desktop tests cannot
// run.
std::optional<std::string> missing_xvfb() {
  if (find_in_path(kXvfb)) return std::nullopt;
  return "no X server for desktop tests: Xvfb is not installed (apt-get install xvfb)";
}

// Only the exact value "1" counts; an unset variable or any other value leaves Xvfb optional.
bool xvfb_required() {
  const char* value = std::getenv("KELC_REQUIRE_XVFB");
  return value != nullptr && std::string_view(value) == "1";
}

Xvfb::Xvfb(int width, int height) {
  const auto program = find_in_path(kXvfb);
  if (!program) throw std::runtime_error(*missing_xvfb());
  // For example 1600 by 900 gives "1600x900x24", screen 0 at 24-bit depth.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -displayfd picks a free display number and says which on its output.
  server_ = std::make_unique<kelc::test::BackgroundProgram>(
      *program, std::vector<std::string>{"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"});
  // The first newline ends the number -displayfd writes to fd 1; output "99\n" yields display
  // ":99".
  if (!server_->wait_for_output("\n", std::chrono::seconds(20)))
    throw std::runtime_error("Xvfb did not start: " + server_->output());
  const std::string& out = server_->output();
  display_ = ":" + out.substr(0, out.find('\n'));
  // An unset DISPLAY leaves previous_display_ empty, so the destructor unsets the variable instead
  // of restoring it.
  if (const char* old = std::getenv("DISPLAY")) previous_display_ = old;
  ::setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() {
  if (previous_display_) ::setenv("DISPLAY", previous_display_->c_str(), 1);
  else ::unsetenv("DISPLAY");
}

struct XProbe::Connection {
  Display* display = nullptr;
  Window root = 0;
};

XProbe::XProbe(const std::string& display) : connection_(std::make_unique<Connection>()) {
  connection_->display = XOpenDisplay(display.c_str());
  if (connection_->display == nullptr) throw std::runtime_error("cannot connect to the X server " + display);
  connection_->root = DefaultRootWindow(connection_->display);
  // The root window delivers the button and motion events that next_event waits for; XSync makes
  // the selection take effect before the constructor returns.
  XSelectInput(connection_->display, connection_->root, ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
  XSync(connection_->display, False);
}

XProbe::~XProbe() { XCloseDisplay(connection_->display); }

PointerState XProbe::pointer() {
  Window root_return = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned mask = 0;
  XQueryPointer(connection_->display, connection_->root, &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                &mask);
  // Only buttons 1 and 3 are reported, as the two flags; the coordinates are relative to the root
  // window.
  return {root_x, root_y, (mask & Button1Mask) != 0, (mask & Button3Mask) != 0};
}

namespace {

// The next event of the given kinds, waiting on the connection without
// spinning; false after the timeout.
bool next_event(Display* display, XEvent& event, long mask, std::chrono::milliseconds timeout) {
  // Checks the queue without blocking, then polls the connection's socket for the remaining time
  // and checks again. Queued events of other kinds stay in the queue. A zero timeout still gets
  // one check of the queue.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (XCheckMaskEvent(display, mask, &event)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
}

}  // namespace

std::optional<ButtonEvent> XProbe::next_button_event(std::chrono::milliseconds timeout) {
  XEvent event{};
  if (!next_event(connection_->display, event, ButtonPressMask | ButtonReleaseMask, timeout)) return std::nullopt;
  // pressed is true for ButtonPress and false for ButtonRelease; the coordinates are taken on the
  // root window.
  return ButtonEvent{static_cast<int>(event.xbutton.button), event.type == ButtonPress, event.xbutton.x_root,
                     event.xbutton.y_root};
}

// Button events that do not match are consumed and dropped. One deadline bounds the whole wait,
// and the remaining time is clamped at zero, so a late pass still checks the queue once.
bool XProbe::wait_for_button(int button, bool pressed, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const auto event = next_button_event(std::max(left, std::chrono::milliseconds(0)));
    if (!event) return false;
    if (event->button == button && event->pressed == pressed) return true;
  }
}

std::optional<std::pair<int, int>> XProbe::next_motion(std::chrono::milliseconds timeout) {
  XEvent event{};
  if (!next_event(connection_->display, event, PointerMotionMask, timeout)) return std::nullopt;
  return std::pair{event.xmotion.x_root, event.xmotion.y_root};
}

// Moves the pointer, then queries it every 20 ms until a child of the root lies under it, meaning
// some top-level window is mapped at (x, y). Returns false at the deadline.
bool XProbe::wait_for_window_at(int x, int y, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  move(x, y);
  while (std::chrono::steady_clock::now() < deadline) {
    Window root_return = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(connection_->display, connection_->root, &root_return, &child, &rx, &ry, &wx, &wy, &mask);
    if (child != 0) return true;
    // Mapping a window is the other program's doing; nothing to wait on here.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void XProbe::press_escape() {
  // The keycode is looked up from the keysym because it depends on the server's keymap; XSync
  // returns only after the server has processed both the press and the release.
  const KeyCode escape = XKeysymToKeycode(connection_->display, XK_Escape);
  XTestFakeKeyEvent(connection_->display, escape, True, CurrentTime);
  XTestFakeKeyEvent(connection_->display, escape, False, CurrentTime);
  XSync(connection_->display, False);
}

void XProbe::move(int x, int y) {
  // Screen -1 means the current screen. XFlush only sends the request, unlike click and
  // press_escape, which wait with XSync.
  XTestFakeMotionEvent(connection_->display, -1, x, y, CurrentTime);
  XFlush(connection_->display);
}

void XProbe::click(int x, int y, int button) {
  // Moving first makes the press and release land at (x, y).
  XTestFakeMotionEvent(connection_->display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), True, CurrentTime);
  XTestFakeButtonEvent(connection_->display, static_cast<unsigned>(button), False, CurrentTime);
  XSync(connection_->display, False);
}

}  // namespace desktop::test
