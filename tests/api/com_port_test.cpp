// The RS232 controller's serial port: releasing it after the controller
// acknowledged "MI", taking it back, and which port it is.
#include <kelc/host.h>

#include <array>
#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

using ComPort = LinkedMachineTest;

// The frame CloseCOMPort sends on each attempt, in the hex form that received() returns.
constexpr const char* kStopReporting = "01 4D 49 0D";

// A four-byte write succeeds (returns 1) only while the library still holds the serial port; after
// a successful CloseCOMPort it returns something else.
bool port_held(int handle) { return WriteBuffer(handle, "\x01UT\r", 4) == 1; }

struct ReleaseCase {
  const char* what;
  const char* fault;  // for the next `frames` frames
  // The number of frames the fault covers; 0 means no fault is set and the controller answers
  // normally.
  int frames;
  // How many "MI" frames CloseCOMPort sends. Each one costs 50 ms in the timing check.
  int mi_frames_sent;
  // CloseCOMPort's return: 1 means the port was released, 0 means it is still held.
  int result;
};

void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.what; }

class ComPortRelease : public LinkedMachineTest, public ::testing::WithParamInterface<ReleaseCase> {};

// CloseCOMPort makes at most three attempts. Silent for two frames, the third acknowledges: 3
// frames and result 1. Silent for all three: 3 frames and result 0.
TEST_P(ComPortRelease, ReleasesOnlyAfterTheControllerAcknowledges) {
  const ReleaseCase& c = GetParam();
  if (c.frames > 0)
    machine.control("RS232_DEVICE0", {{"cmd", "fault"}, {"mode", c.fault}, {"count", c.frames}});
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(CloseCOMPort(rs232), c.result);
  // For silent_twice the expected time is 3 × 50 = 150 ms plus unanswered_wait_ms("silent").
  EXPECT_EQ(kelc::now_ms() - start, 50u * static_cast<unsigned>(c.mi_frames_sent) + unanswered_wait_ms(c.fault));
  EXPECT_EQ(received(machine, "RS232_DEVICE0"), std::vector<std::string>(c.mi_frames_sent, kStopReporting));
  // The fault is cleared before probing, so port_held tests the port and not the fault.
  machine.control("RS232_DEVICE0", {{"cmd", "fault"}, {"mode", "none"}});
  EXPECT_EQ(port_held(rs232), c.result == 0);
  // Takes the port back in every case, so the next case starts with the port held.
  ReopenCOMPort(rs232);
}

INSTANTIATE_TEST_SUITE_P(
    ComPort, ComPortRelease,
    ::testing::Values(ReleaseCase{"first_try", "none", 0, 1, 1},
                      ReleaseCase{"silent_twice", "silent", 2, 3, 1},
                      ReleaseCase{"silent_throughout", "silent", 3, 3, 0},
                      ReleaseCase{"refused_throughout", "nak", 3, 3, 0},
                      // Noise before the acknowledge fills the three bytes read.
                      ReleaseCase{"leading_noise_once", "leading", 1, 2, 1}),
    [](const auto& test) { return std::string(test.param.what); });

// A USB handle has no serial port: every port call returns 0, and nothing reaches the USB
// controller.
TEST_F(ComPort, UsbHandlesHaveNoPort) {
  std::array<char, 8> buffer{};
  EXPECT_EQ(CloseCOMPort(usb), 0);
  EXPECT_EQ(ReopenCOMPort(usb), 0);
  EXPECT_EQ(CurrentCOMPort(usb), 0);
  EXPECT_EQ(ChangeCOMPort(usb, 2, 0), 0);
  EXPECT_EQ(GetDriverPort(usb, buffer.data(), 8), 0);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());
}

