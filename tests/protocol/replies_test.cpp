/*
 * Exercises the reply decoders on hand-built Reply buffers. reply_of fills the fixed byte buffer
 * and sets a count, and each test checks one decoder's acceptance rule and result.
 * decode_parameter rewrites digit bytes in the reply it is given. is_parameter_reply ignores the
 * count. capability_number depends on the count being exactly six. firmware_text is bounded by the
 * buffer size rather than the count.
 */
#include <gtest/gtest.h>

#include <protocol/replies.h>

#include <algorithm>
#include <string>

namespace kelc::protocol {
namespace {

// Copies no more than the buffer holds, so longer text is cut short. The count defaults to the
// full text length even when less was copied. An explicit count lets a test claim a length that
// differs from the bytes, such as 3 for six bytes or 500 for eleven.
Reply reply_of(std::string_view bytes, int count = -1) {
  Reply reply;
  std::copy_n(bytes.begin(), std::min(bytes.size(), reply.bytes.size()), reply.bytes.begin());
  reply.count = count < 0 ? static_cast<int>(bytes.size()) : count;
  return reply;
}

TEST(Replies, ParameterDigitsDecodeInPlace) {
  Reply reply = reply_of("\x01\x30\x41\x36\x34\x0D");
  ASSERT_TRUE(is_parameter_reply(reply));
  // The reply is passed by reference and changed during decoding, which is why the next checks can
  // read a rewritten byte from it.
  const ParameterWord word = decode_parameter(reply);
  EXPECT_EQ(word.high, 0x0A);
  EXPECT_EQ(word.low, 0x64);
  EXPECT_EQ(reply.bytes[2], '\x3A');  // "A" lowered to the code after "9"

  // Upper-case F digits decode to 0xFF and digits 0 and 9 decode to 0x09, which covers both ends
  // of the hex range.
  Reply all = reply_of("\x01" "FF09\r");
  const ParameterWord top = decode_parameter(all);
  EXPECT_EQ(top.high, 0xFF);
  EXPECT_EQ(top.low, 0x09);
}

TEST(Replies, LowerCaseAndGarbledDigitsDecodeToWrongValuesWithoutError) {
  Reply lower = reply_of("\x01\x30\x61\x36\x34\x0D");
  ASSERT_TRUE(is_parameter_reply(lower));
  const ParameterWord word = decode_parameter(lower);
  // This pins no exact wrong value. It only requires that lower-case input does not decode like
  // the upper-case reply, and it is not rejected either.
  EXPECT_FALSE(word.high == 0x0A && word.low == 0x64);

  Reply garbled = reply_of("\x01\x25\x54\x24\x2D\x0D");  // below "0" as well
  decode_parameter(garbled);                           // any byte value, no fault
}

TEST(Replies, ParameterReplyTestLooksAtBytesZeroAndFiveOnly) {
  EXPECT_TRUE(is_parameter_reply(reply_of("\x01" "0000\r", 3)));  // count not tested
  EXPECT_FALSE(is_parameter_reply(reply_of("\x02" "0000\r")));
  // With four digits, the carriage return sits at index 4 instead of 5, so the test fails on the
  // terminator position alone.
  EXPECT_FALSE(is_parameter_reply(reply_of("\x01" "000\r")));
  EXPECT_FALSE(is_parameter_reply(reply_of("")));
}

TEST(Replies, CapabilityNeedsExactlySixBytes) {
  // The four digits are read as decimal, so 0004 gives 4 and 1234 gives 1234. Any length other
  // than six bytes gives 0.
  EXPECT_EQ(capability_number(reply_of("\x01" "0004\r")), 4);
  EXPECT_EQ(capability_number(reply_of("\x01" "1234\r")), 1234);
  EXPECT_EQ(capability_number(reply_of("\x01" "004\r")), 0);     // 5 bytes
  EXPECT_EQ(capability_number(reply_of("\x01" "00004\r")), 0);   // 7 bytes
}

TEST(Replies, FirmwareTextDropsControlCharacters) {
  // The leading control byte and the trailing carriage return are dropped, and the printable
  // characters are kept in order.
  EXPECT_EQ(firmware_text(reply_of("\x01\x56\x33\x30\x31\x30\x30\x0D")), "V30100");
  // A control byte in the middle is removed too, without splitting the text.
  EXPECT_EQ(firmware_text(reply_of("\x01V3\x02" "2110\r")), "V32110");
  // A reply holding only control bytes gives an empty string.
  EXPECT_EQ(firmware_text(reply_of("\x01\r")), "");
  EXPECT_EQ(firmware_text(reply_of("")), "");
  // A count beyond the buffer reads no further than the buffer.
  EXPECT_EQ(firmware_text(reply_of("\x01" "ABCDEFGHIJ", 500)), "ABCDEFGHI");
}

TEST(Replies, ProbeIdentificationAndUuThresholds) {
  const Reply six = reply_of("\x01QXRB\r");
  EXPECT_TRUE(probe_answered(six));
  EXPECT_FALSE(model_name(six).has_value());  // found by the probe, not identified
  // Five bytes are one short of what probe_answered accepts, so a shortened name goes unanswered.
  EXPECT_FALSE(probe_answered(reply_of("\x01QXR\r")));

  const Reply model = reply_of("\x01QXRB7200\r");
  ASSERT_TRUE(model_name(model).has_value());
  EXPECT_EQ(*model_name(model), "QXRB7200");

  // The full model name followed by 2 matches, while a trailing 3, or a shortened model name
  // before the 2, does not.
  EXPECT_TRUE(uu_matches(reply_of("\x01QXRB72002")));
  EXPECT_FALSE(uu_matches(reply_of("\x01QXRB72003")));
  EXPECT_FALSE(uu_matches(reply_of("\x01QXRB7202")));
}

TEST(Replies, AcknowledgeTests) {
  EXPECT_TRUE(acknowledges_exactly(reply_of("\x01" "0\r")));
  // The first three bytes are a valid acknowledgement, but the count of 4 makes it inexact.
  EXPECT_FALSE(acknowledges_exactly(reply_of("\x01" "0\r\x01", 4)));
  EXPECT_FALSE(acknowledges_exactly(reply_of("\x01" "1\r")));
  // acknowledges accepts a two-byte reply with no carriage return, so it is looser than
  // acknowledges_exactly.
  EXPECT_TRUE(acknowledges(reply_of("\x01" "0", 2)));
}

}  // namespace
}  // namespace kelc::protocol
