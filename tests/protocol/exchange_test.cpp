// The exchange shapes against a real manager and emulated controller: what
// the controller receives (its frame log) and what the program reads back.
#include <gtest/gtest.h>

#include <kelapi/binding.h>
#include <kelc/host.h>
#include <protocol/connection.h>
#include <protocol/exchange.h>
#include <protocol/frames.h>
#include <protocol/replies.h>

#include <test_machine.h>

#include <string>
#include <vector>

namespace kelc::protocol {
namespace {

// SetUp requires at least one bound controller and clears the USB_DEVICE0 frame log, so received()
// sees only the frames of the running test.
class ExchangeShapes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(kelapi::bound::GetExistControllers(), 0);
    machine.clear_frames("USB_DEVICE0");
  }
  // Keeps only the log lines for bytes the controller received. The 15-character "USB_DEVICE0 rx "
  // prefix is cut off, leaving hex bytes such as "01 55 54 0D".
  std::vector<std::string> received() const {
    std::vector<std::string> lines;
    for (const std::string& line : machine.frames("USB_DEVICE0"))
      if (line.starts_with("USB_DEVICE0 rx ")) lines.push_back(line.substr(15));
    return lines;
  }
  // Sets a fault mode with a count on the controller through the machine's control call. The test
  // stops at once if the call is not acknowledged.
  void fault(const char* mode, int count) {
    ASSERT_EQ(machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", mode}, {"count", count}})["ok"], true);
  }

  kelc::test::TestMachine machine;
};

TEST_F(ExchangeShapes, PlainExchangeIdentifiesTheControllerAndTakesTheWait) {
  Connection connection("USB_DEVICE0");
  ASSERT_TRUE(connection.is_open());
  Channel channel(connection.handle());
  buildcmd("UT");
  const uint64_t start = kelc::now_ms();
  const Reply reply = channel.plain(300, 10);
  // The elapsed time shows the exchange takes at least its 300 ms wait.
  EXPECT_GE(kelc::now_ms() - start, 300u);
  // UT goes out framed as 0x01, 'U', 'T', CR.
  EXPECT_EQ(received(), std::vector<std::string>{"01 55 54 0D"});
  ASSERT_TRUE(model_name(reply).has_value());
  EXPECT_EQ(*model_name(reply), "QXRB7200");
  EXPECT_EQ(lastres(), 1);
}

TEST_F(ExchangeShapes, ParameterReadsDecodeTheControllersWord) {
  // A word written to 9C reads back as written.
  Connection connection("USB_DEVICE0");
  Channel channel(connection.handle());
  // The SP frame carries the address and then the high and low bytes, each as two ASCII hex
  // digits, as the logged frame below shows.
  buildsp("9C", "03", "80");
  ASSERT_TRUE(acknowledges(channel.plain(300, 10)));
  buildgp("9C");
  Reply reply = channel.plain(300, 10);
  ASSERT_TRUE(is_parameter_reply(reply));
  const ParameterWord word = decode_parameter(reply);
  EXPECT_EQ(word.high, 0x03);
  EXPECT_EQ(word.low, 0x80);
  EXPECT_EQ(received(), (std::vector<std::string>{"01 53 50 39 43 30 33 38 30 0D", "01 47 50 39 43 0D"}));
}

TEST_F(ExchangeShapes, MalformedRepliesAreSeenForWhatTheyAre) {
  Connection connection("USB_DEVICE0");
  Channel channel(connection.handle());
  buildsp("9C", "0A", "8C");
  channel.plain(300, 10);

  // With the lowercase fault the reply holds 'a' where 'A' was written, and decoding it does not
  // give back 0x0A.
  fault("lowercase", 1);
  buildgp("9C");
  Reply lower = channel.plain(300, 10);
  ASSERT_TRUE(is_parameter_reply(lower));
  EXPECT_EQ(lower.bytes[2], 'a');
  const ParameterWord wrong = decode_parameter(lower);
  EXPECT_NE(wrong.high, 0x0A);

  fault("short", 1);
  // No frame was rebuilt, so this exchange resends GP 9C and the fault shortens its reply to three
  // bytes.
  const Reply short_reply = channel.plain(300, 10);
  EXPECT_EQ(short_reply.count, 3);
  EXPECT_FALSE(is_parameter_reply(short_reply));  // nothing stale behind the three bytes

  fault("silent", 1);
  // With the silent fault nothing comes back, and the reply count is 0.
  const Reply none = channel.plain(300, 10);
  EXPECT_EQ(none.count, 0);
  EXPECT_FALSE(is_parameter_reply(none));
}

TEST_F(ExchangeShapes, RefusedBuildSendsNothing) {
  Connection connection("USB_DEVICE0");
  Channel channel(connection.handle());
  // A one-digit address is refused, so write sends nothing, and both its result and lastres() are
  // 0.
  buildgp("1");
  EXPECT_EQ(channel.write(), 0);
  EXPECT_EQ(lastres(), 0);
  EXPECT_TRUE(received().empty());
}

TEST_F(ExchangeShapes, DoubledSendKeepsOnlyTheSecondReply) {
  Connection connection("USB_DEVICE0");
  Channel channel(connection.handle());
  buildcmd("OI");
  channel.flush();
  // The frame goes out twice, as the log shows, and only the second reply is kept: 8 bytes
  // carrying the firmware text.
  const Reply reply = channel.doubled_send();
  EXPECT_EQ(received(), (std::vector<std::string>{"01 4F 49 0D", "01 4F 49 0D"}));
  EXPECT_EQ(firmware_text(reply), "V32110");
  EXPECT_EQ(reply.count, 8);
}

TEST_F(ExchangeShapes, AReplyOwedForAnEarlierFrameNeverAnswersTheNext) {
  Connection connection("USB_DEVICE0");
  Channel channel(connection.handle());
  buildgp("05");
  Reply truth = channel.plain(300, 10);
  ASSERT_TRUE(is_parameter_reply(truth));
  // 03's reply comes 400 ms late, after its 300 ms wait: the flush of the
  // next exchange lets it in and drops it.
  ASSERT_EQ(machine.control("USB_DEVICE0", {{"cmd", "fault"}, {"mode", "late"}, {"ms", 400}, {"count", 1}})["ok"], true);
  buildgp("03");
  // The late reply misses the 300 ms wait, so this exchange gets nothing.
  EXPECT_EQ(channel.plain(300, 10).count, 0);
  buildgp("05");
  // The reply must match the earlier 05 answer, which shows the late 03 reply was dropped rather
  // than taken as this one.
  Reply reply = channel.plain(300, 10);
  ASSERT_TRUE(is_parameter_reply(reply));
  const ParameterWord want = decode_parameter(truth);
  const ParameterWord got = decode_parameter(reply);
  EXPECT_EQ(got.high, want.high);
  EXPECT_EQ(got.low, want.low);
}

TEST_F(ExchangeShapes, ConnectionToAnUnknownControllerIsNotOpen) {
  Connection connection("USB_DEVICE7");
  EXPECT_FALSE(connection.is_open());
  Channel channel(connection.handle());
  buildcmd("UT");
  // A connection that is not open yields an empty reply instead of an error.
  EXPECT_EQ(channel.plain(100, 10).count, 0);
}

}  // namespace
}  // namespace kelc::protocol
