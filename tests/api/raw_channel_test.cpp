// The raw command channel: frames out through the manager, the controller's
// bytes back as the manager buffered them.
#include <array>
#include <functional>
#include <string>

#include "api_test_support.h"
#include "exchange.h"

namespace kelapi::test {
namespace {

using RawChannel = LinkedMachineTest;

// The model reply is 10 bytes long: start byte, eight characters and CR. This is the length the
// RS232 test checks.
const std::string kModelReply = "\x01QXRB7200\r";

// All 255 bytes are accepted, but only the framed part reaches the controller. Its reply is
// buffered only after kExchangeSleepMs.
TEST_F(RawChannel, WriteBufferSendsFramesOfUpTo255Bytes) {
  std::string frame = "\x01UT\r";
  frame.resize(255, 'x');  // trailing bytes outside any frame
  EXPECT_EQ(WriteBuffer(usb, frame.data(), 255), 1);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), std::vector<std::string>{"01 55 54 0D"});
  EXPECT_EQ(ReadLength(usb), 0u) << "no reply before the frame has even left";
  Sleep(kExchangeSleepMs);
  EXPECT_EQ(ReadLength(usb), kModelReply.size());

  // Flushing first means that the final ReadLength of 0 shows the refused writes produced no
  // reply.
  EXPECT_EQ(FlushReadBuffer(usb), 1);
  machine.clear_frames("USB_DEVICE0");
  frame.resize(256, 'x');
  // A size of 256, zero or a negative size, and a null buffer are each refused without sending
  // anything.
  EXPECT_EQ(WriteBuffer(usb, frame.data(), 256), 0);
  EXPECT_EQ(WriteBuffer(usb, frame.data(), 0), 0);
  EXPECT_EQ(WriteBuffer(usb, frame.data(), -4), 0);
  EXPECT_EQ(WriteBuffer(usb, nullptr, 4), 0);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());
  EXPECT_EQ(ReadLength(usb), 0u);
}

TEST_F(RawChannel, ReadBufferTakesWhatFitsAndLeavesTheRest) {
  ASSERT_EQ(WriteBuffer(rs232, "\x01UT\r", 4), 1);
  Sleep(kExchangeSleepMs);
  ASSERT_EQ(ReadLength(rs232), 10u);

  std::array<char, 8> small;
  small.fill('#');
  // Only the requested 3 bytes are copied, and the return value is that count; the other 7 stay
  // buffered for the next read.
  EXPECT_EQ(ReadBuffer(rs232, small.data(), 3), 3);
  EXPECT_EQ(std::string(small.data(), small.size()), "\x01QX#####");  // nothing past the size
  EXPECT_EQ(ReadLength(rs232), 7u);

  std::array<char, 64> large;
  large.fill('#');
  EXPECT_EQ(ReadBuffer(rs232, large.data(), 64), 7);
  EXPECT_EQ(std::string(large.data(), 8), "RB7200\r#");
  // An empty buffer, a zero or negative size, and a null destination all return 0.
  EXPECT_EQ(ReadBuffer(rs232, large.data(), 64), 0);  // nothing waiting
  EXPECT_EQ(ReadBuffer(rs232, large.data(), 0), 0);
  EXPECT_EQ(ReadBuffer(rs232, large.data(), -1), 0);
  EXPECT_EQ(ReadBuffer(rs232, nullptr, 64), 0);
}

TEST_F(RawChannel, FlushReadBufferDropsTheWaitingReply) {
  ASSERT_EQ(WriteBuffer(usb, "\x01UT\r", 4), 1);
  // The flush follows the write with no wait in between.
  EXPECT_EQ(FlushReadBuffer(usb), 1);
  EXPECT_EQ(ReadLength(usb), 0u);
  std::array<char, 16> buffer{};
  EXPECT_EQ(ReadBuffer(usb, buffer.data(), 16), 0);
}

TEST_F(RawChannel, IsPenUpFollowsTheTouches) {
  // The pen reads as up (1) when no touch is down, as down (0) while a touch is held, and as up
  // again after release.
  EXPECT_EQ(IsPenUp(usb), 1);
  ASSERT_EQ(machine.control("USB_DEVICE0", {{"cmd", "touch"}, {"x", 100}, {"y", 200}, {"down", true}})["ok"], true);
  EXPECT_EQ(IsPenUp(usb), 0);
  ASSERT_EQ(machine.control("USB_DEVICE0", {{"cmd", "touch"}, {"x", 100}, {"y", 200}, {"down", false}})["ok"], true);
  EXPECT_EQ(IsPenUp(usb), 1);
}

// Each of these exports takes a handle first. Every one must return 0 for every handle listed
// below, and neither controller may receive a frame.
TEST_F(RawChannel, HandlesOutsideBothRangesSendNothing) {
  std::array<char, 16> buffer{};
  const std::vector<std::pair<const char*, std::function<long long(int)>>> exports = {
      {"WriteBuffer", [](int h) { return WriteBuffer(h, "\x01UT\r", 4); }},
      {"ReadBuffer", [&](int h) { return ReadBuffer(h, buffer.data(), 16); }},
      {"ReadLength", [](int h) { return ReadLength(h); }},
      {"FlushReadBuffer", [](int h) { return FlushReadBuffer(h); }},
      {"IsPenUp", [](int h) { return IsPenUp(h); }},
      {"CloseCOMPort", [](int h) { return CloseCOMPort(h); }},
      {"ReopenCOMPort", [](int h) { return ReopenCOMPort(h); }},
      {"CurrentCOMPort", [](int h) { return CurrentCOMPort(h); }},
      {"ChangeCOMPort", [](int h) { return ChangeCOMPort(h, 3, 0); }},
      {"GetDriverPort", [&](int h) { return GetDriverPort(h, buffer.data(), 8); }},
      {"GetDriverInterface", [](int h) { return GetDriverInterface(h); }},
      {"SetReportMode", [](int h) { return SetReportMode(h, 1); }},
      {"GetReportMode", [](int h) { return GetReportMode(h); }},
      {"DisableTouchReport", [](int h) { return DisableTouchReport(h, 2); }},
  };
  for (const int handle : {-1, 0, 99, 110, 199, 210, 300}) {
    // Streaming the export name and handle into the failure message shows which pair returned
    // nonzero.
    for (const auto& [name, call] : exports) EXPECT_EQ(call(handle), 0) << name << "(" << handle << ")";
  }
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());
  EXPECT_TRUE(received(machine, "RS232_DEVICE0").empty());
}

}  // namespace
}  // namespace kelapi::test
