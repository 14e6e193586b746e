// Connections: names to handles, one shared manager handle per interface
// type, and the per-controller requests of the connection exports.
#include <array>
#include <cstdint>
#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

using kelc::test::TestMachine;

// Each open of a type counts, and only the first one adds a socket. Opening USB_DEVICE0 twice
// gives 200 both times and one socket; the manager handle closes only when the count returns to
// zero.
TEST(Connections, ConnectionsOfOneTypeShareOneManagerHandle) {
  TestMachine machine;
  ASSERT_EQ(GetExistControllers(), 2);
  const int sockets = open_socket_count();

  EXPECT_EQ(OpenController("USB_DEVICE0"), 200);
  EXPECT_EQ(OpenController("USB_DEVICE0"), 200);
  EXPECT_EQ(open_socket_count(), sockets + 1);
  EXPECT_EQ(OpenController("RS232_DEVICE0"), 100);
  EXPECT_EQ(open_socket_count(), sockets + 2);

  EXPECT_EQ(CloseController(200), 1);  // one USB connection left: still open
  EXPECT_EQ(open_socket_count(), sockets + 2);
  // The write still reaches the controller because one USB connection remains.
  EXPECT_EQ(WriteBuffer(200, "\x01UT\r", 4), 1);

  // The second close brings the USB count to zero, so its socket goes and writes on 200 fail.
  EXPECT_EQ(CloseController(200), 1);
  EXPECT_EQ(open_socket_count(), sockets + 1);
  EXPECT_EQ(WriteBuffer(200, "\x01UT\r", 4), 0);
  // Only the write made before the last close arrived.
  EXPECT_EQ(received(machine, "USB_DEVICE0").size(), 1u);

  EXPECT_EQ(CloseController(100), 1);
  EXPECT_EQ(open_socket_count(), sockets);
}

TEST(Connections, CloseOutsideTheRangesFailsAndAnUnopenedTypeStaysAtZero) {
  TestMachine machine;
  ASSERT_EQ(GetExistControllers(), 2);
  // Every handle outside 100..109 and 200..209 is refused, including the gaps at 110 and 199.
  for (const int handle : {150, 99, 110, 199, 210, -1, 0}) EXPECT_EQ(CloseController(handle), 0) << handle;

  // No RS232 connection: 105 succeeds and the counter does not go below 0,
  // so one open and one close still release the manager handle.
  const int sockets = open_socket_count();
  EXPECT_EQ(CloseController(105), 1);
  EXPECT_EQ(OpenController("RS232_DEVICE0"), 100);
  EXPECT_EQ(CloseController(100), 1);
  EXPECT_EQ(open_socket_count(), sockets);
  // The open and close above released the RS232 manager handle, so writes on 100 fail.
  EXPECT_EQ(WriteBuffer(100, "\x01UT\r", 4), 0);
}

TEST(Connections, OpenControllerRefusesBadNames) {
  TestMachine machine;
  ASSERT_EQ(GetExistControllers(), 2);
  const int sockets = open_socket_count();
  // Every rejected name returns -1 without opening a socket.
  EXPECT_EQ(OpenController(nullptr), -1);
  EXPECT_EQ(OpenController(""), -1);
  EXPECT_EQ(OpenController("USB_DEVICE1"), -1);
  EXPECT_EQ(OpenController("usb_device0"), -1);              // names compare exactly
  EXPECT_EQ(OpenController("USB_DEVICE0 "), -1);
  EXPECT_EQ(OpenController("RS232_DEVICE0_and_more!"), -1);  // longer than 19 characters
  EXPECT_EQ(open_socket_count(), sockets);
}

