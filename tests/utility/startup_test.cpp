// The load step in its order, the single-instance guard, activation without
// a controller, the start-up timer, tab focus and a controller that stops
// answering part way.
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <qtkit/twips.h>

#include "panelora_fixture.h"
#include "running_copy.h"

namespace panelora::test {
namespace {

using Startup = PaneloraTest;

// Twenty controllers make the load step far longer than the start-up timer's
// 5 s; here the timer fires at its first wait. The load step's own
// selections (entry 0, then the controller's sensitivity) still send nothing
// to any controller, and the window is armed once the load step is done.
TEST_F(Startup, TimerFiringDuringTheLoadStepSendsNoSensitivity) {
  std::string controllers;
  std::vector<std::string> names;
  for (int n = 0; n < 10; ++n) names.push_back("USB_DEVICE" + std::to_string(n));
  for (int n = 0; n < 10; ++n) names.push_back("RS232_DEVICE" + std::to_string(n));
  for (const std::string& name : names) controllers += std::string(controllers.empty() ? "" : ",") + R"({"name":")" + name + R"("})";
  up(R"({"virtual_clock": true, "controllers": [)" + controllers + "]}");
  write_valid_backup();
  frmMain& window = make_window();
  ASSERT_TRUE(window.singleInstanceGuard());
  window.show();
  window.Timer1->setInterval(0);
  window.Timer1->start();
  window.loadStep();
  QCoreApplication::processEvents();
  ASSERT_FALSE(window.ended());
  EXPECT_EQ(window.armed, 1);
  for (const std::string& name : names) {
    const std::vector<std::string> sent = commands(name);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("SP") || c == "R"; }))
        << name;
  }
}

TEST_F(Startup, LoadStepFillsTheWindowFromTheController) {
  write_valid_backup();  // the backup's own reads are another test's
  frmMain& window = start();
  ASSERT_FALSE(window.ended());

  EXPECT_NE(window.instatom, 0);
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), window.instatom);
  EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("          [ Version :  3.3.2.1]  ")));
  EXPECT_EQ(window.txtDevice->text(), QStringLiteral("USB_DEVICE0"));
  EXPECT_TRUE(window.Command5->isHidden());  // not an RS232 controller
  EXPECT_EQ(window.lblFamily->text(), QStringLiteral("QXRB"));
  EXPECT_EQ(window.lblFirmware->text(), QStringLiteral("V32110"));
  EXPECT_EQ(window.lblFirmware->font().pointSize(), 8);
  EXPECT_EQ(window.lblFirmware->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(window.lstSensitivity->count(), 5);
  EXPECT_EQ(window.lstSensitivity->currentRow(), 2);  // the controller's sensitivity
  EXPECT_EQ(window.Text2->text(), QStringLiteral("500"));
  EXPECT_EQ(window.Text3->text(), QStringLiteral("0"));

  EXPECT_EQ(window.loaded, 1);
  EXPECT_EQ(window.armed, 0);
  EXPECT_EQ(window.shortcutSwitch, 1);
  EXPECT_TRUE(window.cmdExit->isEnabled());
  EXPECT_FALSE(window.cmdReset->isEnabled());
  EXPECT_FALSE(window.cmdDefaults->isEnabled());
  EXPECT_TRUE(window.lblLoading->isHidden());
  EXPECT_TRUE(window.Command7->isHidden());
  EXPECT_TRUE(window.Command19->isHidden());
  EXPECT_TRUE(window.Option3[0]->isHidden());
  const qtkit::Twips tw = qtkit::Twips::of(window);
  EXPECT_EQ(window.Option3[1]->x(), tw.px(1920));
  EXPECT_EQ(window.Frame13->pos(), tw.point(120, 480));
  EXPECT_TRUE(window.tabMain->isTabEnabled(5));

  // Probe, identification and parameter reads in their order (the library's
  // own reads for the display number and the right-click time come before
  // identification); nothing is written while the window is not armed.
  const std::vector<std::string> sent = commands();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "UT");
  std::vector<std::string> reads;
  for (auto c = std::find(sent.begin(), sent.end(), "MI"); c != sent.end(); ++c)
    if (*c == "MI" || *c == "ii" || c->starts_with("GP")) reads.push_back(*c);
  EXPECT_EQ(reads, (std::vector<std::string>{"MI", "GP01", "GP03", "GP9C", "GP05", "ii", "GP9F", "GP98"}));
  EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const std::string& c) { return c.starts_with("SP"); }));
}

