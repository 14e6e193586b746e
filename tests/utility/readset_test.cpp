// Read-back of the driver-level settings, against a stand-in library that
// reports the edge values (the emulated driver reports only valid ones).
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>

#include <kelapi/binding.h>
#include <kelc/host.h>

#include <stdlib.h>

#include "panelora_fixture.h"
#include "rounding.h"
#include "twips.h"

namespace panelora::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDouble = "libreadback-double.so";

// An export of the stand-in with its own signature (through the generic
// function type, which any function pointer converts to and from).
template <typename Function>
Function* bind_export(HMODULE module, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class Readset : public PaneloraTest {
 protected:
  void SetUp() override {
    // A machine of its own for the clock only: the stand-in needs no managers.
    std::string pattern = (fs::temp_directory_path() / "panelora-clock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    clock_root_ = pattern;
    kelc::prepare_machine_root(clock_root_);
    kelc::enable_virtual_clock(clock_root_);
    kelc::set_machine_root(clock_root_);

    kelapi::binding::unload();
    kelapi::binding::set_library_name(kDouble);
    kelapi::binding::set_reporter([](std::string_view) {});  // the stand-in lacks the channel on purpose
    module_ = LoadLibraryA(kDouble);
    ASSERT_NE(module_, nullptr);
    set_ = bind_export<void(const char*, int)>(module_, "readback_double_set");
    set_text_ = bind_export<void(const char*, const char*)>(module_, "readback_double_set_text");
    report_modes_ = bind_export<int(int*, int)>(module_, "readback_double_report_modes");
    lengths_ = bind_export<int(int*, int)>(module_, "readback_double_driver_version_lengths");
    reset_ = bind_export<void()>(module_, "readback_double_reset");
    ASSERT_TRUE(set_ && set_text_ && report_modes_ && lengths_ && reset_);
    reset_();
  }
  void TearDown() override {
    window_.reset();
    if (module_ != nullptr) FreeLibrary(module_);
    kelapi::binding::unload();
    kelapi::binding::set_library_name("kelapi");
    kelapi::binding::set_reporter({});
    std::error_code ignored;
    fs::remove_all(clock_root_, ignored);
  }

  frmMain& read_back() {
    window_ = std::make_unique<frmMain>(dialogs, folder);
    window_->module1.ctrlname = "USB_DEVICE0";
    window_->module1.readset();
    return *window_;
  }
  std::vector<int> report_modes_set() const {
    std::vector<int> modes(16);
    modes.resize(static_cast<std::size_t>(report_modes_(modes.data(), 16)));
    return modes;
  }

  void (*set_)(const char*, int) = nullptr;
  void (*set_text_)(const char*, const char*) = nullptr;
  int (*report_modes_)(int*, int) = nullptr;
  int (*lengths_)(int*, int) = nullptr;
  void (*reset_)() = nullptr;
  HMODULE module_ = nullptr;
  fs::path clock_root_;
};

TEST(Rounding, ExactHalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(divide_rounding_half_even(150, 100), 2);
  EXPECT_EQ(divide_rounding_half_even(250, 100), 2);
  EXPECT_EQ(divide_rounding_half_even(350, 100), 4);
  EXPECT_EQ(divide_rounding_half_even(1201, 8), 150);
  EXPECT_EQ(divide_rounding_half_even(12, 5), 2);
  EXPECT_EQ(divide_rounding_half_even(13, 5), 3);
  EXPECT_EQ(divide_rounding_half_even(0, 8), 0);
}

TEST_F(Readset, RightClickTimeOutsideTheDriverRangeShows672) {
  struct Case {
    int driver;
    const char* shown;
    int bar;
  };
  for (const Case c : {Case{1202, "672", 84}, Case{1201, "1201", 150}, Case{399, "672", 84}, Case{400, "400", 50},
                       Case{0, "672", 84}}) {
    SCOPED_TRACE(c.driver);
    set_("GetRightClickTime", c.driver);
    frmMain& window = read_back();
    EXPECT_EQ(window.rightClickTime.value->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(window.HScrRightClickTime->value(), c.bar);
  }
}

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
    set_("GetDoubleClickSpeed", c.speed);
    set_("GetDoubleClickArea", c.area);
    frmMain& window = read_back();
    EXPECT_EQ(window.doubleClickSpeed.value->text(), QString::fromLatin1(c.speed_shown));
    EXPECT_EQ(window.doubleClickArea.value->text(), QString::fromLatin1(c.area_shown));
    EXPECT_EQ(window.HScroll1->value() * 100, QString::fromLatin1(c.speed_shown).toInt());
    EXPECT_EQ(window.HScroll2->value(), QString::fromLatin1(c.area_shown).toInt());
  }
}

TEST_F(Readset, RotationAboveThreeSelectsTheZeroOption) {
  for (const auto& [driver, option_index] : {std::pair{4, 0}, std::pair{255, 0}, std::pair{2, 2}, std::pair{3, 3}}) {
    SCOPED_TRACE(driver);
    set_("GetRotation", driver);
    frmMain& window = read_back();
    EXPECT_TRUE(option("Option2", option_index)->isChecked());
    EXPECT_EQ(window.rotation, option_index);
  }
  EXPECT_EQ(option("Option2", 0)->text(), QStringLiteral(" 0"));
}

TEST_F(Readset, ReportModeOutsideOneToThreeSelectsDrawingAndAppliesTwo) {
  set_("GetReportMode", 0);
  frmMain& window = read_back();
  EXPECT_TRUE(window.Option3[1]->isChecked());
  EXPECT_EQ(report_modes_set(), std::vector<int>{2});

  reset_();
  set_("GetReportMode", 3);
  frmMain& button_mode = read_back();
  EXPECT_TRUE(button_mode.Option3[2]->isChecked());
  EXPECT_TRUE(report_modes_set().empty());
}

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
    set_("Get_BuzzerFreq", c.frequency);
    set_("Get_BuzzerDuration", c.duration);
    frmMain& window = read_back();
    EXPECT_EQ(window.VScroll1->value(), c.frequency_bar);
    EXPECT_EQ(window.VScroll2->value(), c.duration_bar);
    EXPECT_EQ(window.frequency.value->text(), QString::number(c.frequency_bar * 100));
  }
}

