// The pump a program with a window installs under the controller exchanges'
// waits (waitms): the window keeps handling its events while an exchange
// waits, and uses no processor time doing so.
#pragma once

#include <cstdint>

namespace qtkit {

// Thrown out of a wait once the program has ended, so the operation that was
// waiting stops at once instead of talking to the controller on. Every
// handler that may wait catches it before control returns to Qt.
struct ProgramEnded {};

// Real clock: a QEventLoop runs until a timer fires at the deadline. Virtual
// clock (tests): pending events are handled once and the clock is advanced
// by the rest of the wait.
void qt_wait_pump(std::uint64_t deadline_ms);
void install_qt_wait_pump();

// The program has ended: running waits return and throw ProgramEnded, and so
// does every later wait until reset_waits().
void end_waits();
void reset_waits();
bool waits_ended();

// What the waits of this process have cost so far: host time spent waiting
// and the processor time used meanwhile (event handling included).
struct WaitStatistics {
  long count = 0;
  double wall_ms = 0;
  double processor_ms = 0;
};
WaitStatistics wait_statistics();

}  // namespace qtkit
