/*
 * Turns touch reports into pointer moves and button presses for one controller. Each raw point is
 * mapped to a desktop pixel through calibration, rotation and the display's area. A stroke state
 * then decides the button action: touch_down presses at once, clicks at once in button mode, or
 * waits on a hold timer, and touch_move, touch_up and hold_elapsed advance it. The hold timer is a
 * timerfd watched by the event loop.
 */
#include "pointer_driver.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <system_error>

namespace nvtmgr {
namespace {

constexpr uint8_t kDrawingMode = 2;
constexpr uint8_t kButtonMode = 3;

uint64_t steady_ms() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

PointerDriver::PointerDriver(EventLoop& loop, Manager& manager, ControllerSession& controller,
                             const ParameterMirror& words, DesktopGeometry& geometry, PointerOutput* output)
    : manager_(manager), controller_(controller), words_(words), geometry_(geometry), output_(output) {
  hold_timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!hold_timer_) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  hold_watch_ = loop.watch(hold_timer_.get(), EPOLLIN, [this](uint32_t) {
    // The read yields the expiration count; only a full 8-byte read counts as the hold elapsing.
    uint64_t expirations = 0;
    if (::read(hold_timer_.get(), &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations))
      hold_elapsed();
  });
}

PixelPoint PointerDriver::desktop_point(uint16_t raw_x, uint16_t raw_y) {
  const DisplayFraction on_panel = calibrated_fraction(words_, raw_x, raw_y);
  const DisplayFraction on_display = rotated(on_panel, controller_.settings().rotation());
  int display = words_.display_number();
  // A display number of 0 in the controller's words defers to the session's multi-monitor setting.
  if (display == 0) display = controller_.settings().multi_monitor();
  return pixel_in(geometry_.display_area(display), on_display);
}

void PointerDriver::on_touch(const TouchReport& report) {
  const PixelPoint at = desktop_point(report.x, report.y);
  // A down report starts a stroke only when no finger is down; later down reports are moves, and
  // an up report without a finger down is ignored.
  if (report.down && !finger_down_) {
    finger_down_ = true;
    if (controller_.settings().down_sound()) beep();
    touch_down(at, controller_.settings().report_mode());
  } else if (report.down) {
    touch_move(at);
  } else if (finger_down_) {
    finger_down_ = false;
    if (controller_.settings().up_sound()) beep();
    touch_up(at);
  }
}

void PointerDriver::on_withheld(const TouchReport& report) {
  // Only the lift of a finger that is down matters here: it ends the stroke and releases a pressed
  // button, without moving the pointer or beeping.
  if (report.down || !finger_down_) return;
  finger_down_ = false;
  disarm_hold_timer();
  if (stroke_ == Stroke::Pressed) button(stroke_button_, false);
  stroke_ = Stroke::None;
}

void PointerDriver::touch_down(PixelPoint at, uint8_t mode) {
  const uint64_t now = steady_ms();
  // Drawing (2) and button (3) modes skip the double-tap snap, the tremble filter and the
  // right-click hold.
  const bool desktop_mode = mode != kDrawingMode && mode != kButtonMode;
  // A second tap close to the first in time and place lands on the first
  // one's point, as a finger cannot hit one pixel twice.
  if (desktop_mode && last_down_at_ && now - last_down_ms_ <= geometry_.double_click().time_ms &&
      within_double_click_area(*last_down_at_, at))
    at = *last_down_at_;
  last_down_at_ = at;
  last_down_ms_ = now;
  down_at_ = at;
  // Drawing follows every move from the first.
  left_down_area_ = !desktop_mode;
  // Manual right click makes every stroke use the right button, which rules out the hold wait
  // because that needs the left button.
  stroke_button_ = manager_.settings().manual_right_click() ? PointerButton::Right : PointerButton::Left;
  move(at);
  if (mode == kButtonMode) {
    button(stroke_button_, true);
    button(stroke_button_, false);
    stroke_ = Stroke::Done;
    return;
  }
  const uint32_t hold_ms = words_.right_click_hold_ms();
  // With right click on and a nonzero hold, the press is held back. For example, a hold byte of
  // 0x40 gives 512 ms, after which hold_elapsed right-clicks unless a move or a lift came first.
  if (desktop_mode && stroke_button_ == PointerButton::Left && controller_.settings().right_click() && hold_ms > 0) {
    stroke_ = Stroke::Waiting;
    arm_hold_timer(hold_ms);
    return;
  }
  button(stroke_button_, true);
  stroke_ = Stroke::Pressed;
}

void PointerDriver::touch_move(PixelPoint at) {
  if (stroke_ == Stroke::Done) return;
  // A finger trembles: until it leaves the double-click area round its
  // touch-down point it holds still (for the right-click wait, and so that
  // a tap clicks where it came down).
  if (!left_down_area_ && within_double_click_area(down_at_, at)) return;
  left_down_area_ = true;
  // Leaving the touch-down area before the hold time ends the wait and presses left, so the stroke
  // becomes a drag.
  if (stroke_ == Stroke::Waiting) press_waiting_left();
  move(at);
}

void PointerDriver::touch_up(PixelPoint at) {
  switch (stroke_) {
    case Stroke::Waiting:
      // Lifted before the hold time: a plain left click where it came down.
      press_waiting_left();
      button(PointerButton::Left, false);
      break;
    case Stroke::Pressed:
      // The pointer moves to the lift point only if the finger left the double-click area or the
      // lift lands outside it, so a tap releases where it pressed.
      if (left_down_area_ || !within_double_click_area(down_at_, at)) move(at);
      button(stroke_button_, false);
      break;
    case Stroke::None:
    case Stroke::Done:
      break;
  }
  stroke_ = Stroke::None;
}

void PointerDriver::press_waiting_left() {
  disarm_hold_timer();
  button(PointerButton::Left, true);
  stroke_ = Stroke::Pressed;
}

void PointerDriver::hold_elapsed() {
  // The timer can fire after a move or lift already ended the wait; then nothing happens.
  if (stroke_ != Stroke::Waiting) return;
  move(down_at_);
  button(PointerButton::Right, true);
  button(PointerButton::Right, false);
  stroke_ = Stroke::Done;
}

void PointerDriver::arm_hold_timer(uint32_t ms) {
  itimerspec spec{};
  spec.it_value.tv_sec = ms / 1000;
  // For example, 1500 ms becomes 1 s and 500000000 ns; a zero it_interval makes the timer fire
  // once.
  spec.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  ::timerfd_settime(hold_timer_.get(), 0, &spec, nullptr);
}

void PointerDriver::disarm_hold_timer() {
  const itimerspec off{};
  ::timerfd_settime(hold_timer_.get(), 0, &off, nullptr);
}

bool PointerDriver::within_double_click_area(PixelPoint a, PixelPoint b) {
  const DoubleClickSettings area = geometry_.double_click();
  // Measured as half the width or height in either direction: a 4-pixel-wide area accepts an x
  // difference of up to 2.
  return std::abs(a.x - b.x) <= area.width / 2 && std::abs(a.y - b.y) <= area.height / 2;
}

void PointerDriver::move(PixelPoint at) {
  if (output_) output_->move_to(at, geometry_.screen());
}

void PointerDriver::button(PointerButton b, bool down) {
  if (output_) output_->button(b, down);
}

void PointerDriver::beep() {
  const ManagerSettings& s = manager_.settings();
  log_beep(manager_.beep_log(), s.buzzer_freq(), s.buzzer_duration());
}

}  // namespace nvtmgr
