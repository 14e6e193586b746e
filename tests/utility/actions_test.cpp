// The actions that talk to the firmware: the sensitivity change, "Reset",
// "Defaults" and the Advance-tab "Confirm".
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "panelora_fixture.h"

namespace panelora::test {
namespace {

using Actions = PaneloraTest;

TEST_F(Actions, SensitivityEntryIsWrittenOnceAndTheControllerResetOnce) {
  frmMain& window = start();
  // A timer tick comes first; SensitivitySendsNothingBeforeTheWindowIsArmed shows that without one
  // the list change sends nothing.
  window.Timer1_Timer();
  // Drops the frames from start-up and the tick, so what follows holds only what the row change
  // sent.
  clear_frames();
  window.lstSensitivity->setCurrentRow(3);
  const std::vector<std::string> frames = received();
  // Only the first two frames are fixed, in sending order, as spaced hex bytes; later ones may
  // follow.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0], "01 53 50 39 43 30 33 38 30 0D");
  EXPECT_EQ(frames[1], "01 52 0D");
  EXPECT_EQ(commands().size(), 3u);  // and the report mode once more
  // The EEPROM is read back through the emulator's control call: word 0x1C must now hold 0x0380.
  EXPECT_EQ(machine->control("USB_DEVICE0", {{"cmd", "eeprom"}})["words"][0x1C], 0x0380);
  EXPECT_TRUE(dialogs.messages.empty());
}

// The same on a real serial line (real time, 9600 baud): the reply comes
// about 15 ms after the write, well inside the 250 ms wait.
TEST_F(Actions, SensitivityEntryOnASerialControllerIsWrittenOnce) {
  up(R"({"virtual_clock": false, "controllers": [
          {"name": "RS232_DEVICE0", "attach": "serial", "com": 1, "firmware": "V30100"}]})");
  // With a valid backup in place, start-up reads no backup words (see the StartupBackup tests).
  write_valid_backup();
  frmMain& window = start();
  ASSERT_FALSE(window.ended());
  window.Timer1_Timer();
  clear_frames("RS232_DEVICE0");
  window.lstSensitivity->setCurrentRow(3);
  const std::vector<std::string> sent = commands("RS232_DEVICE0");
  // Exactly one write and one reset: a reply arriving well inside the wait must not cause a second
  // attempt.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SP9C0380"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "R"), 1);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Actions, SensitivityChangeGivesUpSilentlyAfterTenAttemptsOfEachStep) {
  frmMain& window = start();
  window.Timer1_Timer();
  clear_frames();
  fault("USB_DEVICE0", "nak");
  window.lstSensitivity->setCurrentRow(1);
  const std::vector<std::string> sent = commands();
  // Each of the two steps is tried ten times, and the reset step is still tried after the write
  // step gave up.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "SP9C0180"), 10);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "R"), 10);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Actions, SensitivitySendsNothingBeforeTheWindowIsArmed) {
  frmMain& window = start();
  // There is no Timer1_Timer call, so the window is never armed.
  clear_frames();
  window.lstSensitivity->setCurrentRow(4);
  EXPECT_TRUE(commands().empty());
}

TEST_F(Actions, ResetAndDefaultsRetryOnceAndReport) {
  struct Case {
    const char* button;
    const char* fault;
    int count;
    std::vector<std::string> sent;
    const char* message;
  };
  // Each case gives the button, the fault, how many replies it spoils, the exact commands and the
  // message. One spoiled reply is retried once and succeeds; two make the retry fail too, and then
  // one "MS" is sent instead of two.
  const Case cases[] = {
      {"cmdReset", "none", 0, {"R", "MS", "MS"}, "Controller Reset OK"},
      {"cmdReset", "silent", 1, {"R", "R", "MS", "MS"}, "Controller Reset OK"},
      {"cmdReset", "silent", 2, {"R", "R", "MS"}, "Controll Reset Error"},
      {"cmdDefaults", "none", 0, {"RD", "MS", "MS"}, "Controller Restore OK"},
      {"cmdDefaults", "nak", 2, {"RD", "RD", "MS"}, "Controller Restore Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.fault);
    // The window goes before the machine it talks to, and the dialogs are cleared, so each case
    // starts fresh.
    window_.reset();
    machine.reset();
    dialogs.messages.clear();
    frmMain& window = start();
    // Enabled by hand, since the test clicks them without the steps that would enable them.
    window.cmdReset->setEnabled(true);
    window.cmdDefaults->setEnabled(true);
    // A count of 0 sets no fault, so "none" is never passed on.
    if (c.count > 0) fault("USB_DEVICE0", c.fault, c.count);
    clear_frames();
    click(c.button);
    EXPECT_EQ(commands(), c.sent);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, c.message);
    EXPECT_EQ(dialogs.messages[0].caption, "Reset Function");
    EXPECT_EQ(window.busy, 0);
  }
}

