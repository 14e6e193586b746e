// Keys of the main window: Ctrl+E exits; Alt and a tab's shortcut letter
// unlocks that tab's guarded controls; Alt+X locks them again.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <cctype>

#include "frm_main.h"

namespace panelora {

// Index matches the position in shortcutLetters; any other index unlocks nothing.
std::vector<QWidget*> frmMain::shortcutGroup(int tab) const {
  switch (tab) {
    case 0:
      return {cmd2pts};
    case 1:
      return {Option3[0], Option3[1], Option3[2], Option2[0], Option2[1], Option2[2], Option2[3],
              Check5,     Check4,     Check3,     Check2,     Check1};
    case 2:
      return {Command6, lstSensitivity, HScroll1, HScroll2, HScrRightClickTime};
    case 3:
      return {Command1, cmdDefaults, cmdReset};
    case 4:
      return {cmd5pts, cmd9pts};
    case 5:
      return {cmdAdvConfirm, HScra1, HScra2, HScrInfocus, HScrOutfocus};
    default:
      return {};
  }
}

bool frmMain::Form_KeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // The modifiers must match exactly, so Ctrl+Shift+E does nothing.
  if (key == Qt::Key_E && modifiers == Qt::ControlModifier) {
    cmdExit_Click();
    return true;
  }
  if (modifiers != Qt::AltModifier) return false;
  if (key == Qt::Key_X) {
    // Relocks only this list, so Command1, lstSensitivity and tab 1's radio and check boxes stay
    // enabled.
    for (QWidget* control : std::initializer_list<QWidget*>{cmdDefaults, cmdReset, cmdAdvConfirm, HScra1, HScra2,
                                                            HScrInfocus, HScrOutfocus, cmd5pts, cmd9pts, cmd2pts,
                                                            Command6, HScroll1, HScroll2, HScrRightClickTime})
      control->setEnabled(false);
    return true;
  }
  // Letters work only while shortcutSwitch is 1. Each letter must be a single character and is
  // compared in upper case with the Qt key code, which equals the ASCII capital, so "g" matches
  // Qt::Key_G. The first matching tab wins.
  if (shortcutSwitch != 1) return false;
  for (std::size_t tab = 0; tab < shortcutLetters.size(); ++tab) {
    const std::string& letter = shortcutLetters[tab];
    if (letter.size() != 1 || key != std::toupper(static_cast<unsigned char>(letter[0])))
      continue;
    for (QWidget* control : shortcutGroup(static_cast<int>(tab))) control->setEnabled(true);
    return true;
  }
  return false;
}

}  // namespace panelora
