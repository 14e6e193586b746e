// The controller list and probe, identification per model family, the
// Advance-tab reads, the firmware text and switching controllers.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

#include "controller_names.h"
#include "panelora_fixture.h"

namespace panelora::test {
namespace {

using Identification = PaneloraTest;

// True when the command occurs anywhere in the list; order and repeats are ignored.
bool sent(const std::vector<std::string>& commands, std::string_view command) {
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// The cases keep "USB_" or "RS232_" plus "DEVICE" and the digit that follows, drop a leading
// "\\.\" and a trailing " (COM10)", keep "USB_DEVICE" without a number, and return empty for any
// other prefix or a bare "USB".
TEST(ControllerNames, TakeTheInterfaceUpToTheDeviceNumber) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"USB_DEVICE0", "USB_DEVICE0"},
      {"RS232_DEVICE3", "RS232_DEVICE3"},
      {"\\\\.\\RS232_DEVICE9 (COM10)", "RS232_DEVICE9"},
      {"USB_DEVICE", "USB_DEVICE"},
      {"SERIAL_DEVICE1", ""},
      {"DEVICE_USB", ""},
      {"USB", ""},
      {"", ""},
  };
  for (const auto& [reported, kept] : cases) EXPECT_EQ(controller_name_from(reported), kept) << reported;
}

