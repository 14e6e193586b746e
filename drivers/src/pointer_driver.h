// Turns one controller's touch reports into pointer input, shaped by its
// settings (docs/machine.md, "Pointer"):
// - "Desk Top" (report mode 1, and a controller never given a mode): the
//   pointer follows the finger with the left button held; with right click
//   on, a finger held still for the right-click hold time gives a right
//   click instead, and the left button waits until the finger moves or
//   lifts; a touch-down within the double-click time and area of the last
//   one lands on that one's point, so a double tap reads as a double click;
//   the finger's tremble within that area round its touch-down point does
//   not move the pointer.
// - "Drawing" (2): the pointer follows the finger with the left button held,
//   nothing else, so every stroke is drawn as it was made.
// - "Button" (3): a touch is one click where it came down; the finger's
//   moves and lift do nothing more.
// - The manual right-click switch makes every touch a right-button touch.
// Touch-down and touch-up sounds beep with the manager's buzzer settings.
#pragma once

#include <cstdint>
#include <optional>

#include "beep_log.h"
#include "controller_session.h"
#include "desktop_geometry.h"
#include "event_loop.h"
#include "manager.h"
#include "parameter_mirror.h"
#include "pointer_output.h"
#include "unique_fd.h"

namespace nvtmgr {

class PointerDriver {
 public:
  // output may be null (pointer "none"): sounds still play.
  PointerDriver(EventLoop& loop, Manager& manager, ControllerSession& controller, const ParameterMirror& words,
                DesktopGeometry& geometry, PointerOutput* output);
  PointerDriver(const PointerDriver&) = delete;
  PointerDriver& operator=(const PointerDriver&) = delete;

  // A report that reached the system (not captured, panel not disabled).
  void on_touch(const TouchReport& report);

  // A report kept from the system. A lift still ends what the finger had
  // started, so no button stays held by a stroke that a capture or the
  // disabled panel cut short.
  void on_withheld(const TouchReport& report);

  // The desktop point of a raw touch for this controller.
  PixelPoint desktop_point(uint16_t raw_x, uint16_t raw_y);

 private:
  enum class Stroke { None, Pressed, Waiting, Done };

  void touch_down(PixelPoint at, uint8_t mode);
  void touch_move(PixelPoint at);
  void touch_up(PixelPoint at);
  void press_waiting_left();
  void hold_elapsed();
  void arm_hold_timer(uint32_t ms);
  void disarm_hold_timer();
  void move(PixelPoint at);
  void button(PointerButton b, bool down);
  void beep();
  bool within_double_click_area(PixelPoint a, PixelPoint b);

  Manager& manager_;
  ControllerSession& controller_;
  const ParameterMirror& words_;
  DesktopGeometry& geometry_;
  PointerOutput* output_;
  UniqueFd hold_timer_;
  EventLoop::Watch hold_watch_;

  bool finger_down_ = false;
  Stroke stroke_ = Stroke::None;
  PointerButton stroke_button_ = PointerButton::Left;
  PixelPoint down_at_;
  bool left_down_area_ = false;  // the finger moved beyond the double-click area
  std::optional<PixelPoint> last_down_at_;
  uint64_t last_down_ms_ = 0;
};

}  // namespace nvtmgr