TEST_F(ComPort, ReopenTakesThePortBackAndSwitchesReportingOnAgain) {
  // ReopenCOMPort reapplies this mode later; the debug log shows it as "mode =3".
  ASSERT_EQ(SetReportMode(rs232, 3), 1);
  ASSERT_EQ(CloseCOMPort(rs232), 1);
  // The successful close left the controller with reporting switched off.
  EXPECT_EQ(machine.control("RS232_DEVICE0", {{"cmd", "status"}})["reporting"], false);
  // Clearing the frames and the log here leaves only what ReopenCOMPort produces.
  machine.clear_frames("RS232_DEVICE0");
  machine.clear_debug_log();

  EXPECT_EQ(ReopenCOMPort(rs232), 1);
  EXPECT_NE(machine.debug_log().find("kelcapi.dll->mode =3"), std::string::npos) << machine.debug_log();
  // Point mode reached the controller through the port that was taken back.
  EXPECT_EQ(received(machine, "RS232_DEVICE0"), std::vector<std::string>{"01 4D 50 0D"});
  EXPECT_EQ(machine.control("RS232_DEVICE0", {{"cmd", "status"}})["reporting"], true);
  EXPECT_TRUE(port_held(rs232));
}

TEST_F(ComPort, ChangeComPortPassesBothValuesWhole) {
  // The default RS232_DEVICE0 starts on port 1.
  EXPECT_EQ(CurrentCOMPort(rs232), 1);
  EXPECT_EQ(ChangeCOMPort(rs232, 7, 0), 1);
  EXPECT_EQ(CurrentCOMPort(rs232), 7);
  // 0x107 is no port number; cut to a byte it would pass as 7 again.
  EXPECT_EQ(ChangeCOMPort(rs232, 0x107, 0), 0);
  // A nonzero second value is accepted as well and does not disturb the port number.
  EXPECT_EQ(ChangeCOMPort(rs232, 5, 19200), 1);
  EXPECT_EQ(CurrentCOMPort(rs232), 5);
}

struct DriverPortCase {
  int com;
  // The length passed to GetDriverPort, not the size of the buffer.
  BYTE length;
  int result;
  const char* written;  // the buffer afterwards, starting from '#' everywhere
};

void PrintTo(const DriverPortCase& c, std::ostream* out) {
  *out << "COM" << c.com << " into " << int{c.length} << " characters";
}

class DriverPort : public ::testing::TestWithParam<DriverPortCase> {};

// "COM<n>" is written only when the length covers all of its characters, and no terminator is
// added. COM12 needs 5, so a length of 4 leaves the buffer untouched.
TEST_P(DriverPort, WritesTheNameOnlyWhenItFits) {
  const DriverPortCase& c = GetParam();
  // A machine with a single RS232 controller whose port is c.com.
  kelc::test::TestMachine machine(description_of({"\"name\":\"RS232_DEVICE0\",\"com\":" + std::to_string(c.com)}));
  close_all_connections();
  ASSERT_EQ(GetExistControllers(), 1);
  // The first RS232 controller opens as handle 100.
  ASSERT_EQ(OpenController("RS232_DEVICE0"), 100);
  std::array<char, 8> buffer;
  buffer.fill('#');
  EXPECT_EQ(GetDriverPort(100, buffer.data(), c.length), c.result);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), c.written);
  // A null buffer fails even when the length is large enough.
  EXPECT_EQ(GetDriverPort(100, nullptr, 8), 0);
  EXPECT_EQ(CloseController(100), 1);
}

INSTANTIATE_TEST_SUITE_P(ComPort, DriverPort,
                         ::testing::Values(DriverPortCase{4, 3, 0, "########"},
                                           DriverPortCase{4, 4, 1, "COM4####"},  // no terminator
                                           DriverPortCase{12, 4, 0, "########"},
                                           DriverPortCase{12, 5, 1, "COM12###"},
                                           DriverPortCase{200, 7, 1, "COM200##"},
                                           DriverPortCase{255, 7, 0, "########"}));  // no port

// Handles 100..109 report interface 1 (RS232) and 200..209 report 2 (USB). Everything else,
// including 110, 210 and -1, reports 0.
TEST(ComPortInterface, InterfaceFollowsTheHandleRange) {
  const std::vector<std::pair<int, int>> cases = {{100, 1}, {109, 1}, {110, 0}, {99, 0},
                                                  {200, 2}, {209, 2}, {210, 0}, {-1, 0}};
  for (const auto& [handle, interface] : cases) EXPECT_EQ(GetDriverInterface(handle), interface) << handle;
}

}  // namespace
}  // namespace kelapi::test
