// The pump under waitms: the window keeps handling its events while an
// exchange waits, and uses no processor time doing so.
#pragma once

#include <cstdint>

namespace romsmith {

// Thrown out of a wait once the program has ended, so the operation that was
// waiting stops instead of talking to the controller on. Every handler that
// may wait catches it before control goes back to Qt.
struct ProgramEnded {};

// Real clock: a QEventLoop runs until a timer fires at the deadline. Virtual
// clock (tests): pending events are handled once, then the clock is advanced
// by the rest of the wait.
void qt_wait_pump(std::uint64_t deadline_ms);
void install_qt_wait_pump();

// The program has ended: running waits return and throw ProgramEnded, and so
// does every later wait until reset_waits().
void end_waits();
void reset_waits();

}  // namespace romsmith
