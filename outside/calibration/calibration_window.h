// The target screen of a calibration or linearity run: full screen on the
// controller's display, one target at a time, the progress and the result.
// Escape cancels without storing anything. A mouse click on the target
// taps the emulated controller's panel at that point of the desktop.
#pragma once

#include <QPointF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "calibration_run.h"

namespace outside {

class CalibrationWindow : public QWidget {
 public:
  CalibrationWindow(std::unique_ptr<CalibrationRun> run, QString title, std::string program);

  // 0 stored, 1 cancelled (or closed before the end), 2 failed.
  int exit_code() const;

  const CalibrationRun& run() const { return *run_; }
  // The target shown now, in desktop pixels.
  QPointF current_target() const;
  // Where a desktop point lies in this window.
  QPointF window_point(QPointF desktop) const;
  QString prompt() const { return prompt_; }
  QString notice() const { return notice_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void poll();
  void show_current_target();
  void finish();
  void say(const std::string& line) const;

  std::unique_ptr<CalibrationRun> run_;
  QString title_;
  std::string program_;
  QString prompt_;
  QString notice_;
  QTimer poll_timer_;
  QTimer close_timer_;
};

}  // namespace outside
