// Touches injected at the controller (its control socket) reach the
// manager's pen state, calibration captures and pointer input.
#include <gtest/gtest.h>

#include "daemon_process.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;

// Members are built in declaration order: the root with controller USB_DEVICE0, then the usb
// manager started in it and ready, then the client.
class TouchRouting : public testing::Test {
 protected:
  TestRoot root_{machine({{{"name", "USB_DEVICE0"}}})};
  DaemonProcess daemon_{root_, "usb"};
  ManagerClient client_;

  // ASSERT_TRUE inside a void helper ends only the helper, not the test that called it. The touch
  // is sent through USB_DEVICE0's control socket.
  void touch(int x, int y, bool down) {
    ASSERT_TRUE(control(root_.path(), "USB_DEVICE0", {{"cmd", "touch"}, {"x", x}, {"y", y}, {"down", down}})
                    .value("ok", false));
  }
  void tap(int x, int y) {
    ASSERT_TRUE(control(root_.path(), "USB_DEVICE0", {{"cmd", "tap"}, {"x", x}, {"y", y}}).value("ok", false));
  }
  nlohmann::json manager_status() { return control(root_.path(), "USB_DEVICE0", {{"cmd", "status"}}).at("manager"); }
  // Asks device 0 for one byte and is true only when that byte is 1.
  bool pen_up() { return client_.call(Request::IsPenUp, {0}, 1).out == Bytes{1}; }
};

TEST_F(TouchRouting, CalPointCapturesTheNextTouchDown) {
  ASSERT_TRUE(client_.call(Request::SetCalPoint, {0, 9, 0}).ok);
  // Once a point is armed, the capture reads as nine zero bytes until a touch-down arrives.
  EXPECT_EQ(client_.call(Request::GetCalPoint, {0}, 9).out, Bytes(9, 0));
  touch(1234, 16000, true);
  EXPECT_FALSE(pen_up());
  // The nine bytes are a ready flag of 1, then x = 1234 and y = 16000 as four bytes each from
  // u32_bytes.
  EXPECT_EQ(client_.call(Request::GetCalPoint, {0}, 9).out, concat({{1}, u32_bytes(1234), u32_bytes(16000)}));
  touch(1234, 16000, false);
  EXPECT_TRUE(pen_up());
  // Still ready for a caller that polls, until the next point is armed.
  EXPECT_EQ(client_.call(Request::GetCalPoint, {0}, 9).out[0], 1);
  // Arming the next point with a last byte of 1 clears the stored capture back to nine zeros.
  ASSERT_TRUE(client_.call(Request::SetCalPoint, {0, 9, 1}).ok);
  EXPECT_EQ(client_.call(Request::GetCalPoint, {0}, 9).out, Bytes(9, 0));
  // A touch-up alone is no point.
  touch(10, 20, false);
  EXPECT_EQ(client_.call(Request::GetCalPoint, {0}, 9).out[0], 0);
}

TEST_F(TouchRouting, CalibrationPointFeedsTheCalibrationData) {
  ASSERT_EQ(client_.call(Request::SetCalibrationPoint, {0, 2}, 1).out, Bytes{1});
  // Eight zero bytes until a tap arrives: room for x and y at four bytes each.
  EXPECT_EQ(client_.call(Request::GetCalibrationData, {0}, 8).out, Bytes(8, 0));
  tap(500, 600);
  EXPECT_EQ(client_.call(Request::GetCalibrationData, {0}, 8).out, concat({u32_bytes(500), u32_bytes(600)}));
}

TEST_F(TouchRouting, PointerInputFollowsTheReportingSwitch) {
  tap(100, 200);
  nlohmann::json status = manager_status();
  // One tap counts as two pointer reports, presumably its down and its up, so the count goes from
  // 0 to 2 here and from 2 to 4 below.
  EXPECT_EQ(status.at("pointer_reports"), 2);
  EXPECT_EQ(status.at("last_point").at("x"), 100);
  EXPECT_EQ(status.at("last_point").at("y"), 200);

  // After {0, 2} touches stop adding pointer reports, and {0, 0} turns them back on.
  ASSERT_EQ(client_.call(Request::DisableTouchReport, {0, 2}, 1).out, Bytes{1});
  touch(300, 400, true);
  EXPECT_FALSE(pen_up()) << "the pen is tracked while reporting is off";
  touch(300, 400, false);
  EXPECT_EQ(manager_status().at("pointer_reports"), 2);

  ASSERT_EQ(client_.call(Request::DisableTouchReport, {0, 0}, 1).out, Bytes{1});
  tap(700, 800);
  status = manager_status();
  EXPECT_EQ(status.at("pointer_reports"), 4);
  EXPECT_EQ(status.at("last_point").at("x"), 700);
}

TEST_F(TouchRouting, CapturedTouchDoesNotMoveThePointer) {
  ASSERT_TRUE(client_.call(Request::SetCalPoint, {0, 5, 0}).ok);
  tap(1000, 2000);
  EXPECT_EQ(client_.call(Request::GetCalPoint, {0}, 9).out[0], 1);
  // A tap taken as a calibration capture adds no pointer report. Once the capture is done, the
  // next tap counts its two.
  EXPECT_EQ(manager_status().at("pointer_reports"), 0);
  tap(10, 20);
  EXPECT_EQ(manager_status().at("pointer_reports"), 2);
}

}  // namespace
}  // namespace drivers_test