TEST_F(Startup, PicturesAndIconsComeFromTheWorkingFolder) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  const auto save = [&](const char* name, const char* format) {
    return image.save(QString::fromStdString((folder / name).string()), format);
  };
  if (!save("Pic01.JPG", "JPG") || !save("pic02.jpg", "JPG") || !save("P4_RESET.ICO", "ICO") ||
      !save("tarnix.ico", "ICO"))
    GTEST_SKIP() << "no JPEG or ICO writer in this Qt";
  write_file("p4_draw.ico", {"not a picture"});
  frmMain& window = start();
  EXPECT_FALSE(window.picGeneral->pixmap().isNull());
  EXPECT_TRUE(window.picLoading->isHidden());  // shown while loading only
  EXPECT_FALSE(window.cmdReset->icon().isNull());
  EXPECT_TRUE(window.Command1->icon().isNull());  // unreadable: the button stays as designed
  EXPECT_TRUE(window.cmdDefaults->icon().isNull());
  EXPECT_FALSE(window.windowIcon().isNull());
}

TEST_F(Startup, StartupTimerArmsTheWindowOnce) {
  frmMain& window = start();
  window.Timer1->start();
  window.Timer1_Timer();
  EXPECT_EQ(window.armed, 1);
  EXPECT_FALSE(window.Timer1->isActive());
}

TEST_F(Startup, NoControllerShowsTheMessageAndEndsAtActivation) {
  up(R"({"virtual_clock": true, "controllers": []})");
  frmMain& window = start();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "No device was found");
  EXPECT_EQ(dialogs.messages[0].caption, "");
  EXPECT_EQ(dialogs.messages[0].buttons, qtkit::Buttons::ok);
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(window.exitCode(), 1);
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
}

TEST_F(Startup, ControllersThatDoNotAnswerCountAsNone) {
  up();
  fault("USB_DEVICE0", "silent");
  fault("RS232_DEVICE0", "short");  // 5 bytes: not enough for the probe
  frmMain& window = start();
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"No device was found"});
  const std::vector<std::string> usb = commands();
  const std::vector<std::string> rs232 = commands("RS232_DEVICE0");
  EXPECT_EQ(std::count(usb.begin(), usb.end(), "UT"), 3);
  EXPECT_EQ(std::count(rs232.begin(), rs232.end(), "UT"), 3);
  EXPECT_TRUE(window.ended());
}

// A first copy that runs: its guard atom and its window.
struct FirstCopy {
  ATOM atom = GlobalAddAtomA(kInstanceName);
  RunningCopy window;
};

TEST_F(Startup, GuardAtomWithoutMarkerEndsBeforeTheWindowShows) {
  up();
  FirstCopy first_copy;
  const ATOM first = first_copy.atom;
  ASSERT_NE(first, 0);
  frmMain& window = start();
  EXPECT_TRUE(window.ended());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), first);
  EXPECT_TRUE(commands().empty());
}

TEST_F(Startup, GuardAtomWithMarkerRunsAndLeavesTheFirstCopysAtom) {
  up();
  FirstCopy first_copy;
  const ATOM first = first_copy.atom;
  write_file("MKMK.MK", {});  // looked up without regard to case
  frmMain& window = start();
  ASSERT_FALSE(window.ended());
  EXPECT_EQ(window.instatom, 0);
  EXPECT_EQ(window.lblFamily->text(), QStringLiteral("QXRB"));
  window.cmdExit_Click();
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), first);
}

TEST_F(Startup, GuardLeftByACopyThatEndedIsTakenOver) {
  up();
  const ATOM left_behind = GlobalAddAtomA(kInstanceName);  // no window: its copy was killed
  write_valid_backup();
  frmMain& window = start();
  ASSERT_FALSE(window.ended());
  EXPECT_EQ(window.instatom, left_behind);
  EXPECT_EQ(window.lblFamily->text(), QStringLiteral("QXRB"));
  window.cmdExit_Click();
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
}

