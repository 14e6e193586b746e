// The window's life: the single-instance guard, the load step in its order,
// activation without a controller, the start-up timer and the exit sequence
// with its firmware fix-up.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>

#include <algorithm>

#include <protocol/connection.h>
#include <protocol/exchange.h>
#include <protocol/frames.h>
#include <protocol/wait.h>
#include <qtkit/twips.h>

#include "frm_main.h"
#include "parameter_backup.h"
#include <kelapi/binding.h>
#include "text_file.h"

namespace panelora {

using kelc::protocol::Channel;
using kelc::protocol::Connection;
using kelc::protocol::buildcmd;
using kelc::protocol::buildsp;
using kelc::protocol::hex2;
using kelc::protocol::waitms;

namespace {

constexpr const char* kVersionText = "Version :  3.3.2.";
constexpr long kFixupFirmware = 30100;
constexpr long kLowestFixupMeasureTime = 6;
const std::array<const char*, 5> kSensitivityNames{"Low sensitive", "Normal touch", "More sensitive", "Very sensitive",
                                                   "Most sensitive"};

// The hourglass for as long as the load step runs, however it ends.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { restore(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  void restore() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

QPixmap picture(const std::filesystem::path& folder, const char* name) {
  const auto file = find_file(folder, name);
  return file ? QPixmap(QString::fromStdString(file->string())) : QPixmap();
}

void show_picture(QLabel& label, const QPixmap& pixmap) {
  if (pixmap.isNull()) return;
  label.setPixmap(pixmap.scaled(label.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  label.show();
}

// Two-digit form of a number shown in a label; a value outside a byte gives
// a form the frame builder refuses, so nothing wrong is sent.
std::string byte_digits(long value) { return hex2(static_cast<unsigned>(std::clamp(value, 0L, 0xFFFL))); }

long shown_number(const QLabel& label) { return leading_number(label.text().toStdString()); }

}  // namespace

bool frmMain::singleInstanceGuard() {
  // The window goes up before the atom is looked at, so a copy starting
  // beside this one sees both or neither.
  runningCopy = std::make_unique<RunningCopy>();
  const ATOM guard = GlobalFindAtomA(kInstanceName);
  if (guard != 0 && runningCopy->anotherCopyRuns()) {
    if (!find_file(folder, kMarkerFileName)) {
      runningCopy.reset();
      endProgram(0);
      return false;
    }
    return true;  // a second copy allowed by the marker adds no atom
  }
  // A guard whose copy has ended (killed, crashed) is taken over, so this
  // copy's exit removes it.
  instatom = guard != 0 ? guard : GlobalAddAtomA(kInstanceName);
  return true;
}

void frmMain::loadStep() {
  guarded([this] {
    const qtkit::Twips tw = qtkit::Twips::of(*this);
    show_picture(*picLoading, picture(folder, "pic02.jpg"));
    axisMax = 500;
    axisMin = 0;
    Text2->setText(QStringLiteral("500"));
    Text3->setText(QStringLiteral("0"));
    WaitCursor hourglass;
    tw.move(*Frame13, 120, 480);

    module1.vertext = kVersionText;
    QFont small = lblFirmware->font();
    small.setPointSize(8);
    lblFirmware->setFont(small);
    QPalette blue = lblFirmware->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblFirmware->setPalette(blue);

    module1.loadmsgs();

    cmdDefaults->setEnabled(false);
    cmdReset->setEnabled(false);
    shortcutLetters = {"G", "S", "P", "T", "D", "A"};
    shortcutSwitch = 1;
    armed = 0;
    // The window holds no serial port of its own, so there is none to close.

    if (const QScreen* display = screen()) {
      const QRect area = display->geometry();
      move(area.x() + (area.width() - frameGeometry().width()) / 2,
           area.y() + (area.height() - frameGeometry().height()) / 2);
    }
    tabMain->setCurrentIndex(0);

    show_picture(*picGeneral, picture(folder, "pic01.jpg"));
    if (const QPixmap icon = picture(folder, "Tarnix.ico"); !icon.isNull()) setWindowIcon(QIcon(icon));

    module1.getctrname();

    if (nodevice == 0) {
      lstSensitivity->clear();
      for (const char* name : kSensitivityNames) lstSensitivity->addItem(QString::fromLatin1(name));
      lstSensitivity->setCurrentRow(0);  // armed is still 0: nothing is sent

      txtDevice->setText(QString::fromLatin1(module1.ctrlname));
      Command5->setVisible(module1.ctrlname.find("RS") != std::string::npos);

      module1.rdfmt();
      module1.loadico();
      module1.readset();
      module1.readfw();

      setWindowTitle(windowTitle() + QString(10, u' ') + QStringLiteral("[ ") +
                     QString::fromLatin1(module1.vertext) + QStringLiteral("1]  "));
      tw.move(*Frame13, 120, 480);

      if (!backup_present(folder)) module1.rdeep();

      hourglass.restore();
      cmdExit->setEnabled(true);
    }
    picLoading->hide();

    {
      Connection connection(module1.ctrlname);
      rptmode = kelapi::bound::GetReportMode(connection.handle());
      BYTE mode = rptmode;
      if (mode < 1 || mode > 3) {
        Option3[1]->setChecked(true);
        mode = 2;
      } else {
        Option3[mode - 1u]->setChecked(true);
      }
      kelapi::bound::SetReportMode(connection.handle(), mode);
      Check4->setVisible(mode != 3);
    }

    loaded = 1;
    if (armWhenLoaded) armed = 1;
    Command7->hide();
    Command19->hide();
    lblLoading->hide();
  });
  // The window was activated before the load step ended: act on it now.
  if (!ended_ && nodevice != 0 && isActiveWindow()) Form_Activate();
}

void frmMain::Form_Activate() {
  if (nodevice == 0 || ended_) return;
  if (GlobalFindAtomA(kInstanceName) != 0) GlobalDeleteAtom(instatom);
  endProgram(1);
}

void frmMain::exitSequence() {
  if (exiting_ || ended_) return;
  exiting_ = true;

  if (fixpending != 0 && module1.conMT() == 0) {
    const std::string firmware = lblFirmware->text().toStdString();
    const std::string last_five = firmware.size() > 5 ? firmware.substr(firmware.size() - 5) : firmware;
    if (leading_number(last_five) == kFixupFirmware) {
      Connection connection(module1.ctrlname);
      Channel channel(connection.handle());
      const long high = std::max(shown_number(*measTime.value) - 5, kLowestFixupMeasureTime);
      buildsp("01", byte_digits(high), byte_digits(shown_number(*inFocus.value)));
      if (!acknowledges(channel.plain(200, 10))) channel.send(200, 10);
    }
  }

  {
    Connection connection(module1.selectedController());
    Channel channel(connection.handle());
    buildcmd("PL");
    channel.write();
    waitms(30);
    channel.write();
    waitms(100);
    channel.read(10);
    kelapi::bound::SetReportMode(connection.handle(), rptmode);
  }

  if (GlobalFindAtomA(kInstanceName) != 0) GlobalDeleteAtom(instatom);
  endProgram(0);
}

}  // namespace panelora
