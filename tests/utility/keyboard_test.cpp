// The window's keys: the Alt shortcuts that unlock each tab's guarded
// controls, Alt+X that locks them, and the focus rules that bring a
// control's tab up.
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "panelora_fixture.h"

namespace panelora::test {
namespace {

// Each test starts from a window loaded with a valid backup, and lock_all can disable every
// guarded control before a key is pressed.
class Keyboard : public PaneloraTest {
 protected:
  frmMain& start_window() {
    write_valid_backup();
    return start();
  }
  // Every control any shortcut unlocks, locked.
  void lock_all(frmMain& window) const {
    for (const auto& group : groups(window))
      for (QWidget* control : group) control->setEnabled(false);
  }
  // Group i holds the controls that tab i's Alt letter unlocks, so an index names both a tab and
  // its group.
  static std::array<std::vector<QWidget*>, 6> groups(frmMain& w) {
    return {{
        {w.cmd2pts},
        {w.Option3[0], w.Option3[1], w.Option3[2], w.Option2[0], w.Option2[1], w.Option2[2], w.Option2[3], w.Check5,
         w.Check4, w.Check3, w.Check2, w.Check1},
        {w.Command6, w.lstSensitivity, w.HScroll1, w.HScroll2, w.HScrRightClickTime},
        {w.Command1, w.cmdDefaults, w.cmdReset},
        {w.cmd5pts, w.cmd9pts},
        {w.cmdAdvConfirm, w.HScra1, w.HScra2, w.HScrInfocus, w.HScrOutfocus},
    }};
  }
  // States are collected in order so a mismatch in a vector comparison shows which control
  // differs.
  static std::vector<bool> enabled(const std::vector<QWidget*>& controls) {
    std::vector<bool> states;
    for (const QWidget* control : controls) states.push_back(control->isEnabled());
    return states;
  }
};

// G, S, P, T, D and A unlock tabs 0 to 5; everything is locked again before each key, so an
// earlier unlock cannot hide a missing one.
TEST_F(Keyboard, AltAndATabsLetterUnlocksThatTabsControlsOnly) {
  frmMain& window = start_window();
  const std::array<Qt::Key, 6> letters{Qt::Key_G, Qt::Key_S, Qt::Key_P, Qt::Key_T, Qt::Key_D, Qt::Key_A};
  for (int tab = 0; tab < 6; ++tab) {
    SCOPED_TRACE(tab);
    lock_all(window);
    QTest::keyClick(&window, letters[static_cast<std::size_t>(tab)], Qt::AltModifier);
    const auto all = groups(window);
    for (int other = 0; other < 6; ++other) {
      const std::vector<QWidget*>& group = all[static_cast<std::size_t>(other)];
      // Only the pressed tab's group may be all enabled; every other group must stay all disabled.
      EXPECT_EQ(enabled(group), std::vector<bool>(group.size(), other == tab)) << "group " << other;
    }
  }
}

// The window must be active for the list to hold the focus; Alt+A sent to the list still unlocks
// the Advance controls on another tab.
TEST_F(Keyboard, ShortcutsWorkWhereverTheFocusIs) {
  frmMain& window = start_window();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.tabMain->setCurrentIndex(2);
  lock_all(window);
  window.lstSensitivity->setEnabled(true);
  window.lstSensitivity->setFocus();
  QTest::keyClick(window.lstSensitivity, Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(window.cmdAdvConfirm->isEnabled());
  EXPECT_TRUE(window.HScra1->isEnabled());
}

// Plain S, Alt+Q, Ctrl+S and Alt+Shift+S unlock nothing, and with shortcutSwitch at 0 even Alt+T
// unlocks nothing; the window must also not end.
TEST_F(Keyboard, OtherKeysChangeNothing) {
  frmMain& window = start_window();
  lock_all(window);
  const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{{Qt::Key_S, Qt::NoModifier},
                                                                     {Qt::Key_Q, Qt::AltModifier},
                                                                     {Qt::Key_S, Qt::ControlModifier},
                                                                     {Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier}};
  for (const auto& [key, modifiers] : keys) QTest::keyClick(&window, key, modifiers);
  window.shortcutSwitch = 0;  // the shortcuts are off
  QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);
  for (const auto& group : groups(window)) EXPECT_EQ(enabled(group), std::vector<bool>(group.size(), false));
  EXPECT_FALSE(window.ended());
}

// Alt+X disables the fourteen listed controls but leaves the Settings group, Command1 and the
// sensitivity list enabled.
TEST_F(Keyboard, AltXLocksTheGuardedControlsAndLeavesTheRest) {
  frmMain& window = start_window();
  for (const auto& group : groups(window))
    for (QWidget* control : group) control->setEnabled(true);
  QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
  const std::vector<QWidget*> locked{window.cmdDefaults, window.cmdReset,   window.cmdAdvConfirm, window.HScra1,
                                     window.HScra2,      window.HScrInfocus, window.HScrOutfocus, window.cmd5pts,
                                     window.cmd9pts,     window.cmd2pts,    window.Command6,      window.HScroll1,
                                     window.HScroll2,    window.HScrRightClickTime};
  EXPECT_EQ(enabled(locked), std::vector<bool>(locked.size(), false));
  EXPECT_EQ(enabled(groups(window)[1]), std::vector<bool>(groups(window)[1].size(), true));  // Settings stay
  EXPECT_TRUE(window.Command1->isEnabled());
  EXPECT_TRUE(window.lstSensitivity->isEnabled());
}

TEST_F(Keyboard, AControlThatGetsTheFocusBringsItsTabUp) {
  frmMain& window = start_window();
  // The FocusIn event is sent directly, so the tab switch is tested without needing an active
  // window.
  const auto focus = [](QWidget* control) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(control, &in);
  };
  const std::vector<std::pair<QWidget*, int>> cases{
      {window.Command1, 3}, {window.Command6, 2}, {window.Option3[2], 1}, {window.HScra1, 5}};
  for (const auto& [control, tab] : cases) {
    window.tabMain->setCurrentIndex(0);
    focus(control);
    EXPECT_EQ(window.tabMain->currentIndex(), tab) << control->objectName().toStdString();
  }
  // With tab 5 disabled, focus on HScra1 ends on tab 1, neither its own tab 5 nor tab 0 set
  // before.
  window.tabMain->setTabEnabled(5, false);
  window.tabMain->setCurrentIndex(0);
  focus(window.HScra1);
  EXPECT_EQ(window.tabMain->currentIndex(), 1);
}

}  // namespace
}  // namespace panelora::test
