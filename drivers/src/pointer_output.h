// Where pointer input goes: the X server (XTest) or a virtual absolute
// pointer (uinput). Each call sends at once; nothing is batched.
#pragma once

#include <memory>
#include <string>

#include "fwemu/description.h"
#include "touch_mapping.h"

namespace nvtmgr {

enum class PointerButton { Left = 1, Right = 3 };

class PointerOutput {
 public:
  virtual ~PointerOutput() = default;
  // `at` in screen pixels; `screen` is the whole screen the pointer spans.
  virtual void move_to(PixelPoint at, const PixelRect& screen) = 0;
  virtual void button(PointerButton button, bool down) = 0;
};

// The output a machine description asks for: null for "none". Throws
// std::runtime_error naming the reason when it cannot be opened.
std::unique_ptr<PointerOutput> open_pointer_output(fwemu::PointerOutputKind kind);

std::unique_ptr<PointerOutput> open_x11_pointer();
std::unique_ptr<PointerOutput> open_uinput_pointer();

}  // namespace nvtmgr
