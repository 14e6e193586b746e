/*
 * Provides the wait pump the protocol layer calls with a deadline in milliseconds, and installs
 * it.
 */
#include "qt_wait_pump.h"

#include <kelc/host.h>
#include <protocol/wait.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace outside {

void qt_wait_pump(std::uint64_t deadline_ms) {
  const std::uint64_t now = kelc::now_ms();
  // A deadline already reached returns at once, without handling any events.
  if (now >= deadline_ms) return;
  if (kelc::virtual_clock_enabled()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // On the virtual clock nothing really waits: the clock jumps to the deadline.
    kelc::advance_ms(deadline_ms - now);
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(deadline_ms - now), Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void install_qt_wait_pump() { kelc::protocol::install_wait_pump(qt_wait_pump); }

}  // namespace outside