TEST_F(Actions, ResetDoesNothingWhileBusy) {
  frmMain& window = start();
  window.cmdReset->setEnabled(true);
  window.busy = 1;
  clear_frames();
  click("cmdReset");
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Actions, ConfirmWritesTheAdvanceParametersAndTheFlags) {
  up();
  // Parameter 98 is preset on the controller; Confirm reads it back with GP98 before writing SP98.
  set_parameter("USB_DEVICE0", "98", 0x00, 0x07);
  frmMain& window = start();
  window.chkAccFlag->setChecked(true);
  window.chkNoiseFlag->setChecked(false);
  window.cmdAdvConfirm->setEnabled(true);
  // Set here and expected back at 0 after a successful Confirm.
  window.fixpending = 1;
  clear_frames();
  click("cmdAdvConfirm");
  // Factory values: measure time 16, in-focus 3, out-focus 250 (high 0A),
  // measure delay 100, noise 50, acceleration 150.
  EXPECT_EQ(commands(), (std::vector<std::string>{"SP011003", "SP030AFA", "SP050064", "SP011003", "PL", "SP9F3296",
                                                  "ii", "GP98", "SP980006"}));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Update OK");
  EXPECT_EQ(dialogs.messages[0].caption, "");
  EXPECT_EQ(window.fixpending, 0);
}

TEST_F(Actions, ConfirmBelowFirmware32110WritesOnlyTheTimings) {
  up(description_with({{"firmware", "V30100"}}));
  frmMain& window = start();
  window.cmdAdvConfirm->setEnabled(true);
  clear_frames();
  click("cmdAdvConfirm");
  // Below that firmware the list stops after PL: there is no SP9F write and no ii, GP98 or SP98
  // step.
  EXPECT_EQ(commands(), (std::vector<std::string>{"SP011003", "SP030AFA", "SP050064", "SP011003", "PL"}));
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Update OK"});
}

TEST_F(Actions, ConfirmReportsAnErrorWhenTheLastFrameCannotBeWritten) {
  frmMain& window = start();
  window.cmdAdvConfirm->setEnabled(true);
  // Unplugged before the click; Confirm reports the error and the window stays open.
  fault("USB_DEVICE0", "unplug");
  click("cmdAdvConfirm");
  EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Update Error"});
  EXPECT_FALSE(window.ended());
}

// Replies 10 ms to 1 s late while the controller is identified again and
// the Advance tab confirmed: what identification reads is right or left as
// it was, and "Confirm" writes back no byte it did not read, so the EEPROM
// keeps every word.
TEST_F(Actions, LateRepliesDuringIdentificationChangeNoStoredByte) {
  write_valid_backup();
  frmMain& window = start();
  window.cmdAdvConfirm->setEnabled(true);
  // Re-reads the emulated EEPROM on each call, so each round can be compared with the state before
  // the loop.
  const auto eeprom = [&] { return machine->control("USB_DEVICE0", {{"cmd", "eeprom"}})["words"]; };
  const auto before = eeprom();
  // Delays fall both inside and beyond the 300 ms identification waits; each round clears its
  // fault at the end.
  for (const int late_ms : {10, 90, 140, 400, 1000}) {
    SCOPED_TRACE("late " + std::to_string(late_ms) + " ms");
    ASSERT_EQ(machine->control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "late"}, {"ms", late_ms}})["ok"], true);
    window.module1.readfw();
    // Past 300 ms the shown values are not checked; only the EEPROM comparison holds for every
    // delay.
    if (late_ms < 300) {  // inside identification's 300 ms waits
      EXPECT_EQ(window.lblFamily->text(), QStringLiteral("QXRB"));
      EXPECT_EQ(window.measTime.value->text(), QStringLiteral("16"));
      EXPECT_EQ(window.outFocus.value->text(), QStringLiteral("250"));
      EXPECT_EQ(window.module1.hi03, "0A");
    }
    click("cmdAdvConfirm");
    ASSERT_EQ(machine->control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "none"}})["ok"], true);
    // Whatever identification showed, Confirm left every EEPROM word as it was before the loop.
    EXPECT_EQ(eeprom(), before);
  }
}

}  // namespace
}  // namespace panelora::test
