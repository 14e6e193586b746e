// A virtual absolute pointer: the manager writes evdev events (EV_ABS
// ABS_X/ABS_Y over 0..kAbsMax of the whole screen, EV_KEY BTN_LEFT /
// BTN_RIGHT, each group closed by SYN_REPORT) to the uinput device, where
// the compositor or the console picks them up like any mouse's.
#pragma once

#include <memory>

#include "pointer_output.h"

namespace nvtmgr {

class UinputPointerOutput final : public PointerOutput {
 public:
  static constexpr int kAbsMax = 65535;

  // Writes to `event_fd` (the device's, or any descriptor in tests); `device`
  // keeps the device alive and may be null.
  UinputPointerOutput(int event_fd, std::shared_ptr<void> device);

  void move_to(PixelPoint at, const PixelRect& screen) override;
  void button(PointerButton button, bool down) override;

 private:
  void write_events(std::initializer_list<std::array<int, 3>> events);

  int fd_;
  std::shared_ptr<void> device_;
};

}  // namespace nvtmgr
