// Read-back of the driver-level settings, against a stand-in library that
// reports the edge values (the emulated driver reports only valid ones).
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>

#include <qtkit/twips.h>

#include "readback_fixture.h"
#include "rounding.h"

namespace panelora::test {
namespace {

class Readset : public ReadbackTest {
 protected:
  frmMain& read_back() {
    frmMain& window = window_on_stand_in();
    window.module1.readset();
    return window;
  }
};

// Exact halves go to the even neighbour (1.5 and 2.5 give 2, 3.5 gives 4); other fractions round
// to the nearest, as 1201/8 = 150.125 gives 150.
TEST(Rounding, ExactHalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(divide_rounding_half_even(150, 100), 2);
  EXPECT_EQ(divide_rounding_half_even(250, 100), 2);
  EXPECT_EQ(divide_rounding_half_even(350, 100), 4);
  EXPECT_EQ(divide_rounding_half_even(1201, 8), 150);
  EXPECT_EQ(divide_rounding_half_even(12, 5), 2);
  EXPECT_EQ(divide_rounding_half_even(13, 5), 3);
  EXPECT_EQ(divide_rounding_half_even(0, 8), 0);
}

// The cases bound the accepted range at 400 to 1201; outside it the text shows 672. Each bar is
// the shown value over 8, rounded half-even: 672/8 = 84, 400/8 = 50, 1201/8 gives 150.
TEST_F(Readset, RightClickTimeOutsideTheDriverRangeShows672) {
  struct Case {
    int driver;
    const char* shown;
    int bar;
  };
  for (const Case c : {Case{1202, "672", 84}, Case{1201, "1201", 150}, Case{399, "672", 84}, Case{400, "400", 50},
                       Case{0, "672", 84}}) {
    SCOPED_TRACE(c.driver);
    set("GetRightClickTime", c.driver);
    frmMain& window = read_back();
    EXPECT_EQ(window.rightClickTime.value->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(window.HScrRightClickTime->value(), c.bar);
  }
}

// Speed and area are judged apart: speed is accepted from 1 to 10 and shown times 100, area from 1
// to 6; a value outside falls back to 600 or 6.
TEST_F(Readset, DoubleClickValuesOutsideTheirRangeShowSix) {
  struct Case {
    int speed;
    int area;
    const char* speed_shown;
    const char* area_shown;
  };
  for (const Case c : {Case{0, 7, "600", "6"}, Case{11, 0, "600", "6"}, Case{10, 1, "1000", "1"},
                       Case{1, 6, "100", "6"}}) {
    SCOPED_TRACE(std::to_string(c.speed) + "/" + std::to_string(c.area));
    set("GetDoubleClickSpeed", c.speed);
    set("GetDoubleClickArea", c.area);
    frmMain& window = read_back();
    EXPECT_EQ(window.doubleClickSpeed.value->text(), QString::fromLatin1(c.speed_shown));
    EXPECT_EQ(window.doubleClickArea.value->text(), QString::fromLatin1(c.area_shown));
    EXPECT_EQ(window.HScroll1->value() * 100, QString::fromLatin1(c.speed_shown).toInt());
    EXPECT_EQ(window.HScroll2->value(), QString::fromLatin1(c.area_shown).toInt());
  }
}

// Driver values 4 and 255 both select option 0, and the window's rotation field follows the
// checked option.
TEST_F(Readset, RotationAboveThreeSelectsTheZeroOption) {
  for (const auto& [driver, option_index] : {std::pair{4, 0}, std::pair{255, 0}, std::pair{2, 2}, std::pair{3, 3}}) {
    SCOPED_TRACE(driver);
    set("GetRotation", driver);
    frmMain& window = read_back();
    EXPECT_TRUE(option("Option2", option_index)->isChecked());
    EXPECT_EQ(window.rotation, option_index);
  }
  EXPECT_EQ(option("Option2", 0)->text(), QStringLiteral(" 0"));
}

// An out-of-range mode picks Drawing and also writes mode 2 back to the driver; a valid mode only
// selects its option.
TEST_F(Readset, ReportModeOutsideOneToThreeSelectsDrawingAndAppliesTwo) {
  set("GetReportMode", 0);
  frmMain& window = read_back();
  EXPECT_TRUE(window.Option3[1]->isChecked());
  EXPECT_EQ(report_modes_set(), std::vector<int>{2});

  // Clears the recorded report modes so the second read-back is checked on its own.
  reset();
  set("GetReportMode", 3);
  frmMain& button_mode = read_back();
  EXPECT_TRUE(button_mode.Option3[2]->isChecked());
  EXPECT_TRUE(report_modes_set().empty());
}

// The cases put the frequency window at 99 to 12000 and the duration window at 5 to 150, each
// judged alone. Inside, 250 and 350 give bars 2 and 4.
TEST_F(Readset, BuzzerBarsTakeOnlyValuesInsideTheAcceptedWindow) {
  struct Case {
    int frequency;
    int frequency_bar;
    int duration;
    int duration_bar;
  };
  // Design values 37 and 5 stay when the driver's value is outside.
  for (const Case c : {Case{98, 37, 4, 5}, Case{12001, 37, 151, 5}, Case{250, 2, 12, 2}, Case{350, 4, 13, 3},
                       Case{12000, 120, 150, 25}, Case{99, 2, 5, 1}}) {
    SCOPED_TRACE(std::to_string(c.frequency) + "/" + std::to_string(c.duration));
    set("Get_BuzzerFreq", c.frequency);
    set("Get_BuzzerDuration", c.duration);
    frmMain& window = read_back();
    EXPECT_EQ(window.VScroll1->value(), c.frequency_bar);
    EXPECT_EQ(window.VScroll2->value(), c.duration_bar);
    // The shown frequency follows the bar, not the driver: 250 read back shows 200.
    EXPECT_EQ(window.frequency.value->text(), QString::number(c.frequency_bar * 100));
  }
}

// Type 1 checks the buzzer option, shows Frame5 and sets both options side by side; type 2 checks
// audio, hides Frame5 and stacks them. Positions are twips scaled for this window.
TEST_F(Readset, SoundTypePlacesTheOptions) {
  set("Get_Sound_Type", 1);
  frmMain& buzzer = read_back();
  const qtkit::Twips scale = qtkit::Twips::of(buzzer);
  EXPECT_TRUE(buzzer.Option4->isChecked());
  EXPECT_FALSE(buzzer.Frame5->isHidden());
  EXPECT_EQ(buzzer.Option4->pos(), scale.point(360, 720));
  EXPECT_EQ(buzzer.Option1->pos(), scale.point(1800, 720));

  set("Get_Sound_Type", 2);
  frmMain& audio = read_back();
  EXPECT_TRUE(audio.Option1->isChecked());
  EXPECT_TRUE(audio.Frame5->isHidden());
  EXPECT_EQ(audio.Option4->pos(), scale.point(600, 800));
  EXPECT_EQ(audio.Option1->pos(), scale.point(600, 1400));
}

TEST_F(Readset, VersionsAndSwitchesAreShown) {
  // The spaces around the API version are trimmed before it is shown.
  set_text("api", "  3.2.2.3  ");
  set_text("driver", "1.0.0.12");
  set("GetRightClickEnabled", 1);
  set("Get_Manual_RightClick_Status", -1);
  set("GetReportStatus", 1);
  set("GetUpSoundStatus", 1);
  frmMain& window = read_back();
  EXPECT_EQ(window.lblApiVersion->text(), QStringLiteral("3.2.2.3"));
  EXPECT_EQ(window.lblDriverVersion->text(), QStringLiteral("1.0.0.12"));
  EXPECT_EQ(driver_version_lengths(), (std::vector<int>{60, 50}));  // the other driver file when the first has none
  EXPECT_TRUE(window.Check4->isChecked());
  // Check6 is ticked although its getter answered -1.
  EXPECT_TRUE(window.Check6->isChecked());
  EXPECT_TRUE(window.Check5->isChecked());
  EXPECT_TRUE(window.Check1->isChecked());
  EXPECT_FALSE(window.Check2->isChecked());
  EXPECT_TRUE(window.lblFirmware->text().isEmpty());  // no "OI" reply: no firmware text
}

}  // namespace
}  // namespace panelora::test