TEST_F(Readset, SoundTypePlacesTheOptions) {
  set_("Get_Sound_Type", 1);
  frmMain& buzzer = read_back();
  const Twips scale = Twips::of(buzzer);
  EXPECT_TRUE(buzzer.Option4->isChecked());
  EXPECT_FALSE(buzzer.Frame5->isHidden());
  EXPECT_EQ(buzzer.Option4->pos(), scale.point(360, 720));
  EXPECT_EQ(buzzer.Option1->pos(), scale.point(1800, 720));

  set_("Get_Sound_Type", 2);
  frmMain& audio = read_back();
  EXPECT_TRUE(audio.Option1->isChecked());
  EXPECT_TRUE(audio.Frame5->isHidden());
  EXPECT_EQ(audio.Option4->pos(), scale.point(600, 800));
  EXPECT_EQ(audio.Option1->pos(), scale.point(600, 1400));
}

TEST_F(Readset, VersionsAndSwitchesAreShown) {
  set_text_("api", "  3.2.2.3  ");
  set_text_("driver", "1.0.0.12");
  set_("GetRightClickEnabled", 1);
  set_("Get_Manual_RightClick_Status", -1);
  set_("GetReportStatus", 1);
  set_("GetUpSoundStatus", 1);
  frmMain& window = read_back();
  EXPECT_EQ(window.lblApiVersion->text(), QStringLiteral("3.2.2.3"));
  EXPECT_EQ(window.lblDriverVersion->text(), QStringLiteral("1.0.0.12"));
  std::vector<int> lengths(8);
  lengths.resize(static_cast<std::size_t>(lengths_(lengths.data(), 8)));
  EXPECT_EQ(lengths, (std::vector<int>{60, 50}));  // the other driver file when the first has none
  EXPECT_TRUE(window.Check4->isChecked());
  EXPECT_TRUE(window.Check6->isChecked());
  EXPECT_TRUE(window.Check5->isChecked());
  EXPECT_TRUE(window.Check1->isChecked());
  EXPECT_FALSE(window.Check2->isChecked());
  EXPECT_TRUE(window.lblFirmware->text().isEmpty());  // no channel: no firmware text
}

}  // namespace
}  // namespace panelora::test
