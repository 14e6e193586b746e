/*
 * Reports outcomes on standard output or standard error and also in a modal message box, but only
 * when a QApplication exists and its platform draws somewhere. headless asks the running Qt
 * platform first, then QT_QPA_PLATFORM, then kelc's display probe. no_window_reason runs the same
 * probe before Qt starts and turns a missing display into readable text.
 */
#include "user_messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <kelc/desktop_display.h>

namespace outside {
namespace {

// Matches by prefix, so a platform name followed by more text still counts.
bool drawing_nowhere(std::string_view platform) {
  return platform.starts_with("offscreen") || platform.starts_with("minimal");
}

// Passes the length explicitly because a string_view need not be null-terminated.
QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Needs a QApplication, not just a QGuiApplication, because QMessageBox is a widget.
bool can_show_box() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && !headless(); }

}  // namespace

bool headless() {
  // Once a GUI application exists its real platform decides; the environment is consulted only
  // before Qt starts.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    return drawing_nowhere(QGuiApplication::platformName().toStdString());
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && drawing_nowhere(platform)) return true;
  return !kelc::desktop_display_available();
}

std::optional<std::string> no_window_reason() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string_view chosen = platform != nullptr ? platform : "";
  // A platform chosen by name other than the desktop ones needs no display.
  if (!chosen.empty() && !chosen.starts_with("xcb") && !chosen.starts_with("wayland")) return std::nullopt;
  if (kelc::desktop_display_available()) return std::nullopt;
  const char* display = std::getenv("DISPLAY");
  // An unset DISPLAY and an empty one give the same reason.
  if (display == nullptr || *display == '\0') return "there is no display to show the window on (DISPLAY is not set)";
  return "there is no display to show the window on (the display " + std::string(display) + " does not answer)";
}

void report_error(std::string_view program, std::string_view text) {
  // The %.*s form prints exactly size bytes, since the views may lack a terminator.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(), static_cast<int>(text.size()),
               text.data());
  if (can_show_box()) QMessageBox::critical(nullptr, qt_text(program), qt_text(text));
}

void report_success(std::string_view program, std::string_view text) {
  std::printf("%.*s: %.*s\n", static_cast<int>(program.size()), program.data(), static_cast<int>(text.size()),
              text.data());
  // Flushes so the line reaches a pipe or file before a modal box blocks.
  std::fflush(stdout);
  if (can_show_box()) QMessageBox::information(nullptr, qt_text(program), qt_text(text));
}

}  // namespace outside
