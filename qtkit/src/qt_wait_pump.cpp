/*
 * Supplies the wait pump that the protocol layer calls to block until a deadline on the host
 * clock. Under the virtual clock it handles pending Qt events once and then moves the clock
 * forward to the deadline. Otherwise it runs a nested QEventLoop until a single-shot precise timer
 * fires. end_waits sets a shared flag and quits every running loop, so the pump then throws
 * ProgramEnded, and reset_waits clears the flag for later waits. Each outermost pump call adds its
 * times to the shared statistics.
 */
#include "qtkit/qt_wait_pump.h"

#include <kelc/host.h>
#include <protocol/wait.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace qtkit {
namespace {

// Set by end_waits and cleared by reset_waits. It is checked before and after each wait, so a wait
// cut short by end_waits throws instead of returning as if the deadline had passed.
bool ended = false;
// Holds every loop that wait_for_timer is executing, so end_waits can quit nested ones too. Each
// loop removes itself when exec returns.
std::vector<QEventLoop*> running_loops;  // innermost last
WaitStatistics statistics;

// User plus system CPU time of this process, in ms. Seconds and microseconds are summed
// separately: 1 s 500000 µs of user time plus 0 s 250000 µs of system time gives 1000 + 750 =
// 1750.
double processor_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Counts one pump call: host time from its start to the deadline it served
// and the processor time it took. Nested waits are counted inside the outer.
class Measured {
 public:
  Measured() : start_ms_(kelc::now_ms()), start_processor_(processor_ms()) { ++depth_; }
  ~Measured() {
    // Only the object that brings depth_ back to zero records. An inner one decrements and returns
    // before touching statistics.
    if (--depth_ > 0) return;
    ++statistics.count;
    statistics.wall_ms += static_cast<double>(kelc::now_ms() - start_ms_);
    statistics.processor_ms += processor_ms() - start_processor_;
  }
  Measured(const Measured&) = delete;
  Measured& operator=(const Measured&) = delete;

 private:
  static inline int depth_ = 0;
  std::uint64_t start_ms_;
  double start_processor_;
};

void wait_for_timer(std::uint64_t milliseconds) {
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(std::chrono::milliseconds(milliseconds));
  // Registered before exec so that end_waits, called from an event handled inside this loop, can
  // find and quit it.
  running_loops.push_back(&loop);
  loop.exec();
  running_loops.erase(std::find(running_loops.begin(), running_loops.end(), &loop));
}

}  // namespace

void qt_wait_pump(std::uint64_t deadline_ms) {
  // A call after end_waits throws at once, without waiting or being counted.
  if (ended) throw ProgramEnded{};
  const Measured measured;
  if (kelc::virtual_clock_enabled()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const std::uint64_t now = kelc::now_ms();
    // No real waiting happens: the clock is advanced by the remaining time. With now 100 and
    // deadline 250 it advances 150; a deadline already past advances nothing.
    if (now < deadline_ms) kelc::advance_ms(deadline_ms - now);
  } else {
    const std::uint64_t now = kelc::now_ms();
    // A deadline already reached skips the event loop entirely.
    if (now < deadline_ms) wait_for_timer(deadline_ms - now);
  }
  // Catches end_waits having been called during the wait, including from an event handled by
  // processEvents.
  if (ended) throw ProgramEnded{};
}

void install_qt_wait_pump() { kelc::protocol::install_wait_pump(qt_wait_pump); }

void end_waits() {
  ended = true;
  for (QEventLoop* loop : running_loops) loop->quit();
}

void reset_waits() { ended = false; }

bool waits_ended() { return ended; }

WaitStatistics wait_statistics() { return statistics; }

}  // namespace qtkit
