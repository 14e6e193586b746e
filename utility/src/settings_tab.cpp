// The Settings tab: each check box and option writes its setting at once;
// the sound mode switches the buzzer controls; "Set" writes the buzzer.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>

#include <protocol/connection.h>

#include "frm_main.h"
#include <kelapi/binding.h>
#include "text_file.h"

namespace panelora {

namespace {

constexpr BYTE kTouchReportOn = 0;
constexpr BYTE kTouchReportOff = 2;
constexpr int kAudio = 2;
constexpr int kBuzzer = 1;

int on_off(const QCheckBox& box) { return box.isChecked() ? 1 : 0; }

}  // namespace

template <typename Call>
void frmMain::setOnController(Call&& call) {
  const kelc::protocol::Connection connection(module1.ctrlname);
  lastResult = call(connection.handle());
}

void frmMain::Check1_Click() {
  setOnController([this](int h) { return kelapi::bound::EnableUpSound(h, on_off(*Check1)); });
}

void frmMain::Check2_Click() {
  setOnController([this](int h) { return kelapi::bound::EnableDownSound(h, on_off(*Check2)); });
}

void frmMain::Check3_Click() {
  setOnController([this](int h) { return kelapi::bound::EnableDoubleClick(h, on_off(*Check3)); });
}

void frmMain::Check4_Click() {
  setOnController([this](int h) { return kelapi::bound::EnableRightClick(h, static_cast<BYTE>(on_off(*Check4))); });
}

// Acts only on the user's click: the box changes by program while another
// tab shows (the read-back) or before the window is armed.
void frmMain::Check5_Click() {
  if (armed == 0 || tabMain->tabText(tabMain->currentIndex()) != tabMain->tabText(1)) return;
  module1.ctrlname = module1.selectedController();
  const kelc::protocol::Connection connection(module1.ctrlname);
  if (!Check5->isChecked()) {
    lastResult = kelapi::bound::DisableTouchReport(connection.handle(), kTouchReportOn);
  } else if (dialogs.message(module1.msgs[51], module1.boxtitle, qtkit::Buttons::yes_no) == qtkit::Answer::yes) {
    lastResult = kelapi::bound::DisableTouchReport(connection.handle(), kTouchReportOff);
  } else {
    Check5->setChecked(false);  // runs this handler again, which keeps the panel reporting
  }
}

void frmMain::Check6_Click() {
  if (loaded == 0) return;
  lastResult = kelapi::bound::Set_MRightClick_App(Check6->isChecked() ? -1 : 0);
}

void frmMain::Option2_Click(int index) {
  rotation = static_cast<std::uint8_t>(index);
  setOnController([index](int h) { return kelapi::bound::SetRotation(h, static_cast<BYTE>(index)); });
}

void frmMain::Option3_Click(int index) {
  if (armed == 0) return;
  rptmode = static_cast<std::uint8_t>(index + 1);
  setOnController([this](int h) { return kelapi::bound::SetReportMode(h, rptmode); });
  Check4->setVisible(rptmode != 3);
}

void frmMain::soundMode_Click() {
  if (loaded == 0) return;
  const bool buzzer = !Option1->isChecked();
  lastResult = kelapi::bound::Set_Sound_Type(buzzer ? kBuzzer : kAudio);
  placeSoundOptions(buzzer);
}

void frmMain::Command9_Click() {
  lastResult = kelapi::bound::Set_BuzzerFreq(static_cast<int>(leading_number(frequency.value->text().toStdString())));
  lastResult =
      kelapi::bound::Set_BuzzerDuration(static_cast<int>(leading_number(duration.value->text().toStdString())));
}

}  // namespace panelora
