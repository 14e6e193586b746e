/*
 * Drives a CalibrationRun from a full-screen Qt widget. A repeating timer calls poll(), which
 * advances the run, stores once every point is taken, and redraws the prompt and target for the
 * next point. finish() turns the run's end phase into a result message, prints it on standard
 * output and starts a one-shot timer that closes the window. A click near the target taps the
 * emulated panel and polls at once; Escape, or closing the window early, cancels the run.
 * exit_code() maps the run's phase to the program's exit status.
 */
#include "calibration_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "emulated_panel.h"
#include "screen_placement.h"

namespace outside {
namespace {

// The library has no notice for a captured point: CalCurrentPointReady and
// GetLinearityData can only be asked, so the window asks at this pace.
constexpr std::chrono::milliseconds kPollInterval(50);
// The result stays up this long unless a key or a click closes it first.
constexpr std::chrono::milliseconds kResultShown(2500);
// Radius of the drawn ring in window pixels; the cross arms reach 1.5 times it, 33 pixels, from
// the centre.
constexpr double kTargetRadius = 22.0;
// Larger than the ring, so a click just outside the drawn circle still taps the panel.
constexpr double kClickRadius = 36.0;  // a click this close counts as on the target

}  // namespace

// The window takes sole ownership of the run and shows the first target at once, so the run must
// already be armed, as open() leaves it.
CalibrationWindow::CalibrationWindow(std::unique_ptr<CalibrationRun> run, QString title, std::string program)
    : run_(std::move(run)), title_(std::move(title)), program_(std::move(program)) {
  setWindowTitle(title_);
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);

  poll_timer_.setInterval(kPollInterval);
  QObject::connect(&poll_timer_, &QTimer::timeout, this, [this] { poll(); });
  close_timer_.setSingleShot(true);
  close_timer_.setInterval(kResultShown);
  // Fires once, kResultShown after finish() starts it, unless a key or a click has already closed
  // the window.
  QObject::connect(&close_timer_, &QTimer::timeout, this, [this] { close(); });

  show_current_target();
  poll_timer_.start();
}

// Any phase other than Stored or Failed gives 1, so a run cancelled by Escape or by closing the
// window early ends with 1.
int CalibrationWindow::exit_code() const {
  switch (run_->phase()) {
    case CalibrationRun::Phase::Stored: return 0;
    case CalibrationRun::Phase::Failed: return 2;
    default: return 1;
  }
}

// Goes by slot, not index: point 1 of a 3-point run fills slot 4, whose target stands seven
// eighths into the display's width and height.
QPointF CalibrationWindow::current_target() const { return slot_target(run_->display().rect, run_->current_slot()); }

QPointF CalibrationWindow::window_point(QPointF desktop) const {
  // The mapping is built from the current size() on each call, so the targets follow the window if
  // it is resized.
  return DisplayMapping(run_->display().rect, size()).to_window(desktop);
}

void CalibrationWindow::say(const std::string& line) const {
  std::printf("%s: %s\n", program_.c_str(), line.c_str());
  // Flushed so that a starter reading the output through a pipe gets each line as it is said.
  std::fflush(stdout);
}

// The number shown is 1-based: index 0 of a 3-point run reads "Touch the target 1 of 3", with its
// desktop position rounded to whole pixels.
void CalibrationWindow::show_current_target() {
  const int number = run_->current_index() + 1;
  prompt_ = QStringLiteral("Touch the target %1 of %2").arg(number).arg(run_->point_count());
  const QPointF target = current_target();
  say("touch target " + std::to_string(number) + " of " + std::to_string(run_->point_count()) + " at " +
      std::to_string(std::lround(target.x())) + "," + std::to_string(std::lround(target.y())) + " on " +
      run_->display().name);
  update();
}

void CalibrationWindow::poll() {
  // Kept so a change of index after the poll shows that the next point was armed.
  const int before = run_->current_index();
  CalibrationRun::Phase phase = run_->poll();
  if (phase == CalibrationRun::Phase::ReadyToStore) {
    // Polling stops before storing, so no later tick reaches a run that has every point.
    poll_timer_.stop();
    prompt_ = QStringLiteral("Storing the calibration in the controller...");
    notice_.clear();
    // repaint() paints now rather than at the next turn of the event loop, so the storing message
    // is on screen before store() runs.
    repaint();
    phase = run_->store();
  }
  // A run can finish here by storing, by failing to store, or by a refused arm inside poll().
  // Otherwise the index moves only after a lift, when the next point is armed, so a tick that
  // changes nothing redraws nothing.
  if (run_->finished()) {
    finish();
  } else if (run_->current_index() != before) {
    notice_.clear();
    show_current_target();
  }
}

