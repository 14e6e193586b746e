// The pump under the controller exchanges' waits in a program with a window:
// the window keeps handling its events while an exchange waits, and uses no
// processor time doing so.
#pragma once

#include <cstdint>

namespace outside {

// Real clock: a QEventLoop runs until a timer fires at the deadline. Virtual
// clock: pending events are handled once, then the clock moves on to the
// deadline.
void qt_wait_pump(std::uint64_t deadline_ms);
void install_qt_wait_pump();

}  // namespace outside
