#include "frm_main.h"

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

#include "qt_wait_pump.h"

namespace panelora {

namespace {
constexpr int kStartupTimerMs = 5000;
}

frmMain::frmMain(Dialogs& dialogs_, std::filesystem::path folder_, QWidget* parent)
    : QWidget(parent), module1(*this), dialogs(dialogs_), folder(std::move(folder_)) {
  reset_waits();
  setObjectName(QStringLiteral("frmMain"));
  // Neither minimised nor maximised: a fixed dialog-like window.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  buildWindow();
  connectHandlers();

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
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
  txtDevice->installEventFilter(this);
}

void frmMain::cmdExit_Click() {
  guarded([this] { exitSequence(); });
}

void frmMain::Timer1_Timer() {
  armed = 1;
  Timer1->stop();
}

void frmMain::tabMain_Click(int index) {
  Frame13->hide();
  Frame6->hide();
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
  if (watched == txtDevice && event->type() == QEvent::FocusIn) tabMain->setCurrentIndex(4);
  return QWidget::eventFilter(watched, event);
}

bool frmMain::event(QEvent* event) {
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
  if (!ended_) cmdExit_Click();
  event->accept();
}

void frmMain::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier) {
    cmdExit_Click();
    return;
  }
  QWidget::keyPressEvent(event);
}

void frmMain::endProgram(int exit_code) {
  if (ended_) return;
  ended_ = true;
  exit_code_ = exit_code;
  Timer1->stop();
  end_waits();
  hide();
  emit programEnded(exit_code);
}

}  // namespace panelora
