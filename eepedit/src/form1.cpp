/*
 * Builds Form1's window and routes its events. Each button, list, grid and text signal calls its
 * handler through run(), which ends an operation quietly when the program ends and shows any other
 * exception as a message. Load runs from the event loop after the window shows. A window
 * activation sends the activation frames through disablerpt unless an operation is running, exit
 * has begun, or focus is coming back from one of the editor's own dialogs. An activation before
 * load is kept and sent once load is done. Closing gives the serial port back and sends the
 * closing frames twice.
 */
#include "form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <exception>
#include <filesystem>

#include <kelc/host.h>
#include <qtkit/qt_wait_pump.h>

#include "picture_box.h"

namespace romsmith {
namespace {

// Message boxes carry the program's name as their caption.
constexpr std::string_view kCaption = "Romsmith";
// marker_present looks for this file in the current folder; a read that finds it unlocks the
// editor.
constexpr std::string_view kMarkerFile = "mkmk.mk";

}  // namespace

Form1::Form1(qtkit::Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  // Waits are reset before any control exists, and closeEvent ends them again.
  qtkit::reset_waits();
  build_controls();

  connect(Command1, &QPushButton::clicked, this, [this] { run([this] { Command1_Click(); }); });
  connect(Command2, &QPushButton::clicked, this, [this] { run([this] { Command2_Click(); }); });
  connect(Command7, &QPushButton::clicked, this, [this] { run([this] { Command7_Click(); }); });
  connect(Command12, &QPushButton::clicked, this, [this] { run([this] { Command12_Click(); }); });
  connect(Command10, &QPushButton::clicked, this, [this] { run([this] { Command10_Click(); }); });
  connect(Command11, &QPushButton::clicked, this, [this] { run([this] { Command11_Click(); }); });
  connect(Command4, &QPushButton::clicked, this, [this] { run([this] { Command4_Click(); }); });
  connect(Command8, &QPushButton::clicked, this, [this] { run([this] { Command8_Click(); }); });
  // Command9 and a click on the list only hide Frame1; Command13 and the picture collapse the
  // window to two different heights.
  connect(Command9, &QPushButton::clicked, Frame1, &QWidget::hide);
  connect(Command13, &QPushButton::clicked, this, [this] { set_form_height(kCollapsedByCancel); });
  P1->on_click = [this] { set_form_height(kCollapsedByPicture); };
  connect(List1, &QListWidget::itemClicked, Frame1, &QWidget::hide);
  connect(List1, &QListWidget::itemDoubleClicked, this, [this] { run([this] { List1_DblClick(); }); });
  connect(Text3, &QLineEdit::returnPressed, this, [this] { run([this] { Text3_Enter(); }); });
  connect(Check1, &QCheckBox::toggled, this, [this](bool ticked) { run([this, ticked] { Check1_Click(ticked); }); });
  connect(Grid1, &QTableWidget::cellClicked, this,
          [this](int row, int column) { run([this, row, column] { Grid1_Pick(row, column); }); });

  // The window sees every key first, as well as the presses on Load and Save.
  qApp->installEventFilter(this);
}

Form1::~Form1() {
  qApp->removeEventFilter(this);
  m1_.close_left_open();
}

void Form1::start() {
  show();
  // A zero-delay timer runs load from the event loop, after the window is on screen.
  QTimer::singleShot(0, this, [this] { load(); });
}

void Form1::load() {
  run([this] {
    Busy busy(*this);
    Label1->show();
    cmdoff();
    m1_.rsmode = 0;
    m1_.hctrl = 0;
    getctrname();
    cmdon();
    Label1->hide();
  });
  // Set even when the load handler threw, since run() caught it, so activations are not deferred
  // forever.
  loaded_ = true;
  // Activations that came before load end in a single disablerpt.
  if (activation_pending_) {
    activation_pending_ = false;
    run([this] { disablerpt(); });
  }
}

void Form1::run(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const qtkit::ProgramEnded&) {
    // The window is gone; the operation ends here.
    m1_.close_left_open();
  } catch (const std::exception& error) {
    // Any other exception shows as a message, and the window stays open.
    msg(std::string("Unexpected error: ") + error.what());
  }
}

qtkit::Answer Form1::msg(std::string_view text, qtkit::Buttons buttons) { return dialogs_.message(text, kCaption, buttons); }

bool Form1::marker_present() {
  std::error_code ec;
  // The error_code form of current_path throws nothing; a missing file simply means no marker.
  return kelc::find_in_folder(std::filesystem::current_path(ec), kMarkerFile).has_value();
}

bool Form1::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowDeactivate:
      // One of the editor's own dialogs takes the focus; getting it back from
      // there is no activation of the window.
      back_from_own_dialog_ = QApplication::activeModalWidget() != nullptr;
      break;
    case QEvent::WindowActivate:
      if (back_from_own_dialog_) {
        back_from_own_dialog_ = false;
      } else if (!loaded_) {
        activation_pending_ = true;
      } else if (operations_running_ == 0 && !exiting_) {
        // Not in the middle of an exchange: its replies would be taken.
        run([this] { disablerpt(); });
      }
      break;
    default:
      break;
  }
  // Activation handling never consumes the event: it always reaches QWidget::event.
  return QWidget::event(event);
}

void Form1::closeEvent(QCloseEvent* event) {
  if (!exiting_) {
    exiting_ = true;
    run([this] {
      give_back_serial_port();
      // Unload, then terminate: each tells the controller to report again.
      send_closing_frames();
      send_closing_frames();
    });
  }
  // Waits are ended on every close, including the one Command4 starts after it has set exiting_.
  qtkit::end_waits();
  event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* target = qobject_cast<QWidget*>(watched);
    // Only keys aimed at widgets in this window go to Form_KeyDown; when it returns false, the key
    // goes on to its widget.
    if (target != nullptr && target->window() == this) {
      const auto* key = static_cast<QKeyEvent*>(event);
      bool taken = false;
      run([&] { taken = Form_KeyDown(key->key(), key->modifiers(), target); });
      return taken;
    }
  } else if (event->type() == QEvent::MouseButtonPress && (watched == Command5 || watched == Command6)) {
    auto* button = static_cast<QPushButton*>(watched);
    // A disabled Load or Save, as cmdoff leaves them, lets the press pass on untouched.
    if (!button->isEnabled()) return false;
    const Qt::KeyboardModifiers modifiers = static_cast<QMouseEvent*>(event)->modifiers();
    // Load and Save act on the press, so the Ctrl key at that moment decides.
    if (button == Command5)
      run([&] { Command5_MouseDown(modifiers); });
    else
      run([&] { Command6_MouseDown(modifiers); });
    // The press is consumed, so the button never sees it and no clicked signal follows.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace romsmith
