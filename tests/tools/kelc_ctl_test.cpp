// kelc ctl and kelc list on a linked machine: every setting goes through the
// library to the manager or the controller and reads back; what the
// controller received is checked in its frame log and its EEPROM.
#include "kelc_controller_machine.h"

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelc::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Where a firmware setting lands: EEPROM word, and which byte.
struct StoredByte {
  // Index into the vector that eeprom() returns.
  int word;
  // true selects the upper 8 bits (word >> 8), false the lower 8 (word & 0xFF).
  bool high;
  // Expected byte value, e.g. 100 for right-click-time 800.
  int value;
};

// One setting to set and read back. stored is empty for settings whose EEPROM byte the test does
// not check.
struct SettingCase {
  const char* setting;
  const char* value;
  nlohmann::json json;            // the value as --json gives it
  const char* frame_start;        // a frame the controller must receive ("" when none)
  std::optional<StoredByte> stored;
};
// Shows the setting and its value in failure messages.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.setting << " " << c.value; }

class KelcCtlSetting : public KelcControllerMachine, public ::testing::WithParamInterface<SettingCase> {};

// Sets the value on USB_DEVICE0 and reads it back in plain and JSON form. It then checks the
// controller's frame log, checks that RS232_DEVICE0 saw nothing and, where a byte is given, checks
// the EEPROM.
TEST_P(KelcCtlSetting, IsSetThroughTheLibraryAndReadsBack) {
  const SettingCase& c = GetParam();
  const auto set = root.kelc({"ctl", "USB_DEVICE0", "set", c.setting, c.value});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  // set echoes the setting and value on one line.
  EXPECT_EQ(set.out, std::string(c.setting) + " " + c.value + "\n");

  // Read back by another process: the value lives in the manager or controller.
  const auto get = root.kelc({"ctl", "USB_DEVICE0", "get", c.setting});
  EXPECT_EQ(get.exit_code, 0) << get.err;
  EXPECT_EQ(get.out, std::string(c.value) + "\n");
  const auto json = root.kelc({"ctl", "USB_DEVICE0", "get", c.setting, "--json"});
  // The --json form gives typed values: true for on, numbers for numeric settings and strings for
  // named ones, as c.json gives per case.
  EXPECT_EQ(nlohmann::json::parse(json.out),
            (nlohmann::json{{"controller", "USB_DEVICE0"}, {"setting", c.setting}, {"value", c.json}}));

  const auto received = frames("USB_DEVICE0");
  // An empty frame_start means the setting must not reach the controller as an SP frame, so any
  // logged line that holds 53 50 fails the else branch.
  if (*c.frame_start != '\0') {
    EXPECT_THAT(received, Contains(StartsWith(std::string("USB_DEVICE0 rx ") + c.frame_start)));
  } else {
    for (const auto& line : received) EXPECT_THAT(line, ::testing::Not(HasSubstr(" 53 50 "))) << "no SP frame";
  }
  // A fresh fixture per instance clears both logs, so any RS232 frame here came from this set or
  // get.
  EXPECT_TRUE(frames("RS232_DEVICE0").empty()) << "the other controller is not touched";
  if (c.stored) {
    // at() fails the test, instead of reading past the end, if the word index is out of range.
    const auto word = eeprom("USB_DEVICE0").at(static_cast<std::size_t>(c.stored->word));
    // For right-click-time 800: word 26's high byte must be 100, so word >> 8 == 100, which fits
    // the 8 ms step given in the bad-input message (800 / 8 = 100).
    EXPECT_EQ(c.stored->high ? word >> 8 : word & 0xFF, c.stored->value) << "EEPROM word " << c.stored->word;
  }
}

