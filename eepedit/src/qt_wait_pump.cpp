/*
 * Drives the protocol module's waits from Qt. On the real clock a nested event loop runs until a
 * precise single-shot timer fires. On the virtual clock pending events are handled once and the
 * clock is moved on. end_waits quits every running loop and makes waits throw ProgramEnded until
 * reset_waits.
 */
#include "qt_wait_pump.h"

#include <kelc/host.h>
#include <protocol/wait.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <vector>

namespace romsmith {
namespace {

bool ended = false;
// Holds the nested wait loops so end_waits can quit all of them at once.
std::vector<QEventLoop*> running_loops;  // innermost last

void wait_for_timer(std::uint64_t milliseconds) {
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(std::chrono::milliseconds(milliseconds));
  running_loops.push_back(&loop);
  loop.exec();
  // Removed by address once its exec returns.
  running_loops.erase(std::find(running_loops.begin(), running_loops.end(), &loop));
}

}  // namespace

void qt_wait_pump(std::uint64_t deadline_ms) {
  if (ended) throw ProgramEnded{};
  if (kelc::virtual_clock_enabled()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const std::uint64_t now = kelc::now_ms();
    // A deadline that has already passed advances nothing.
    if (now < deadline_ms) kelc::advance_ms(deadline_ms - now);
  } else {
    const std::uint64_t now = kelc::now_ms();
    if (now < deadline_ms) wait_for_timer(deadline_ms - now);
  }
  // Checked again because end_waits may have run during the wait.
  if (ended) throw ProgramEnded{};
}

void install_qt_wait_pump() { kelc::protocol::install_wait_pump(qt_wait_pump); }

void end_waits() {
  ended = true;
  for (QEventLoop* loop : running_loops) loop->quit();
}

void reset_waits() { ended = false; }

}  // namespace romsmith
