// The manager-side calibration path and the base point: raw bytes to and
// from the manager, which keeps them with the controller's settings.
#include <array>
#include <cstring>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

// Per-controller key under the USB manager's key; the manager stores CalibrationData and BasePoint
// here.
const std::string kControllerKey = kUsbManagerKey + "\\USB_DEVICE0";

// Each value becomes four bytes, least significant first, e.g. 1000 (0x3E8) gives E8 03 00 00.
// Going through uint32_t keeps the shifts defined for negative values.
std::vector<uint8_t> bytes_of(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> bytes;
  for (const int32_t v : values)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
  return bytes;
}

using ManagerCalibration = LinkedMachineTest;

// A size under 24, a null pointer and the unknown handle 150 are each refused, and nothing reaches
// the registry.
TEST_F(ManagerCalibration, CalibrationDataNeeds24Bytes) {
  const auto data = bytes_of({1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(SaveCalibrationData(usb, data.data(), 23), 0);
  EXPECT_EQ(SaveCalibrationData(usb, nullptr, 24), 0);
  EXPECT_EQ(SaveCalibrationData(150, data.data(), 24), 0);
  EXPECT_FALSE(registry_value(HKEY_LOCAL_MACHINE, kControllerKey, "CalibrationData"));

  // Only the first 24 bytes go, whatever the size says.
  EXPECT_EQ(SaveCalibrationData(usb, data.data(), 28), 1);
  // Size 28 is accepted, but only the first six ints (24 bytes) are stored; the seventh value is
  // dropped.
  EXPECT_EQ(registry_value(HKEY_LOCAL_MACHINE, kControllerKey, "CalibrationData"), bytes_of({1, 2, 3, 4, 5, 6}));
}

TEST_F(ManagerCalibration, BasePointIsKeptAndSavedAsThreePairs) {
  const std::array<int, 2> base{1000, 3000};
  EXPECT_EQ(SetBasePoint(usb, base.data(), 8), 1);
  EXPECT_EQ(registry_value(HKEY_LOCAL_MACHINE, kControllerKey, "BasePoint"), bytes_of({1000, 3000}));
  // The three pairs are (4096 - x, y), (x, 4096 - y) and (x, y). For base (1000, 3000) that gives
  // 3096 = 4096 - 1000 and 1096 = 4096 - 3000.
  EXPECT_EQ(registry_value(HKEY_LOCAL_MACHINE, kControllerKey, "CalibrationData"),
            bytes_of({3096, 3000, 1000, 1096, 1000, 3000}));

  std::array<int, 2> read{-1, -1};
  // The point is read back from the manager, not from a copy kept by the test.
  EXPECT_EQ(GetBasePoint(usb, read.data(), 8), 1);
  EXPECT_EQ(read, base);
}

TEST_F(ManagerCalibration, BasePointArgumentsAreChecked) {
  const std::array<int, 2> base{1, 2};
  std::array<int, 2> read{7, 7};
  EXPECT_EQ(SetBasePoint(usb, base.data(), 7), 0);
  EXPECT_EQ(SetBasePoint(usb, nullptr, 8), 0);
  EXPECT_EQ(SetBasePoint(209, base.data(), 8), 0);  // no such controller: the manager refuses
  // Handle 150 is refused as well, and none of the four refused calls leaves a BasePoint value
  // behind.
  EXPECT_EQ(SetBasePoint(150, base.data(), 8), 0);
  EXPECT_FALSE(registry_value(HKEY_LOCAL_MACHINE, kControllerKey, "BasePoint"));
  EXPECT_EQ(GetBasePoint(usb, read.data(), 7), 0);
  EXPECT_EQ(GetBasePoint(usb, nullptr, 8), 0);
  EXPECT_EQ(GetBasePoint(209, read.data(), 8), 0);
  EXPECT_EQ(read, (std::array<int, 2>{7, 7}));  // untouched on failure
}

TEST_F(ManagerCalibration, ExtremeBasePointsWrapInsteadOfOverflowing) {
  const std::array<int, 2> base{INT32_MIN, 4096};
  ASSERT_EQ(SetBasePoint(rs232, base.data(), 8), 1);
  // 4096 - INT32_MIN wraps around to INT32_MIN + 4096, and 4096 - 4096 gives 0.
  EXPECT_EQ(registry_value(HKEY_LOCAL_MACHINE, kRs232ManagerKey + "\\RS232_DEVICE0", "CalibrationData"),
            bytes_of({INT32_MIN + 4096, 4096, INT32_MIN, 0, INT32_MIN, 4096}));
}

// SetCalibrationPoint arms a capture, and the next tap's coordinates become the calibration data.
TEST_F(ManagerCalibration, ManagerSidePointIsCapturedFromTheNextTouch) {
  std::array<int, 2> data{9, 9};
  ASSERT_EQ(SetCalibrationPoint(usb, 2), 1);
  machine.control("USB_DEVICE0", {{"cmd", "tap"}, {"x", 1234}, {"y", 2345}});
  EXPECT_EQ(GetCalibrationData(usb, data.data()), 1);
  EXPECT_EQ(data, (std::array<int, 2>{1234, 2345}));
  EXPECT_EQ(GetCalibrationData(usb, nullptr), 0);
  EXPECT_EQ(GetCalibrationData(205, data.data()), 0);  // refused by the manager
  // A refused manager-side read zeroes the output, unlike GetBasePoint, which leaves it untouched.
  EXPECT_EQ(data, (std::array<int, 2>{0, 0}));
}

}  // namespace
}  // namespace kelapi::test
