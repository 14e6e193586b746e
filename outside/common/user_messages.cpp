#include "user_messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace outside {
namespace {

bool drawing_nowhere(std::string_view platform) {
  return platform.starts_with("offscreen") || platform.starts_with("minimal");
}

QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool can_show_box() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr && !headless(); }

}  // namespace

bool headless() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    return drawing_nowhere(QGuiApplication::platformName().toStdString());
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && drawing_nowhere(platform)) return true;
  return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
}

void report_error(std::string_view program, std::string_view text) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(), static_cast<int>(text.size()),
               text.data());
  if (can_show_box()) QMessageBox::critical(nullptr, qt_text(program), qt_text(text));
}

void report_success(std::string_view program, std::string_view text) {
  std::printf("%.*s: %.*s\n", static_cast<int>(program.size()), program.data(), static_cast<int>(text.size()),
              text.data());
  std::fflush(stdout);
  if (can_show_box()) QMessageBox::information(nullptr, qt_text(program), qt_text(text));
}

}  // namespace outside
