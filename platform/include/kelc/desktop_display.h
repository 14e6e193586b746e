// Whether this process can put a window on a desktop: a Wayland display, or
// an X display that accepts a connection. Asked before a window or a message
// box is attempted, so a program without one says so instead of aborting.
#pragma once

#include <kelc/api.h>

namespace kelc {

KELC_API bool desktop_display_available();

}  // namespace kelc
