// The Settings tab's controls write their settings through the library at
// once; the test reads them back through the library as another program
// would.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <kelapi/binding.h>
#include <protocol/connection.h>

#include <qtkit/twips.h>
#include <run_program.h>

#include "panelora_fixture.h"

namespace panelora::test {
namespace {

namespace api = kelapi::bound;

// A setting of the USB controller as the library reports it now.
template <typename Getter>
int read_setting(Getter&& getter) {
  const kelc::protocol::Connection connection("USB_DEVICE0");
  return static_cast<int>(getter(connection.handle()));
}

// A click on a check box's own box, as a person would click it.
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2)); }

class SettingsTab : public PaneloraTest {
 protected:
  frmMain& start_armed() {
    write_valid_backup();
    frmMain& window = start();
    window.Timer1_Timer();
    window.tabMain->setCurrentIndex(1);
    return window;
  }
  void SetUp() override {
    up();
    // The companion program the sound and right-click settings are told to.
    companion_.emplace(kelc::test::program_path("kelc-companion"), std::vector<std::string>{"--notify-fd", "1"});
    ASSERT_TRUE(companion_->wait_for_output("ready", std::chrono::seconds(10))) << companion_->output();
  }
  void TearDown() override { companion_.reset(); }

 private:
  std::optional<kelc::test::BackgroundProgram> companion_;
};

TEST_F(SettingsTab, RotationOptionsSetTheRotation) {
  frmMain& window = start_armed();
  for (int index : {2, 3, 1, 0}) {
    SCOPED_TRACE(index);
    QTest::mouseClick(option("Option2", index), Qt::LeftButton);
    EXPECT_EQ(read_setting(api::GetRotation), index);
    EXPECT_EQ(window.rotation, index);
  }
}

TEST_F(SettingsTab, CheckBoxesSwitchTheirSettings) {
  struct Case {
    const char* box;
    int (*reader)(int);
  };
  frmMain& window = start_armed();
  // Check3 (double click) is Windows' own setting in this build of the
  // library: there is nothing of it to read back.
  const std::vector<Case> cases{
      {"Check1", [](int h) { return api::GetUpSoundStatus(h); }},
      {"Check2", [](int h) { return api::GetDownSoundStatus(h); }},
      {"Check4", [](int h) { return api::GetRightClickEnabled(h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    auto* box = child<QCheckBox>(c.box);
    for (int pass = 0; pass < 2; ++pass) {
      tick(box);
      EXPECT_EQ(read_setting(c.reader) != 0, box->isChecked());
    }
  }
  // Changed by the program (as the read-back does), the same is sent.
  window.Check1->setChecked(!window.Check1->isChecked());
  EXPECT_EQ(read_setting([](int h) { return api::GetUpSoundStatus(h); }) != 0, window.Check1->isChecked());
}

TEST_F(SettingsTab, ManualRightClickActsOnlyOnceLoaded) {
  frmMain& window = start_armed();
  window.Check6->setChecked(false);
  tick(window.Check6);
  EXPECT_NE(api::Get_Manual_RightClick_Status(), 0);
  tick(window.Check6);
  EXPECT_EQ(api::Get_Manual_RightClick_Status(), 0);
  window.loaded = 0;
  tick(window.Check6);
  EXPECT_EQ(api::Get_Manual_RightClick_Status(), 0);
}

TEST_F(SettingsTab, SoundModeSetsTheTypeAndLaysTheOptionsOut) {
  frmMain& window = start_armed();
  const qtkit::Twips tw = qtkit::Twips::of(window);
  QTest::mouseClick(window.Option4, Qt::LeftButton);  // Buzzer
  QTest::mouseClick(window.Option1, Qt::LeftButton);  // Audio
  EXPECT_EQ(api::Get_Sound_Type(), 2);
  EXPECT_TRUE(window.Frame5->isHidden());
  EXPECT_EQ(window.Option4->pos(), tw.point(600, 800));
  EXPECT_EQ(window.Option1->pos(), tw.point(600, 1400));

  QTest::mouseClick(window.Option4, Qt::LeftButton);
  EXPECT_EQ(api::Get_Sound_Type(), 1);
  EXPECT_FALSE(window.Frame5->isHidden());
  EXPECT_EQ(window.Option4->pos(), tw.point(360, 720));
  EXPECT_EQ(window.Option1->pos(), tw.point(1800, 720));

  // "Set" writes what the two bars show.
  window.VScroll1->setValue(25);
  window.VScroll2->setValue(10);
  EXPECT_EQ(window.frequency.value->text(), QStringLiteral("2500"));
  EXPECT_EQ(window.duration.value->text(), QStringLiteral("50"));
  QTest::mouseClick(window.Command9, Qt::LeftButton);
  EXPECT_EQ(api::Get_BuzzerFreq(), 2500);
  EXPECT_EQ(api::Get_BuzzerDuration(), 50);

  window.loaded = 0;  // not yet loaded: the options change nothing
  QTest::mouseClick(window.Option1, Qt::LeftButton);
  EXPECT_EQ(api::Get_Sound_Type(), 1);
  EXPECT_FALSE(window.Frame5->isHidden());
}

TEST_F(SettingsTab, TouchModeOptionsActOnlyOnceArmed) {
  write_valid_backup();
  frmMain& window = start();
  window.tabMain->setCurrentIndex(1);
  const int before = read_setting(api::GetReportMode);
  QTest::mouseClick(window.Option3[2], Qt::LeftButton);
  EXPECT_EQ(read_setting(api::GetReportMode), before);
  EXPECT_FALSE(window.Check4->isHidden());

  window.Timer1_Timer();
  QTest::mouseClick(window.Option3[1], Qt::LeftButton);
  QTest::mouseClick(window.Option3[2], Qt::LeftButton);  // Button
  EXPECT_EQ(read_setting(api::GetReportMode), 3);
  EXPECT_EQ(window.rptmode, 3);
  EXPECT_TRUE(window.Check4->isHidden());
  QTest::mouseClick(window.Option3[1], Qt::LeftButton);  // Drawing
  EXPECT_EQ(read_setting(api::GetReportMode), 2);
  EXPECT_FALSE(window.Check4->isHidden());
}

TEST_F(SettingsTab, DisableTouchPanelAsksFirst) {
  frmMain& window = start_armed();
  ASSERT_FALSE(window.Check5->isChecked());
  dialogs.answers = {qtkit::Answer::yes};
  tick(window.Check5);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, "Are you sure to disable the touch panel !!!");
  EXPECT_EQ(dialogs.messages[0].buttons, qtkit::Buttons::yes_no);
  EXPECT_NE(read_setting(api::GetReportStatus), 0);

  tick(window.Check5);  // unchecked: no question
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(read_setting(api::GetReportStatus), 0);

  dialogs.answers = {qtkit::Answer::no};
  tick(window.Check5);
  EXPECT_EQ(dialogs.messages.size(), 2u);
  EXPECT_FALSE(window.Check5->isChecked());
  EXPECT_EQ(read_setting(api::GetReportStatus), 0);
}

TEST_F(SettingsTab, DisableTouchPanelChangedOnAnotherTabSendsNothing) {
  frmMain& window = start_armed();
  window.tabMain->setCurrentIndex(0);
  window.Check5->setChecked(true);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(read_setting(api::GetReportStatus), 0);

  // Nor before the window is armed.
  window.Check5->setChecked(false);
  window.armed = 0;
  window.tabMain->setCurrentIndex(1);
  tick(window.Check5);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(read_setting(api::GetReportStatus), 0);
}

}  // namespace
}  // namespace panelora::test