TEST_F(Startup, TabChangesMoveTheFocus) {
  frmMain& window = start();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.HScra1->setEnabled(true);
  const std::vector<std::pair<int, QWidget*>> cases{
      {1, window.Option3[1]}, {2, window.Command6}, {3, window.Command1}, {4, window.txtDevice}, {5, window.HScra1}};
  for (const auto& [tab, focused] : cases) {
    window.Frame13->show();
    window.Frame6->show();
    window.tabMain->setCurrentIndex(0);
    window.tabMain->setCurrentIndex(tab);
    EXPECT_EQ(window.focusWidget(), focused) << "tab " << tab;
    EXPECT_TRUE(window.Frame13->isHidden());
    EXPECT_TRUE(window.Frame6->isHidden());
  }
  // A switched-off Advance tab takes no focus to its bar.
  window.tabMain->setCurrentIndex(0);
  window.tabMain->setTabEnabled(5, false);
  window.tabMain->setCurrentIndex(5);
  EXPECT_NE(window.focusWidget(), window.HScra1);

  // Focus on the device-name box shows the Device tab.
  window.tabMain->setTabEnabled(5, true);
  window.tabMain->setCurrentIndex(2);
  window.txtDevice->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(window.tabMain->currentIndex(), 4);
}

TEST_F(Startup, WindowGoesBackToNormalWhenMinimisedOrMaximised) {
  frmMain& window = start();
  for (Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
    window.setWindowState(state);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
  }
}

TEST_F(Startup, ControllerThatFallsSilentDuringIdentificationLeavesTheWindowRunning) {
  up();
  const FaultWhenSeen silence(*machine, "USB_DEVICE0", "MI", {{"mode", "silent"}});
  frmMain& window = start();
  ASSERT_TRUE(silence.fired());
  EXPECT_FALSE(window.ended());
  EXPECT_TRUE(window.cmdExit->isEnabled());
  EXPECT_EQ(window.lblFirmware->text(), QStringLiteral("V32110"));  // read before it fell silent
  EXPECT_EQ(window.lblFamily->text(), QStringLiteral("? !"));
  EXPECT_TRUE(window.txtDevice->text().isEmpty());
  EXPECT_EQ(window.HScra1->value(), 6);  // design values stay
  EXPECT_EQ(window.measTime.value->text(), QStringLiteral("6"));
}

TEST_F(Startup, ParameterReadsAfterTheControllerFellSilentChangeNothing) {
  up();
  // Answers up to the sensitivity read, then nothing: the stale reply of an
  // earlier read must not be taken for the later ones.
  const FaultWhenSeen silence(*machine, "USB_DEVICE0", "GP9C", {{"mode", "silent"}});
  frmMain& window = start();
  ASSERT_TRUE(silence.fired());
  EXPECT_FALSE(window.ended());
  EXPECT_EQ(window.lblFamily->text(), QStringLiteral("QXRB"));
  EXPECT_EQ(window.measTime.value->text(), QStringLiteral("16"));   // 01 was read
  EXPECT_EQ(window.outFocus.value->text(), QStringLiteral("250"));  // 03 was read
  EXPECT_EQ(window.HScra2->value(), 250);                           // 05 was not: design value
  EXPECT_TRUE(window.module1.hi05.empty()) << "not read, so never written back";
  EXPECT_FALSE(window.HScroll3->isEnabled());  // no capability answer
  EXPECT_TRUE(window.noiseLevel.value->text().isEmpty());
}

TEST_F(Startup, MalformedRepliesDuringIdentificationKeepEveryValueInRange) {
  for (const char* mode : {"short", "garbled", "lowercase", "leading"}) {
    SCOPED_TRACE(mode);
    window_.reset();
    machine.reset();
    up();
    const FaultWhenSeen malformed(*machine, "USB_DEVICE0", "MI", {{"mode", mode}});
    frmMain& window = start();
    ASSERT_TRUE(malformed.fired());
    EXPECT_FALSE(window.ended());
    for (const ScrollBarRow* row : {&window.measTime, &window.measDelay, &window.inFocus, &window.outFocus,
                                    &window.accLevel, &window.noiseLevel}) {
      EXPECT_GE(row->bar->value(), row->bar->minimum());
      EXPECT_LE(row->bar->value(), row->bar->maximum());
      const QString shown = row->value->text();
      EXPECT_TRUE(shown.isEmpty() || shown.toInt() == row->bar->value()) << shown.toStdString();
    }
  }
}

}  // namespace
}  // namespace panelora::test
