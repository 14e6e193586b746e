// The exit sequence: the firmware fix-up when a parameter change is pending,
// the closing frames, the report mode and the guard atom.
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "panelora_fixture.h"

namespace panelora::test {
namespace {

using Exit = PaneloraTest;

// Measure time 8 and in-focus 3 shown on the Advance tab.
void show_advance_values(frmMain& window) {
  window.HScra1->setValue(8);
  window.HScrInfocus->setValue(3);
  ASSERT_EQ(window.measTime.value->text(), QStringLiteral("8"));
  ASSERT_EQ(window.inFocus.value->text(), QStringLiteral("3"));
}

// Without fixpending set, exit sends only the closing frames PL, PL and MS, ends the window with
// exit code 0 and deletes the guard atom.
TEST_F(Exit, WithoutPendingFixOnlyTheClosingFramesAreSent) {
  frmMain& window = start();
  // The atom is taken before exit so the test can first prove one was registered at start; after
  // exit the lookup by kInstanceName must return 0.
  const ATOM atom = window.instatom;
  ASSERT_NE(atom, 0);
  // Dropping the start-up frames leaves commands() holding only what the exit sequence sends.
  clear_frames();
  window.cmdExit_Click();
  EXPECT_EQ(commands(), (std::vector<std::string>{"PL", "PL", "MS"}));
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(window.exitCode(), 0);
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
}

// Firmware V30100 is one of the two conditions the fix-up needs; the other is checked in the next
// test.
TEST_F(Exit, FixUpForFirmware30100RaisesTheMeasureTimeToSix) {
  up(description_with({{"firmware", "V30100"}}));
  frmMain& window = start();
  show_advance_values(window);
  // Setting fixpending directly marks a parameter change as pending without going through the
  // controls.
  window.fixpending = 1;
  clear_frames();
  QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);  // Ctrl+E is Exit
  EXPECT_EQ(commands(), (std::vector<std::string>{"Uu", "SP010603", "PL", "PL", "MS"}));
  const std::vector<std::string> frames = received();
  ASSERT_GE(frames.size(), 2u);
  // The second received frame is compared byte for byte, so the framing around SP010603 is checked
  // as well as its text.
  EXPECT_EQ(frames[1], "01 53 50 30 31 30 36 30 33 0D");
  EXPECT_TRUE(window.ended());
}

// Each case breaks one condition: a matching uu with other firmware, V30100 with another uu, and a
// matching uu with a five-character firmware text; Uu is still asked, but no SP follows.
TEST_F(Exit, FixUpNeedsTheUuMatchAndFirmware30100) {
  struct Case {
    const char* firmware;
    const char* uu;
  };
  for (const Case c : {Case{"V32110", "QXRB72002"}, Case{"V30100", "QXRB72003"}, Case{"V3010", "QXRB72002"}}) {
    SCOPED_TRACE(std::string(c.firmware) + " " + c.uu);
    // The window is dropped before the machine, and up() then builds the machine from this case's
    // description, so no state carries over between cases.
    window_.reset();
    machine.reset();
    up(description_with({{"firmware", c.firmware}, {"uu", c.uu}}));
    frmMain& window = start();
    show_advance_values(window);
    window.fixpending = 1;
    clear_frames();
    window.cmdExit_Click();
    EXPECT_EQ(commands(), (std::vector<std::string>{"Uu", "PL", "PL", "MS"}));
  }
}

TEST_F(Exit, FixUpIsSentOnceMoreWhenRefused) {
  up(description_with({{"firmware", "V30100"}}));
  frmMain& window = start();
  show_advance_values(window);
  window.fixpending = 1;
  clear_frames();
  // The fault is armed for when Uu is seen on USB_DEVICE0 and answers once in nak mode; the
  // expected list shows Uu sent once and SP010603 twice.
  const FaultWhenSeen refuse(*machine, "USB_DEVICE0", "Uu", {{"mode", "nak"}, {"count", 1}});
  window.cmdExit_Click();
  // fired() proves the refusal actually happened, so the doubled SP010603 can only come from it.
  ASSERT_TRUE(refuse.fired());
  EXPECT_EQ(commands(), (std::vector<std::string>{"Uu", "SP010603", "SP010603", "PL", "PL", "MS"}));
}

// Two closes and a click run the exit sequence once: the later calls send nothing more.
TEST_F(Exit, ClosingTheWindowRunsTheSameStepsOnce) {
  frmMain& window = start();
  clear_frames();
  window.close();
  window.close();
  window.cmdExit_Click();
  EXPECT_EQ(commands(), (std::vector<std::string>{"PL", "PL", "MS"}));
  EXPECT_TRUE(window.ended());
  EXPECT_EQ(GlobalFindAtomA(kInstanceName), 0);
}

}  // namespace
}  // namespace panelora::test