// Frames in hexadecimal: "01 53 50 39 39" is SP99.
INSTANTIATE_TEST_SUITE_P(
    EverySetting, KelcCtlSetting,
    ::testing::Values(
        SettingCase{"report-mode", "button", "button", "01 4D 50 0D", {}},
        SettingCase{"report-mode", "drawing", "drawing", "01 4D 53 0D", {}},
        SettingCase{"rotation", "270", 270, "", {}},
        SettingCase{"down-sound", "on", true, "", {}},
        SettingCase{"up-sound", "on", true, "", {}},
        SettingCase{"sound-type", "audio", "audio", "", {}},
        SettingCase{"buzzer-frequency", "2400", 2400, "", {}},
        SettingCase{"buzzer-duration", "40", 40, "", {}},
        SettingCase{"right-click", "on", true, "", {}},
        SettingCase{"right-click-time", "800", 800, "01 53 50 30 32 36 34", StoredByte{26, true, 100}},
        SettingCase{"manual-right-click", "on", true, "", {}},
        SettingCase{"double-click-speed", "300", 300, "", {}},
        SettingCase{"double-click-area", "40", 40, "", {}},
        SettingCase{"sensitivity", "most-sensitive", "most-sensitive", "01 53 50 39 43 30 34", StoredByte{28, true, 4}},
        SettingCase{"measure-time", "20", 20, "01 53 50 39 39 31 34", StoredByte{25, true, 20}},
        SettingCase{"in-focus", "7", 7, "01 53 50 39 39", StoredByte{25, false, 7}},
        SettingCase{"measure-delay", "50", 50, "01 53 50 39 44", StoredByte{29, false, 50}},
        SettingCase{"out-focus", "200", 200, "01 53 50 39 42", StoredByte{27, false, 200}},
        SettingCase{"acceleration", "100", 100, "01 53 50 39 46", StoredByte{31, false, 100}},
        SettingCase{"noise-level", "60", 60, "01 53 50 39 46 33 43", StoredByte{31, true, 60}},
        SettingCase{"display", "2", 2, "01 53 50 39 45 32 30", StoredByte{30, true, 0x20}},
        SettingCase{"touch-reporting", "off", false, "", {}},
        SettingCase{"access-timeout", "3000", 3000, "", {}}),
    [](const auto& param_info) {
      // gtest allows only letters, digits and underscores in parameter names, so report-mode with
      // button becomes report_mode_button.
      std::string name = std::string(param_info.param.setting) + "_" + param_info.param.value;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The text output's spacing is checked exactly, so changes to column widths break this test.
TEST_F(KelcControllerMachine, CtlListsEverySettingOnceAsJson) {
  const auto result = root.kelc({"ctl", "RS232_DEVICE0", "--json"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto json = nlohmann::json::parse(result.out);
  EXPECT_EQ(json.at("controller"), "RS232_DEVICE0");
  const auto& settings = json.at("settings");
  // 22 is the number of distinct settings in EverySetting: 23 cases, with report-mode given twice.
  EXPECT_EQ(settings.size(), 22u);
  // No setting may be listed without a value.
  for (const auto& [name, value] : settings.items()) EXPECT_FALSE(value.is_null()) << name;
  // Nothing has changed RS232_DEVICE0 in this fixture, so these are its starting values: desktop
  // mode with reporting on.
  EXPECT_EQ(settings.at("report-mode"), "desktop");
  EXPECT_EQ(settings.at("touch-reporting"), true);

  const auto text = root.kelc({"ctl", "RS232_DEVICE0"});
  EXPECT_THAT(text.out, AllOf(HasSubstr("rotation             0 degrees\n"), HasSubstr("report-mode          desktop\n")));
}

// name labels the instance; message only has to appear somewhere in standard error.
struct BadCtl {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};
void PrintTo(const BadCtl& c, std::ostream* os) { *os << c.name; }

class KelcCtlBadInput : public KelcControllerMachine, public ::testing::WithParamInterface<BadCtl> {};

// Exit 2, empty standard output and no frame on either controller: bad input must be caught before
// anything is sent.
TEST_P(KelcCtlBadInput, IsOneClearLineExitTwoAndNothingSent) {
  const auto result = root.kelc(GetParam().args);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  EXPECT_TRUE(result.out.empty());
  EXPECT_TRUE(frames("USB_DEVICE0").empty());
  EXPECT_TRUE(frames("RS232_DEVICE0").empty());
}

// Several values lie just outside their range: 12001 is one over 12000, 392 is one 8 ms step below
// 400, and 19 is one under 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, KelcCtlBadInput,
    ::testing::Values(
        BadCtl{"UnknownController", {"ctl", "USB_DEVICE7", "get", "rotation"},
               "no controller USB_DEVICE7; the library finds USB_DEVICE0, RS232_DEVICE0"},
        BadCtl{"UnknownSetting", {"ctl", "USB_DEVICE0", "get", "rotatoin"}, "did you mean rotation?"},
        BadCtl{"UnknownAction", {"ctl", "USB_DEVICE0", "sett", "rotation", "90"}, "did you mean set?"},
        BadCtl{"RotationNotAQuarterTurn", {"ctl", "USB_DEVICE0", "set", "rotation", "45"},
               "rotation must be 0 to 270 degrees in steps of 90, not \"45\""},
        BadCtl{"FrequencyTooHigh", {"ctl", "USB_DEVICE0", "set", "buzzer-frequency", "12001"},
               "buzzer-frequency must be 200 to 12000 Hz"},
        BadCtl{"RightClickTimeTooShort", {"ctl", "USB_DEVICE0", "set", "right-click-time", "392"},
               "right-click-time must be 400 to 1272 ms in steps of 8"},
        BadCtl{"SensitivityByNumber", {"ctl", "USB_DEVICE0", "set", "sensitivity", "5"},
               "sensitivity must be low-sensitive, normal-touch, more-sensitive, very-sensitive or most-sensitive"},
        BadCtl{"SwitchNotOnOff", {"ctl", "USB_DEVICE0", "set", "down-sound", "yes"}, "down-sound must be on or off"},
        BadCtl{"NoiseBelowRange", {"ctl", "USB_DEVICE0", "set", "noise-level", "19"}, "noise-level must be 20 to 250"},
        BadCtl{"MissingValue", {"ctl", "USB_DEVICE0", "set", "display"}, "set display needs a value: 0 to 9"},
        BadCtl{"GetWithValue", {"ctl", "USB_DEVICE0", "get", "display", "3"}, "get takes no value"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Both identities come from the machine description. USB_DEVICE0 has a null com_port, and
// RS232_DEVICE0 reports COM1 for its com of 1.
TEST_F(KelcControllerMachine, ListNamesEveryControllerWithItsIdentity) {
  const auto result = root.kelc({"list", "--json"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out),
            nlohmann::json::parse(R"({"controllers":[
      {"name":"USB_DEVICE0","interface":"usb","model":"QXRB7200","firmware":"V32110","capability":4,"com_port":null},
      {"name":"RS232_DEVICE0","interface":"rs232","model":"QXRB7200","firmware":"V30100","capability":2,"com_port":"COM1"}]})"));
  // Shows that the RS232 controller itself was asked for its identity over the wire.
  EXPECT_THAT(frames("RS232_DEVICE0"), Contains("RS232_DEVICE0 rx 01 69 69 0D"));

  // A controller that does not answer is shown without its identity, exit 1.
  ASSERT_EQ(root.kelc({"fault", "USB_DEVICE0", "silent"}).exit_code, 0);
  // With USB_DEVICE0 silent, list still prints its row with dashes in each identity column, names
  // it on standard error and exits 1.
  const auto silent = root.kelc({"list"});
  EXPECT_EQ(silent.exit_code, 1);
  EXPECT_THAT(silent.out, HasSubstr("USB_DEVICE0    usb       -         -         -          -\n"));
  EXPECT_THAT(silent.err, HasSubstr("USB_DEVICE0 does not answer"));
}

// Unlike bad input (exit 2), a controller that does not answer gives exit 1, and both set and get
// name the setting in their message.
TEST_F(KelcControllerMachine, ASettingTheControllerDoesNotTakeFailsWithExitOne) {
  ASSERT_EQ(root.kelc({"fault", "USB_DEVICE0", "silent"}).exit_code, 0);
  const auto set = root.kelc({"ctl", "USB_DEVICE0", "set", "acceleration", "100"});
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_THAT(set.err, HasSubstr("USB_DEVICE0 did not take acceleration 100"));
  const auto get = root.kelc({"ctl", "USB_DEVICE0", "get", "noise-level"});
  EXPECT_EQ(get.exit_code, 1);
  EXPECT_THAT(get.err, HasSubstr("USB_DEVICE0 did not answer for noise-level"));
}

}  // namespace
}  // namespace kelc::test
