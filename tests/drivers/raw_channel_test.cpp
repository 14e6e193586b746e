// The raw command channel to a linked controller: frames reach the
// controller (its frame log is the witness), replies wait in the manager
// until read, and late or missing controllers behave as on a real line.
#include <gtest/gtest.h>

#include "daemon_process.h"
#include "kelc/host.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;

class RawChannel : public testing::Test {
 protected:
  TestRoot root_{machine({{{"name", "USB_DEVICE0"}, {"model", "QXRB7200"}},
                          {{"name", "USB_DEVICE3"}, {"model", "QXRB7233"}}})};
  DaemonProcess daemon_{root_, "usb"};
  ManagerClient client_;

  std::string frames(const std::string& name) { return root_.read_file("emu/" + name + "/frames.log"); }
};

TEST_F(RawChannel, ModelQueryRoundTripsThroughTheController) {
  ASSERT_TRUE(client_.write(3, frame("UT")).ok);
  EXPECT_EQ(client_.read_length(3), 0u) << "no reply before the frame has left";
  kelc::advance_ms(3);  // 115200 baud: 0.35 + 2 + 0.87 ms
  EXPECT_EQ(client_.read_length(3), 0u);
  kelc::advance_ms(1);
  EXPECT_EQ(client_.read_length(3), 10u);
  EXPECT_EQ(client_.read(3, 3), "\x01QX");
  EXPECT_EQ(client_.read_length(3), 7u);
  EXPECT_EQ(client_.read(3, 255), "RB7233\r");
  EXPECT_EQ(client_.read(3, 255), "");
  EXPECT_NE(frames("USB_DEVICE3").find("USB_DEVICE3 rx 01 55 54 0D"), std::string::npos) << frames("USB_DEVICE3");
  EXPECT_EQ(frames("USB_DEVICE0").find(" rx "), std::string::npos) << "the other controller saw nothing";
}

TEST_F(RawChannel, ParameterWriteIsReadBackAndShapesTheRightClickAnswer) {
  EXPECT_EQ(client_.exchange(0, frame("SP027D40")), "\x01" "0\r");
  EXPECT_EQ(client_.exchange(0, frame("GP02")), "\x01" "7D40\r");
  ASSERT_TRUE(client_.call(Request::EnableRightClick, {0, 1}, 1).ok);
  const Reply right_click = client_.call(Request::GetRightClick, {0}, 5);
  // 0x7D units of 8 ms.
  EXPECT_EQ(right_click.out, concat({u32_bytes(1000), {1}}));
  const std::string log = frames("USB_DEVICE0");
  EXPECT_NE(log.find("USB_DEVICE0 rx 01 53 50 30 32 37 44 34 30 0D"), std::string::npos) << log;
  EXPECT_NE(log.find("USB_DEVICE0 tx 01 37 44 34 30 0D"), std::string::npos) << log;
}

TEST_F(RawChannel, FlushDiscardsWaitingReplies) {
  ASSERT_TRUE(client_.write(0, frame("UT")).ok);
  ASSERT_TRUE(client_.write(0, frame("OI")).ok);
  kelc::advance_ms(kReplyWaitMs);
  EXPECT_GT(client_.read_length(0), 10u);
  ASSERT_TRUE(client_.call(Request::FlushRead, {0}).ok);
  EXPECT_EQ(client_.read_length(0), 0u);
  EXPECT_EQ(client_.read(0, 0), "");
}

TEST_F(RawChannel, LateReplyArrivesWhenItsTimeHasCome) {
  ASSERT_TRUE(control(root_.path(), "USB_DEVICE0", {{"cmd", "fault"}, {"mode", "late"}, {"ms", 200}, {"count", 1}})
                  .value("ok", false));
  ASSERT_TRUE(client_.write(0, frame("GP02")).ok);
  EXPECT_EQ(client_.read_length(0), 0u);
  kelc::advance_ms(203);  // 200 late, on top of 3.04 ms of line and answer time
  EXPECT_EQ(client_.read_length(0), 0u);
  kelc::advance_ms(1);
  EXPECT_EQ(client_.read_length(0), 6u);
}

TEST_F(RawChannel, UnpluggedControllerRefusesWrites) {
  ASSERT_TRUE(control(root_.path(), "USB_DEVICE0", {{"cmd", "fault"}, {"mode", "unplug"}}).value("ok", false));
  const Reply refused = client_.write(0, frame("UT"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  // The other controller is not affected, and the plugged-in one comes back.
  EXPECT_EQ(client_.exchange(3, frame("UT")), "\x01QXRB7233\r");
  ASSERT_TRUE(control(root_.path(), "USB_DEVICE0", {{"cmd", "fault"}, {"mode", "none"}}).value("ok", false));
  EXPECT_EQ(client_.exchange(0, frame("UT")), "\x01QXRB7200\r");
}

}  // namespace
}  // namespace drivers_test
