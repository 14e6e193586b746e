// The right-click hold time in the high byte of controller parameter 0x02:
// read with "GP02", written back with "SP02" keeping the low byte, stored
// with "PL", and the report mode applied again.
#include <kelc/host.h>

#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

constexpr const char* kWake = "01 5A 0D";
constexpr const char* kReadHold = "01 47 50 30 32 0D";
constexpr const char* kStore = "01 50 4C 0D";
constexpr const char* kStreamMode = "01 4D 53 0D";
constexpr uint16_t kLowByteOwner = 0x0034;  // the low byte belongs to another setting
constexpr int kHoldWord = 26;               // EEPROM word mirrored by parameter 0x02

class RightClickTime : public LinkedMachineTest {
 protected:
  void SetUp() override {
    put_parameter(usb, 0x02, 0x7D00 | kLowByteOwner);
    machine.clear_frames("USB_DEVICE0");
  }
};

struct HoldCase {
  int milliseconds;
  uint16_t written;
};

TEST_F(RightClickTime, HoldByteIsEighthsOfTheTimeAndTheLowByteStays) {
  for (const HoldCase c : {HoldCase{400, 0x3234}, HoldCase{1272, 0x9F34}, HoldCase{1000, 0x7D34},
                           HoldCase{1007, 0x7D34}, HoldCase{401, 0x3234}}) {
    machine.clear_frames("USB_DEVICE0");
    const uint64_t start = kelc::now_ms();
    ASSERT_EQ(SetRightClickTime(usb, c.milliseconds), 1) << c.milliseconds;
    // wake 30, GP 50, SP 50, PL 50, then the report mode: "MS" 50 and 100.
    EXPECT_EQ(kelc::now_ms() - start, 330u);
    EXPECT_EQ(received(machine, "USB_DEVICE0"),
              (std::vector<std::string>{kWake, kReadHold, set_parameter_hex(0x02, c.written), kStore, kStreamMode}));
    EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0")[kHoldWord], c.written);
    EXPECT_EQ(GetRightClickTime(usb), (c.written >> 8) * 8);
    EXPECT_EQ(GetReportMode(usb), 1);
  }
}

TEST_F(RightClickTime, TimesOutside400To1272AreRefusedBeforeAnythingIsSent) {
  const uint64_t start = kelc::now_ms();
  for (const int milliseconds : {399, 1273, 0, -400, 8 * 256})
    EXPECT_EQ(SetRightClickTime(usb, milliseconds), 0) << milliseconds;
  EXPECT_EQ(SetRightClickTime(150, 1000), 0);
  EXPECT_EQ(GetRightClickTime(150), 0);
  EXPECT_EQ(kelc::now_ms(), start);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());
}

TEST_F(RightClickTime, GetterReadsTheFactoryWord) {
  put_parameter(usb, 0x02, 0x7D40);
  machine.clear_frames("USB_DEVICE0");
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(GetRightClickTime(usb), 1000);
  EXPECT_EQ(kelc::now_ms() - start, 80u);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), (std::vector<std::string>{kWake, kReadHold}));
}

struct FaultCase {
  const char* what;
  const char* mode;
  int frames;
  int late_ms;
  int set_result;            // SetRightClickTime(usb, 400)
  int read_attempts;         // "GP02" frames the setter sent
  int get_result;            // GetRightClickTime afterwards, under the same fault
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class RightClickTimeFaults : public RightClickTime, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RightClickTimeFaults, ControllerFaultsGiveTheStatedResults) {
  const FaultCase& c = GetParam();
  set_fault(machine, "USB_DEVICE0", c.mode, c.frames, c.late_ms);
  const int set_result = SetRightClickTime(usb, 400);
  EXPECT_EQ(set_result, c.set_result);

  std::vector<std::string> expected{kWake};
  expected.insert(expected.end(), static_cast<size_t>(c.read_attempts), kReadHold);
  if (c.set_result == 1) {
    // Written in upper case whatever case the controller answered in.
    expected.insert(expected.end(), {set_parameter_hex(0x02, 0x3234), kStore, kStreamMode});
  }
  EXPECT_EQ(received(machine, "USB_DEVICE0"), expected);
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0")[kHoldWord], c.set_result == 1 ? 0x3234 : 0x7D40);

  set_fault(machine, "USB_DEVICE0", c.mode, c.frames, c.late_ms);
  EXPECT_EQ(GetRightClickTime(usb), c.get_result);
  set_fault(machine, "USB_DEVICE0", "none");
}

INSTANTIATE_TEST_SUITE_P(
    RightClickTime, RightClickTimeFaults,
    ::testing::Values(
        // Nothing counts after three reads: the controller is left alone.
        FaultCase{"silent", "silent", 3, 0, 0, 3, 0},
        FaultCase{"refused", "nak", 3, 0, 0, 3, 0},
        // A late reply is waited for, within its lifetime: one read.
        FaultCase{"late_throughout", "late", 3, 500, 1, 1, 400},
        // One lost reply costs one more read.
        FaultCase{"silent_once", "silent", 1, 0, 1, 2, 400},
        FaultCase{"late_once", "late", 1, 80, 1, 1, 400},
        FaultCase{"lower_case_digits", "lowercase", 1, 0, 1, 1, 400}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(RightClickTime, LowerCaseDigitsAreReadByTheGetter) {
  put_parameter(usb, 0x02, 0x9FAB);
  set_fault(machine, "USB_DEVICE0", "lowercase", 1);
  EXPECT_EQ(GetRightClickTime(usb), 0x9F * 8);
  EXPECT_EQ(machine.frames("USB_DEVICE0").back(), "USB_DEVICE0 tx 01 39 66 61 62 0D");
}

}  // namespace
}  // namespace kelapi::test