// QXRA7000 is labelled QXRB like QXRB7200; QXCA7001 gets an empty label yet keeps the parameter
// tab; only the QXLA model shows the diagnostic button and hides 5 and 9 points.
TEST_F(Identification, ModelFamiliesShapeTheWindow) {
  struct Case {
    const char* model;
    const char* label;
    bool parameter_tab;
    bool advance_tab;
    bool diagnostic;
    bool five_points_hidden;
  };
  const Case cases[] = {
      {"QXRB7200", "QXRB", true, true, false, false},  {"QXRA7000", "QXRB", true, true, false, false},
      {"QXLA0815", "QXLA", true, false, true, true},   {"QXCA7000", "QXCA", false, false, false, false},
      {"QXCA7001", "", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // Window and machine are rebuilt for each model, so no case sees another's identification.
    window_.reset();
    machine.reset();
    up(description_with({{"model", c.model}}, false));
    frmMain& window = start();
    ASSERT_FALSE(window.ended());
    EXPECT_EQ(window.lblFamily->text(), QString::fromLatin1(c.label));
    EXPECT_EQ(window.tabMain->isTabEnabled(2), c.parameter_tab);
    EXPECT_EQ(window.tabMain->isTabEnabled(5), c.advance_tab);
    EXPECT_EQ(!window.Command4->isHidden(), c.diagnostic);
    EXPECT_EQ(window.cmd5pts->isHidden(), c.five_points_hidden);
    EXPECT_EQ(window.cmd9pts->isHidden(), c.five_points_hidden);
    // Only family 1 has its firmware parameters read.
    EXPECT_EQ(sent(commands(), "GP01"), std::string(c.label) == "QXRB");
  }
}

TEST_F(Identification, ModelReplyOfTheWrongLengthLeavesTheControllerUnidentified) {
  frmMain& window = start();
  ASSERT_EQ(window.lblFamily->text(), QStringLiteral("QXRB"));
  // After one repeat of UT the model is given up: the label shows "? !", modelcode becomes
  // kModelOther, the device box is emptied, three buttons are hidden and GP01 is never sent.
  fault("USB_DEVICE0", "short");  // the 10-byte model reply comes as 5 bytes
  clear_frames();
  window.module1.readfw();
  EXPECT_EQ(window.lblFamily->text(), QStringLiteral("? !"));
  EXPECT_EQ(window.module1.modelcode, kModelOther);
  EXPECT_TRUE(window.txtDevice->text().isEmpty());
  EXPECT_TRUE(window.Command4->isHidden());
  EXPECT_TRUE(window.Command7->isHidden());
  EXPECT_TRUE(window.Command19->isHidden());
  const std::vector<std::string> c = commands();
  EXPECT_EQ(std::count(c.begin(), c.end(), "UT"), 2);  // one repeat
  EXPECT_FALSE(sent(c, "GP01"));
}

// Levels are offered only when the firmware text is exactly six characters and compares at least
// "V32110" as a string: V32109 is below, V40000 above, and "V" too short.
TEST_F(Identification, FirmwareVersionDecidesTheNoiseAndAccelerationLevels) {
  for (const char* firmware : {"V32109", "V32110", "V40000", "V"}) {
    SCOPED_TRACE(firmware);
    window_.reset();
    machine.reset();
    up(description_with({{"firmware", firmware}}, false));
    frmMain& window = start();
    const bool offered = std::string(firmware) >= "V32110" && std::string(firmware).size() == 6;
    EXPECT_EQ(sent(commands(), "ii"), offered);
    EXPECT_EQ(window.HScroll3->isEnabled(), offered);
    EXPECT_EQ(window.HScroll4->isEnabled(), offered);
    // The offered defaults here are 150 for acceleration and 50 for noise; without the offer both
    // labels are empty.
    EXPECT_EQ(window.accLevel.value->text(), offered ? QStringLiteral("150") : QString());
    EXPECT_EQ(window.noiseLevel.value->text(), offered ? QStringLiteral("50") : QString());
  }
}

// Capability 1 reads neither parameter, 3 reads the levels (9F) only, and 4 reads both levels and
// flags (98); the bar and the checkboxes follow what was read.
TEST_F(Identification, CapabilityDecidesWhichParametersAreRead) {
  struct Case {
    int capability;
    bool levels;
    bool flags;
  };
  for (const Case c : {Case{1, false, false}, Case{3, true, false}, Case{4, true, true}}) {
    SCOPED_TRACE(c.capability);
    window_.reset();
    machine.reset();
    up(description_with({{"capability", c.capability}}, false));
    write_valid_backup();  // the backup would read 98 and 9F as well
    frmMain& window = start();
    const std::vector<std::string> sent_commands = commands();
    EXPECT_EQ(sent(sent_commands, "GP9F"), c.levels);
    EXPECT_EQ(sent(sent_commands, "GP98"), c.flags);
    EXPECT_EQ(window.HScroll4->isEnabled(), c.levels);
    EXPECT_EQ(!window.chkAccFlag->isHidden(), c.flags);
    EXPECT_EQ(!window.chkNoiseFlag->isHidden(), c.flags);
    if (c.flags) {  // the factory word 98 has both flags on
      EXPECT_TRUE(window.chkAccFlag->isChecked());
      EXPECT_TRUE(window.chkNoiseFlag->isChecked());
    }
  }
}

TEST_F(Identification, FlagsFollowTheBitsOfParameter98) {
  up();
  // With bytes 0x00 and 0x02 in parameter 98 the acceleration flag is on and the noise flag off.
  set_parameter("USB_DEVICE0", "98", 0x00, 0x02);
  frmMain& window = start();
  EXPECT_TRUE(window.chkAccFlag->isChecked());
  EXPECT_FALSE(window.chkNoiseFlag->isChecked());
}

// A level is valid from 20 to 250 inclusive: 19 or 251 disables only that bar and blanks its
// label, while 20 and 250 are both kept, so the other value in each case stays shown.
TEST_F(Identification, LevelsOutsideTheirRangeSwitchOnlyTheirOwnBarOff) {
  struct Case {
    int noise;
    int acceleration;
  };
  for (const Case c : {Case{19, 150}, Case{251, 200}, Case{20, 250}, Case{120, 19}}) {
    SCOPED_TRACE(std::to_string(c.noise) + "/" + std::to_string(c.acceleration));
    window_.reset();
    machine.reset();
    up();
    set_parameter("USB_DEVICE0", "9F", c.noise, c.acceleration);
    frmMain& window = start();
    const auto expect_level = [](const ScrollBarRow& row, int value) {
      const bool inside = value >= 20 && value <= 250;
      EXPECT_EQ(row.bar->isEnabled(), inside);
      EXPECT_EQ(row.value->text(), inside ? QString::number(value) : QString());
      if (inside) {
        EXPECT_EQ(row.bar->value(), value);
      }
    };
    expect_level(window.noiseLevel, c.noise);
    expect_level(window.accLevel, c.acceleration);
  }
}

// Values outside a bar are brought to its nearest end: measure time 0 becomes 6, in-focus 30
// becomes 25, out-focus 50 becomes 100, and measure delay 5 becomes 10.
TEST_F(Identification, ParameterValuesAreKeptInsideTheirBars) {
  up();
  set_parameter("USB_DEVICE0", "01", 0x00, 30);    // measure time 0, in-focus 30
  set_parameter("USB_DEVICE0", "03", 0x12, 50);    // out-focus 50
  set_parameter("USB_DEVICE0", "05", 0xAB, 5);     // measure delay 5
  frmMain& window = start();
  EXPECT_EQ(window.measTime.value->text(), QStringLiteral("6"));
  EXPECT_EQ(window.HScra1->value(), 6);
  EXPECT_EQ(window.inFocus.value->text(), QStringLiteral("25"));
  EXPECT_EQ(window.outFocus.value->text(), QStringLiteral("100"));
  EXPECT_EQ(window.measDelay.value->text(), QStringLiteral("10"));
  // The other bytes of 03 and 05 are kept as two upper-case hex digits, so 0x12 reads "12" and
  // 0xAB "AB".
  EXPECT_EQ(window.module1.hi03, "12");
  EXPECT_EQ(window.module1.hi05, "AB");
  EXPECT_TRUE(window.HScrInfocus->isEnabled());
  EXPECT_TRUE(window.HScrOutfocus->isEnabled());
}

// One lost exchange of two is retried once: losing 2 still yields V32110 after 4 commands, while
// losing 4 leaves the text empty after the same 4, so there is no second retry.
TEST_F(Identification, FirmwareTextSurvivesOneLostExchange) {
  struct Case {
    int lost;
    const char* text;
  };
  for (const Case c : {Case{0, "V32110"}, Case{2, "V32110"}, Case{4, ""}}) {
    SCOPED_TRACE(c.lost);
    window_.reset();
    machine.reset();
    frmMain& window = start();
    if (c.lost > 0) fault("USB_DEVICE0", "silent", c.lost);
    clear_frames();
    window.module1.cmdInfo1();
    EXPECT_EQ(window.lblFirmware->text(), QString::fromLatin1(c.text));
    // The count is 2 without loss and 4 for both lossy cases, showing a single retry of the pair.
    EXPECT_EQ(commands().size(), c.lost >= 2 ? 4u : 2u);
  }
}

// The grid holds 24 controller rows plus its header; row numbers start at 1 and rows beyond the
// listed controllers stay empty.
TEST_F(Identification, DeviceListShowsEveryListedController) {
  frmMain& window = start();
  QTableWidget& grid = *window.grdDevices;
  EXPECT_EQ(grid.rowCount() + 1, 25);  // with the header row
  // The header text is checked exactly as the window spells it.
  EXPECT_EQ(grid.horizontalHeaderItem(2)->text(), QStringLiteral(" Dispaly Number"));
  const auto cell = [&grid](int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    return item != nullptr ? item->text() : QString();
  };
  EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("USB_DEVICE0"));
  EXPECT_TRUE(cell(0, 2).startsWith(QStringLiteral("No. #")));
  EXPECT_EQ(cell(1, 0), QStringLiteral("2"));
  EXPECT_EQ(cell(1, 1), QStringLiteral("RS232_DEVICE0"));
  EXPECT_TRUE(cell(2, 1).isEmpty());
}

