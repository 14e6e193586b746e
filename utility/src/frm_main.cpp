/*
 * Builds the window, wires each control to its handler and carries the window from the start-up
 * timer to its end. Most handlers run inside guarded, which skips them once the program has ended
 * and stops quietly when qtkit::ProgramEnded leaves a handler mid-wait. The event filter turns key
 * presses anywhere in this window into Form_KeyDown calls. It also turns focus on chosen controls
 * into a tab change. endProgram runs once: it stops the timer, ends the waits, hides the window
 * and emits programEnded with the code.
 */
#include "frm_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

#include <qtkit/qt_wait_pump.h>

#include "picture_box.h"

namespace panelora {

namespace {
constexpr int kStartupTimerMs = 5000;
}

frmMain::frmMain(qtkit::Dialogs& dialogs_, std::filesystem::path folder_, QWidget* parent)
    : QWidget(parent), module1(*this), dialogs(dialogs_), folder(std::move(folder_)), programFolder(folder) {
  qtkit::reset_waits();
  setObjectName(QStringLiteral("frmMain"));
  // Neither minimised nor maximised: a fixed dialog-like window.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  buildWindow();
  connectHandlers();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Fires once, kStartupTimerMs (5000 ms) after being started; its timeout arms the window through
  // Timer1_Timer.
  Timer1->setSingleShot(true);
  Timer1->setInterval(kStartupTimerMs);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
}

frmMain::~frmMain() = default;

void frmMain::connectHandlers() {
  connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
  connect(tabMain, &QTabWidget::currentChanged, this, [this](int index) { tabMain_Click(index); });
  connect(grdDevices, &QTableWidget::cellClicked, this,
          [this](int row, int) { guarded([this, row] { grdDevices_Click(row + 1); }); });
  connect(lstSensitivity, &QListWidget::currentRowChanged, this,
          [this](int) { guarded([this] { lstSensitivity_Click(); }); });
  connect(cmdDefaults, &QPushButton::clicked, this, [this] { guarded([this] { cmdDefaults_Click(); }); });
  connect(cmdReset, &QPushButton::clicked, this, [this] { guarded([this] { cmdReset_Click(); }); });
  connect(cmdAdvConfirm, &QPushButton::clicked, this, [this] { guarded([this] { cmdAdvConfirm_Click(); }); });

  const std::pair<QPushButton*, void (frmMain::*)()> buttons[] = {
      {cmd2pts, &frmMain::cmd2pts_Click},     {cmd5pts, &frmMain::cmd5pts_Click},
      {cmd9pts, &frmMain::cmd9pts_Click},     {Command4, &frmMain::Command4_Click},
      {Command16, &frmMain::Command16_Click}, {Command10, &frmMain::Command10_Click},
      {Command11, &frmMain::Command11_Click}, {Command12, &frmMain::Command12_Click},
      {Command13, &frmMain::Command13_Click}, {Command15, &frmMain::Command15_Click},
      {Command20, &frmMain::Command20_Click}, {Command1, &frmMain::Command1_Click},
      {Command7, &frmMain::Command7_Click},   {Command19, &frmMain::Command19_Click},
      {Command5, &frmMain::Command5_Click},   {Command9, &frmMain::Command9_Click},
      {Command17, &frmMain::Command17_Click}, {Command18, &frmMain::Command18_Click},
      {Command6, &frmMain::Command6_Click},
  };
  // Each lambda captures its own member-function pointer by value, so every button calls its own
  // handler inside guarded.
  for (const auto& [button, handler] : buttons)
    connect(button, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });

