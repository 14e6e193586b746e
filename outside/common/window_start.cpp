/*
 * Turns the starter's show code from KELC_SHOW_WINDOW into a WindowStart and applies it to a Qt
 * window. The calls run in order: show_window_code, then window_start_from, optionally
 * never_hidden, then show_as_started. Activation is kept apart from the style, so a window can
 * appear without taking the focus.
 */
#include "window_start.h"

#include <QWidget>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace outside {
namespace {

// The Windows show codes the host passes through unchanged.
enum : int {
  kHide = 0,
  kShowNormal = 1,
  kShowMinimized = 2,
  kShowMaximized = 3,
  kShowNoActivate = 4,
  kShow = 5,
  kMinimize = 6,
  kShowMinNoActive = 7,
  kShowNa = 8,
  kRestore = 9,
  kShowDefault = 10,
  kForceMinimize = 11,
};

}  // namespace

std::optional<int> show_window_code() {
  const char* text = std::getenv("KELC_SHOW_WINDOW");
  if (text == nullptr) return std::nullopt;
  const std::string_view value(text);
  int code = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), code);
  // The whole value must be a number: "3x", "" or " 3" give nullopt, while "-1" parses and later
  // counts as an unknown code.
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return code;
}

WindowStart window_start_from(std::optional<int> code) {
  if (!code) return {};
  switch (*code) {
    case kHide: return {ShowStyle::Hidden, false};
    case kShowMinimized: return {ShowStyle::Minimized, true};
    case kMinimize:
    case kShowMinNoActive:
    case kForceMinimize: return {ShowStyle::Minimized, false};
    case kShowMaximized: return {ShowStyle::Maximized, true};
    case kShowNoActivate:
    case kShowNa: return {ShowStyle::Normal, false};
    case kShowNormal:
    case kShow:
    case kRestore:
    case kShowDefault:
    // Unlisted codes, negatives included, fall through to the default: normal and activated.
    default: return {};
  }
}

WindowStart never_hidden(WindowStart start) {
  if (start.style == ShowStyle::Hidden) start.style = ShowStyle::Normal;
  return start;
}

void show_as_started(QWidget& window, WindowStart start, Qt::WindowState normal_look) {
  // Set before show() so that it applies to the first showing.
  window.setAttribute(Qt::WA_ShowWithoutActivating, !start.activate);
  switch (start.style) {
    case ShowStyle::Hidden: return;
    case ShowStyle::Normal: window.setWindowState(normal_look); break;
    case ShowStyle::Minimized: window.setWindowState(normal_look | Qt::WindowMinimized); break;
    case ShowStyle::Maximized:
      // A full-screen normal look survives a maximised request; any other look is replaced by
      // plain maximised.
      window.setWindowState(normal_look == Qt::WindowFullScreen ? Qt::WindowFullScreen : Qt::WindowMaximized);
      break;
  }
  window.show();
  // A minimised window is never raised or activated, even when activate is true.
  if (start.activate && start.style != ShowStyle::Minimized) {
    window.raise();
    window.activateWindow();
  }
}

}  // namespace outside