// Reached from poll() and from Escape. Stopping the poll timer again is harmless. The default
// branch covers Failed.
void CalibrationWindow::finish() {
  poll_timer_.stop();
  switch (run_->phase()) {
    case CalibrationRun::Phase::Stored:
      prompt_ = QStringLiteral("Calibration stored.");
      say("calibration stored");
      break;
    case CalibrationRun::Phase::Cancelled:
      prompt_ = QStringLiteral("Calibration cancelled: nothing was stored.");
      say("calibration cancelled");
      break;
    default:
      prompt_ = QStringLiteral("Calibration failed: %1").arg(QString::fromStdString(run_->error()));
      say("calibration failed: " + run_->error());
      break;
  }
  // Replaces the Escape hint; paintEvent shows the notice once the run is finished.
  notice_ = QStringLiteral("Press any key to close.");
  update();
  close_timer_.start();
}

// Once finished, any key closes the window. Before that only Escape acts, and other keys go to
// QWidget's own handling.
void CalibrationWindow::keyPressEvent(QKeyEvent* event) {
  if (run_->finished()) {
    close();
  } else if (event->key() == Qt::Key_Escape) {
    run_->cancel();
    finish();
  } else {
    QWidget::keyPressEvent(event);
  }
}

// A click counts only while a touch is awaited, so a second tap cannot land during WaitingForLift.
void CalibrationWindow::mousePressEvent(QMouseEvent* event) {
  if (run_->finished()) {
    close();
    return;
  }
  if (run_->phase() != CalibrationRun::Phase::WaitingForTouch) return;
  const QPointF at = event->position();
  const QPointF target = window_point(current_target());
  // Straight-line distance in window pixels: a click 30 right and 25 below the target is about 39
  // away, beyond 36, and is refused.
  if (std::hypot(at.x() - target.x(), at.y() - target.y()) > kClickRadius) {
    notice_ = QStringLiteral("Click the centre of the target.");
    update();
    return;
  }
  // The tap goes to the panel in desktop pixels, so the window point is mapped back through the
  // display.
  const QPointF desktop = DisplayMapping(run_->display().rect, size()).to_desktop(at);
  const PanelTap tap = tap_emulated_panel(run_->controller(), desktop.x(), desktop.y());
  // On success the notice is cleared; on failure it shows why the tap went nowhere.
  notice_ = tap.ok ? QString() : QString::fromStdString(tap.error);
  update();
  // The point is there at once on a linked controller; no need to wait a tick.
  if (tap.ok) poll();
}

// cancel() also closes the controller handle. Both timers stop so that neither fires after the
// window is gone.
void CalibrationWindow::closeEvent(QCloseEvent* event) {
  // Closing the window before the end is a cancel: nothing is stored.
  if (!run_->finished()) {
    run_->cancel();
    say("calibration cancelled");
  }
  poll_timer_.stop();
  close_timer_.stop();
  event->accept();
}

// Title and prompt sit in a band 30% down the window at 1.6 times the font size; the hint band
// starts 58% down.
void CalibrationWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = rect();

  QFont heading = font();
  heading.setPointSizeF(heading.pointSizeF() * 1.6);
  painter.setFont(heading);
  painter.setPen(Qt::black);
  const QRectF text_box(area.left(), area.top() + area.height() * 0.30, area.width(), area.height() * 0.14);
  painter.drawText(text_box, Qt::AlignHCenter | Qt::AlignTop, title_ + QLatin1Char('\n') + prompt_);

  painter.setFont(font());
  painter.setPen(QColor(90, 90, 90));
  // While the run goes on and nothing else needs saying, the Escape hint is shown; otherwise the
  // notice, which after the end is the close prompt.
  const QString hint = notice_.isEmpty() && !run_->finished() ? QStringLiteral("Press Esc to cancel.") : notice_;
  const QRectF hint_box(area.left(), area.top() + area.height() * 0.58, area.width(), area.height() * 0.08);
  painter.drawText(hint_box, Qt::AlignHCenter | Qt::AlignTop, hint);

  // The target is drawn only while points are being taken; once storing starts, only the text
  // remains.
  if (run_->phase() != CalibrationRun::Phase::WaitingForTouch &&
      run_->phase() != CalibrationRun::Phase::WaitingForLift)
    return;
  const QPointF c = window_point(current_target());
  painter.setPen(QPen(Qt::red, 2));
  painter.drawLine(QPointF(c.x() - kTargetRadius * 1.5, c.y()), QPointF(c.x() + kTargetRadius * 1.5, c.y()));
  painter.drawLine(QPointF(c.x(), c.y() - kTargetRadius * 1.5), QPointF(c.x(), c.y() + kTargetRadius * 1.5));
  painter.drawEllipse(c, kTargetRadius, kTargetRadius);
  painter.setBrush(Qt::red);
  painter.drawEllipse(c, 4.0, 4.0);
}

}  // namespace outside