  // Check boxes and options act whenever their state changes, by a click or
  // by the program (the read-back), as their click events always did.
  const std::pair<QCheckBox*, void (frmMain::*)()> checks[] = {
      {Check1, &frmMain::Check1_Click}, {Check2, &frmMain::Check2_Click}, {Check3, &frmMain::Check3_Click},
      {Check4, &frmMain::Check4_Click}, {Check5, &frmMain::Check5_Click}, {Check6, &frmMain::Check6_Click},
  };
  for (const auto& [check, handler] : checks)
    connect(check, &QCheckBox::toggled, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  for (std::size_t i = 0; i < Option2.size(); ++i)
    connect(Option2[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // toggled fires for the option turned off as well; only the one turned on calls the handler,
      // with its array index.
      if (on) guarded([this, i] { Option2_Click(static_cast<int>(i)); });
    });
  for (std::size_t i = 0; i < Option3.size(); ++i)
    connect(Option3[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) guarded([this, i] { Option3_Click(static_cast<int>(i)); });
    });
  for (QRadioButton* sound : {Option1, Option4})
    connect(sound, &QRadioButton::toggled, this, [this](bool on) {
      if (on) guarded([this] { soundMode_Click(); });
    });
  connect(P1, &PictureBox::mousePressed, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers) { P1_MouseDown(button, modifiers); });

  // These controls report their focus to eventFilter, which brings their tab forward; Frame13 also
  // reports the mouse presses that close it.
  for (QWidget* watched : std::initializer_list<QWidget*>{txtDevice, Command1, Command6, Option3[0], Option3[1],
                                                          Option3[2], HScra1, Frame13})
    watched->installEventFilter(this);
  // Keys reach the window before its controls, wherever the focus is.
  qApp->installEventFilter(this);
}

void frmMain::cmdExit_Click() {
  guarded([this] { exitSequence(); });
}

void frmMain::Timer1_Timer() {
  Timer1->stop();
  // While the load step has not finished, arming is put off through armWhenLoaded instead of
  // setting armed now.
  if (loaded == 0) {
    armWhenLoaded = true;
    return;
  }
  armed = 1;
}

void frmMain::tabMain_Click(int index) {
  // Both pop-up panels close on any tab change, so neither stays up when its page is shown again.
  Frame13->hide();
  Frame6->hide();
  // Each tab index focuses a control on that page: 1 Settings, 2 Parameter, 3 Tools, 4 Device, 5
  // Advance. General (0) focuses nothing, and Advance is focused only while its tab is enabled.
  switch (index) {
    case 1:
      Option3[1]->setFocus();
      break;
    case 2:
      Command6->setFocus();
      break;
    case 3:
      Command1->setFocus();
      break;
    case 4:
      txtDevice->setFocus();
      break;
    case 5:
      if (tabMain->isTabEnabled(5)) HScra1->setFocus();
      break;
    default:
      break;
  }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter is installed on the whole application, so keys from other top-level windows pass
    // on, as does everything after the end. A true result from Form_KeyDown consumes the key.
    if (widget == nullptr || widget->window() != this || ended_) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return Form_KeyDown(key->key(), key->modifiers());
  }
  // A control reached with the keyboard brings its tab up.
  if (event->type() == QEvent::FocusIn) {
    if (watched == txtDevice) tabMain->setCurrentIndex(4);
    if (watched == Command1) tabMain->setCurrentIndex(3);
    if (watched == Command6) tabMain->setCurrentIndex(2);
    if (std::find(Option3.begin(), Option3.end(), watched) != Option3.end()) tabMain->setCurrentIndex(1);
    // HScra1 lives on Advance; while that tab is disabled, its focus brings up Settings (index 1)
    // instead.
    if (watched == HScra1) tabMain->setCurrentIndex(tabMain->isTabEnabled(5) ? 5 : 1);
  }
  // A mouse press delivered to the help panel itself hides it; the event still goes on to the base
  // filter.
  if (watched == Frame13 && event->type() == QEvent::MouseButtonPress) Frame13->hide();
  return QWidget::eventFilter(watched, event);
}

bool frmMain::event(QEvent* event) {
  // Form_Activate runs, guarded, on every activation before the base class handles the event.
  if (event->type() == QEvent::WindowActivate) guarded([this] { Form_Activate(); });
  return QWidget::event(event);
}

void frmMain::changeEvent(QEvent* event) {
  // Every resize puts the window back to its normal state.
  if (event->type() == QEvent::WindowStateChange &&
      (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) != 0)
    QTimer::singleShot(0, this, [this] { setWindowState(Qt::WindowNoState); });
  QWidget::changeEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event) {
  // Closing the window runs the exit steps unless the program has already ended; the close is
  // accepted either way.
  if (!ended_) cmdExit_Click();
  event->accept();
}

void frmMain::endProgram(int exit_code) {
  // A second call returns at once and keeps the first exit code.
  if (ended_) return;
  // ended_ is set before the calls below, so guarded handlers and the key filter already see the
  // end while they run.
  ended_ = true;
  exit_code_ = exit_code;
  Timer1->stop();
  qtkit::end_waits();
  hide();
  emit programEnded(exit_code);
}

}  // namespace panelora
