// The library's internal exchanges over the raw channel, driven against a
// linked controller; the virtual clock shows the fixed waits.
#include "exchange.h"

#include <kelc/host.h>

#include <array>
#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

using Exchange = LinkedMachineTest;

constexpr CommandFrame kModelQuery{"UT"};

TEST_F(Exchange, SendWakeWritesZAndWaits30Ms) {
  const uint64_t start = kelc::now_ms();
  SendWake(usb);
  EXPECT_EQ(kelc::now_ms() - start, 30u);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), std::vector<std::string>{"01 5A 0D"});
}

TEST_F(Exchange, ExchangeFrameReadsTheFreshReplyOnly) {
  ASSERT_EQ(WriteBuffer(usb, "\x01MS\r", 4), 1);  // a stale acknowledge waits
  Sleep(10);
  std::array<char, kMaxReply> reply{};
  const uint64_t start = kelc::now_ms();
  const auto length = ExchangeFrame(usb, kModelQuery.bytes(), reply);
  EXPECT_EQ(kelc::now_ms() - start, 50u);
  ASSERT_TRUE(length);
  EXPECT_EQ(std::string(reply.data(), *length), "\x01QXRB7200\r");
}

// The acknowledge of a frame written just before has not arrived when the
// exchange flushes: the flush lets it in and drops it, so it cannot pass for
// the reply to the frame written next.
TEST_F(Exchange, ExchangeFrameDropsAReplyStillOnItsWay) {
  ASSERT_EQ(WriteBuffer(rs232, "\x01MS\r", 4), 1);
  set_fault(machine, "RS232_DEVICE0", "late", 1, 120);
  ASSERT_EQ(WriteBuffer(rs232, "\x01MI\r", 4), 1);  // its acknowledge comes 120 ms late
  std::array<char, kMaxReply> reply{};
  const auto length = ExchangeFrame(rs232, kModelQuery.bytes(), reply);
  ASSERT_TRUE(length);
  EXPECT_EQ(std::string(reply.data(), *length), "\x01QXRB7200\r");
  EXPECT_EQ(ReadLength(rs232), 0u);
}

TEST_F(Exchange, ExchangeFrameReportsNothingForShortOrMissingReplies) {
  std::array<char, kMaxReply> reply{};
  machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "silent"}, {"count", 1}});
  EXPECT_FALSE(ExchangeFrame(usb, kModelQuery.bytes(), reply));
  machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "short"}, {"count", 1}});
  constexpr CommandFrame stream{"MS"};
  EXPECT_FALSE(ExchangeFrame(usb, stream.bytes(), reply));  // 01 '0' 0D cut short
  const auto length = ExchangeFrame(usb, stream.bytes(), reply);
  ASSERT_TRUE(length);
  EXPECT_EQ(std::string(reply.data(), *length), "\x01" "0\r");
}

TEST_F(Exchange, ExchangeFrameFlushesAWaitingLengthAbove254) {
  // The capture reply: 42 + 42 values of three digits, far above 254 bytes.
  ASSERT_EQ(WriteBuffer(usb, "\x01" "CA\r", 4), 1);
  constexpr CommandFrame capture{"GC"};
  std::array<char, kMaxReply> reply{};
  reply.fill('#');
  EXPECT_FALSE(ExchangeFrame(usb, capture.bytes(), reply));
  EXPECT_EQ(ReadLength(usb), 0u);
  EXPECT_EQ(reply[0], '#');  // nothing was read
}

TEST_F(Exchange, ExchangeFrameAnyLengthReadsAskedOrWaitingCount) {
  std::array<char, kMaxReply> reply{};
  EXPECT_EQ(ExchangeFrameAnyLength(usb, kModelQuery.bytes(), reply, 0), 10);
  EXPECT_EQ(ExchangeFrameAnyLength(usb, kModelQuery.bytes(), reply, 3), 3);
  EXPECT_EQ(std::string(reply.data(), 4), std::string("\x01QX\0", 4));
  machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "silent"}, {"count", 1}});
  EXPECT_EQ(ExchangeFrameAnyLength(usb, kModelQuery.bytes(), reply, 0), 0);
  EXPECT_EQ(std::string(reply.data(), 4), std::string(4, '\0'));  // cleared before the read
}

TEST_F(Exchange, ExchangeFixedReadNeedsOnlyTheWrite) {
  std::array<char, kMaxReply> reply{};
  machine.control("RS232_DEVICE0", {{"cmd", "fault"}, {"mode", "silent"}, {"count", 1}});
  EXPECT_EQ(ExchangeFixedRead(rs232, kModelQuery.bytes(), reply, 10), 1);
  EXPECT_EQ(ExchangeFixedRead(rs232, kModelQuery.bytes(), reply, 10), 1);
  EXPECT_EQ(std::string(reply.data(), 10), "\x01QXRB7200\r");
  EXPECT_EQ(ExchangeFixedRead(150, kModelQuery.bytes(), reply, 10), 0);
}

TEST(CommandFrames, FramesAreBoundedBy255Bytes) {
  EXPECT_EQ(hex({CommandFrame{"GP02"}.bytes().data(), 6}), "01 47 50 30 32 0D");
  EXPECT_EQ(CommandFrame{std::string(253, 'A')}.bytes().size(), 255u);
  EXPECT_TRUE(CommandFrame{std::string(254, 'A')}.bytes().empty());
}

}  // namespace
}  // namespace kelapi::test