TEST(Connections, AManagerThatIsNotRunningFailsEveryCall) {
  TestMachine machine;
  ASSERT_EQ(GetExistControllers(), 2);
  // With the managers down, opens return -1 and every per-handle call below returns 0 for both
  // types.
  machine.stop_managers();

  EXPECT_EQ(OpenController("USB_DEVICE0"), -1);
  EXPECT_EQ(OpenController("RS232_DEVICE0"), -1);
  std::array<char, 16> buffer{};
  for (const int handle : {100, 200}) {
    EXPECT_EQ(WriteBuffer(handle, "\x01UT\r", 4), 0);
    EXPECT_EQ(ReadBuffer(handle, buffer.data(), 16), 0);
    EXPECT_EQ(ReadLength(handle), 0u);
    EXPECT_EQ(FlushReadBuffer(handle), 0);
    EXPECT_EQ(IsPenUp(handle), 0);
    EXPECT_EQ(DisableTouchReport(handle, 2), 0);
    EXPECT_EQ(GetReportMode(handle), 0);
    EXPECT_EQ(SetReportMode(handle, 1), 0);
    // The event export fails as well, with the handle passed as a pointer-sized value.
    EXPECT_EQ(bound_set_up_event_handle()(reinterpret_cast<void*>(intptr_t{handle}), nullptr), 0);
  }
  EXPECT_EQ(CurrentCOMPort(100), 0);
  EXPECT_EQ(CloseCOMPort(100), 0);
  EXPECT_EQ(ReopenCOMPort(100), 0);

  // The failed open left the counter at 0: the manager's return is picked up.
  machine.start_managers();
  // Discovery runs again before the open, now with the managers back.
  ASSERT_EQ(GetExistControllers(), 2);
  EXPECT_EQ(OpenController("USB_DEVICE0"), 200);
  EXPECT_EQ(WriteBuffer(200, "\x01UT\r", 4), 1);
  EXPECT_EQ(CloseController(200), 1);
}

// A handle is its type's base plus the controller's device number: RS232_DEVICE9 opens as 109, and
// requests on it go to that controller only.
TEST(Connections, RequestsCarryTheDeviceNumberOfTheirHandle) {
  TestMachine machine(description_of({R"("name":"USB_DEVICE0")", R"("name":"RS232_DEVICE0")",
                                      R"("name":"RS232_DEVICE9","com":10)"}));
  ASSERT_EQ(GetExistControllers(), 3);
  ASSERT_EQ(OpenController("RS232_DEVICE9"), 109);
  ASSERT_EQ(OpenController("USB_DEVICE0"), 200);

  EXPECT_EQ(WriteBuffer(109, "\x01UT\r", 4), 1);
  EXPECT_EQ(received(machine, "RS232_DEVICE9"), std::vector<std::string>{"01 55 54 0D"});
  EXPECT_TRUE(received(machine, "RS232_DEVICE0").empty());
  // The port comes from the controller's own com value of 10.
  EXPECT_EQ(CurrentCOMPort(109), 10);

  EXPECT_EQ(WriteBuffer(200, "\x01MI\r", 4), 1);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), std::vector<std::string>{"01 4D 49 0D"});
  // Ends the two connections this test opened.
  close_all_connections();
}

using ConnectionExports = LinkedMachineTest;

// The manager's report status is one byte: 1 while reporting is off, 0 while it is on.
TEST_F(ConnectionExports, DisableTouchReportPassesItsFlagToTheManager) {
  auto report_status = [] {
    return ask_manager("\\\\.\\NvtUsbMgr", Request::GetReportStatus, {0}, 1);
  };
  EXPECT_EQ(DisableTouchReport(usb, 2), 1);
  EXPECT_EQ(report_status(), std::vector<uint8_t>{1});  // reporting is off
  EXPECT_EQ(DisableTouchReport(usb, 0), 1);
  EXPECT_EQ(report_status(), std::vector<uint8_t>{0});
  // Handle 150 lies in neither range and is refused.
  EXPECT_EQ(DisableTouchReport(150, 0), 0);
}

TEST_F(ConnectionExports, SetUpEventHandleTakesTheHandleAsAPointerSizedValue) {
  const auto set_up_event = bound_set_up_event_handle();
  ASSERT_NE(set_up_event, nullptr);
  int event = 0;
  // Both the USB and the RS232 handles are accepted when passed as pointers.
  EXPECT_EQ(set_up_event(reinterpret_cast<void*>(intptr_t{200}), &event), 1);
  EXPECT_EQ(set_up_event(reinterpret_cast<void*>(intptr_t{100}), &event), 1);
  EXPECT_EQ(set_up_event(reinterpret_cast<void*>(intptr_t{150}), &event), 0);
  // Only the whole value is the handle: its low 32 bits alone would say 200.
  EXPECT_EQ(set_up_event(reinterpret_cast<void*>(intptr_t{0x100000000} + 200), &event), 0);
}

}  // namespace
}  // namespace kelapi::test