class Switching : public PaneloraTest {
 protected:
  // The devices tab is shown first so the grid is laid out and visualRect gives a real point; the
  // click lands on the name column.
  void click_row(int row) {
    window_->tabMain->setCurrentIndex(4);
    QTableWidget& grid = *window_->grdDevices;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(row, 1)).center());
  }
};

// Row 1 selects RS232_DEVICE0 as controller 2 and sends OI, MI and GP01 to it; its V30100 firmware
// leaves the noise bar off and 5 points disabled.
TEST_F(Switching, ClickOnAnotherControllerIdentifiesIt) {
  frmMain& window = start();
  clear_frames("RS232_DEVICE0");
  click_row(1);
  EXPECT_EQ(window.txtDevice->text(), QStringLiteral("RS232_DEVICE0"));
  EXPECT_EQ(window.module1.ctrlname, "RS232_DEVICE0");
  EXPECT_EQ(window.module1.ctrlsel, 2);
  EXPECT_FALSE(window.Command5->isHidden());  // an RS232 controller can release its port
  EXPECT_EQ(window.lblFirmware->text(), QStringLiteral("V30100"));
  EXPECT_FALSE(window.HScroll3->isEnabled());  // V30100 has no noise levels
  const std::vector<std::string> rs232 = commands("RS232_DEVICE0");
  EXPECT_TRUE(sent(rs232, "OI"));
  EXPECT_TRUE(sent(rs232, "MI"));
  EXPECT_TRUE(sent(rs232, "GP01"));
  EXPECT_TRUE(window.grdDevices->isEnabled());
  EXPECT_TRUE(window.cmd2pts->isEnabled());
  EXPECT_FALSE(window.cmd5pts->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Switching, NothingHappensWhileBusyOnTheSameControllerOrAnEmptyRow) {
  frmMain& window = start();
  // Setting busy directly makes a click on another controller do nothing.
  window.busy = 1;
  clear_frames("RS232_DEVICE0");
  click_row(1);
  EXPECT_EQ(window.txtDevice->text(), QStringLiteral("USB_DEVICE0"));
  EXPECT_FALSE(sent(commands("RS232_DEVICE0"), "MI"));

  window.busy = 0;
  clear_frames();
  // Neither the controller already shown nor an empty row sends MI or changes the device box.
  click_row(0);  // the controller already shown
  click_row(5);  // an empty row
  EXPECT_EQ(window.txtDevice->text(), QStringLiteral("USB_DEVICE0"));
  EXPECT_FALSE(sent(commands(), "MI"));
}

}  // namespace
}  // namespace panelora::test
