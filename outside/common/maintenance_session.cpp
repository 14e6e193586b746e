/*
 * With a screen, sets up the Qt side of a maintenance program: the application, the Qt wait pump,
 * Qt message boxes and a status label shown as the starter asked. Headless, none of these exist,
 * and show_status does nothing.
 */
#include "maintenance_session.h"

#include <QApplication>

#include <qtkit/qt_wait_pump.h>

#include "qt_message_boxes.h"
#include "user_messages.h"
#include "window_start.h"

namespace outside {

MaintenanceSession::MaintenanceSession(int& argc, char** argv, std::string title) {
  if (headless()) return;  // the waits use the host's plain Sleep
  // argc goes by reference, as QApplication requires.
  app_ = std::make_unique<QApplication>(argc, argv);
  qtkit::install_qt_wait_pump();
  install_qt_message_boxes();
  status_ = std::make_unique<QLabel>();
  status_->setWindowTitle(QString::fromStdString(title));
  status_->setMargin(24);
  status_->setMinimumWidth(420);
  show_as_started(*status_, window_start_from(show_window_code()));
}

MaintenanceSession::~MaintenanceSession() {
  status_.reset();  // the window goes before its application
  app_.reset();
}

void MaintenanceSession::show_status(const std::string& text) {
  if (!status_) return;
  status_->setText(QString::fromStdString(text));
  // Events are handled here so the new text is painted even when the caller then works without
  // returning to an event loop.
  QApplication::processEvents();
}

}  // namespace outside
