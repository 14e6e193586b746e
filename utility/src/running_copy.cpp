/*
 * Announces this copy by a window of class kWindowClassName and looks in the window table for
 * other windows of that class. The constructor makes the window and hooks its descriptor to a
 * notifier that serves one message each time it turns readable. If the window cannot be made, the
 * copy runs without one, and anotherCopyRuns then counts every window of the class.
 */
#include "running_copy.h"

#include <QSocketNotifier>

#include <cstdio>
#include <system_error>

#include <kelc/window_host.h>
#include <windows.h>

namespace panelora {

RunningCopy::RunningCopy(QObject* parent) : QObject(parent) {
  try {
    window_ = std::make_unique<kelc::WindowServer>(
        kWindowClassName, "Panelora", [](UINT, WPARAM, LPARAM, std::span<const uint8_t>) -> LRESULT { return 0; });
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "Panelora: cannot announce its window: %s\n", error.what());
    // notifier_ stays null and window_ empty, so nothing is served.
    return;
  }
  notifier_ = new QSocketNotifier(window_->fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { window_->serve_one(); });
}

RunningCopy::~RunningCopy() = default;

bool RunningCopy::anotherCopyRuns() const {
  const HWND own = window_ ? window_->hwnd() : nullptr;
  for (HWND found = FindWindowExA(nullptr, nullptr, kWindowClassName, nullptr); found != nullptr;
       found = FindWindowExA(nullptr, found, kWindowClassName, nullptr)) {
    // The copy's own window is skipped, so a copy never finds itself.
    if (found != own) return true;
  }
  return false;
}

}  // namespace panelora
