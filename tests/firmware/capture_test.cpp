// CA / QC / GC: the calibration capture and its reply format.
#include "controller_fixture.h"

#include "fwemu/calibration_capture.h"

#include <algorithm>
#include <set>

namespace fwemu::test {
namespace {

// Reads a "GC" reply the way the calibration panel does: each digit is the
// byte minus 48, minus 7 more above 9; numbers come lowest-order digit first.
CalibrationCapture decode_gc(const Bytes& reply) {
  // The byte minus 48, less 7 more above 9, so 'A' (65) gives 10 and 'F' gives 15; a lower-case
  // letter lands above 15 and fails the expectation.
  auto digit = [&](size_t at) {
    int d = reply.at(at) - 48;
    if (d > 9) d -= 7;
    EXPECT_TRUE(d >= 0 && d <= 15) << "byte " << at << " is not a hex digit";
    return d;
  };
  CalibrationCapture c;
  // Two digits, low one first: "A2" gives 10 + 16 × 2 = 42.
  const int x_count = digit(1) + 16 * digit(2);
  const int y_count = digit(3) + 16 * digit(4);
  // Values start after the 0x01 and the four count digits, three digits each, x values before y
  // values.
  size_t at = 5;
  for (int i = 0; i < x_count + y_count; ++i, at += 3) {
    // Three digits, low-order first: "C21" gives 12 + 16 × 2 + 256 × 1 = 300.
    const auto value = static_cast<uint16_t>(digit(at) + 16 * digit(at + 1) + 256 * digit(at + 2));
    (i < x_count ? c.x : c.y).push_back(value);
  }
  // After the last value exactly one byte may remain.
  EXPECT_EQ(at + 1, reply.size()) << "one 0x0D after the values";
  EXPECT_EQ(reply.back(), 0x0D);
  return c;
}

// The level a channel of one axis centres on: the mean calibration coordinate / 16.
int axis_base(const Controller& c, int axis) {
  // The nine slots hold x in words 1, 3, …, 17 and y in words 2, 4, …, 18; the integer divisions
  // truncate, so nine words of 0x0800 give 2048 / 16 = 128.
  int sum = 0;
  for (int slot = 0; slot < 9; ++slot) sum += c.eeprom_word(1 + 2 * slot + axis);
  return sum / 9 / 16;
}

void expect_levels_follow_calibration(const CalibrationCapture& capture, const Controller& c) {
  // 42 values per axis, matching the count in the reply.
  ASSERT_EQ(capture.x.size(), 42u);
  ASSERT_EQ(capture.y.size(), 42u);
  for (int axis = 0; axis < 2; ++axis) {
    const auto& values = axis == 0 ? capture.x : capture.y;
    const int base = axis_base(c, axis);
    for (const uint16_t v : values) {
      EXPECT_GE(v, base - 8) << "axis " << axis;
      EXPECT_LE(v, base + 8) << "axis " << axis;
    }
    // The levels must not all sit on one value: more than three distinct values per axis.
    EXPECT_GT(std::set<uint16_t>(values.begin(), values.end()).size(), 3u) << "channels spread a little";
  }
}

TEST_F(ControllerTest, CaptureIsConfirmedOnlyAfterCA) {
  // QC is refused until a CA has taken a capture; afterwards it is acknowledged each time it is
  // asked.
  EXPECT_EQ(exchange("QC"), kRefusal);
  EXPECT_EQ(exchange("CA"), kAck);
  EXPECT_EQ(exchange("QC"), kAck);
  EXPECT_EQ(exchange("QC"), kAck);
  restart();
  EXPECT_EQ(exchange("QC"), kRefusal) << "a capture does not outlive the controller";
}

TEST_F(ControllerTest, GcReplyDecodesToTheCaptureOfTheStoredCalibration) {
  const Bytes reply = exchange("GC");
  // 258 bytes = 0x01, four count digits, 84 values of three digits and one 0x0D.
  ASSERT_EQ(reply.size(), 258u);
  EXPECT_EQ(reply[0], 0x01);
  EXPECT_EQ(Bytes(reply.begin() + 1, reply.begin() + 5), bytes_of("A2A2")) << "42 = 0x2A, low digit first";
  const CalibrationCapture decoded = decode_gc(reply);
  EXPECT_EQ(decoded, capture_from_eeprom(controller().eeprom()));
  expect_levels_follow_calibration(decoded, controller());
  EXPECT_EQ(axis_base(controller(), 0), 128) << "factory grid centres on 0x0800";
}

TEST_F(ControllerTest, CaptureIsTakenByCAAndKeptUntilTheNext) {
  EXPECT_EQ(exchange("CA"), kAck);
  const CalibrationCapture before = decode_gc(exchange("GC"));

  // Move the whole grid: x words up by 0x400.
  for (int slot = 0; slot < 9; ++slot) {
    char sp[16];
    // Word 1 + 2 × slot sits at address 0x81 + 2 × slot; raising each x word by 0x400 raises the
    // mean by 0x400, and the axis base by 0x400 / 16 = 64.
    std::snprintf(sp, sizeof sp, "SP%02X%04X", 0x81 + 2 * slot, controller().eeprom_word(1 + 2 * slot) + 0x400);
    ASSERT_EQ(exchange(sp), kAck);
  }
  EXPECT_EQ(decode_gc(exchange("GC")), before) << "GC repeats the capture taken";

  // Only a new CA replaces the capture GC reports.
  EXPECT_EQ(exchange("CA"), kAck);
  const CalibrationCapture after = decode_gc(exchange("GC"));
  EXPECT_NE(after, before);
  EXPECT_EQ(axis_base(controller(), 0), 128 + 64);
  expect_levels_follow_calibration(after, controller());
}

TEST(CaptureReply, CountsAndValuesUseLowDigitFirst) {
  // Counts 3 and 1 encode as "30" and "10"; 300 gives "C21", 0 "000", 4095 "FFF" and 0x123 "321".
  const Bytes reply = encode_capture_reply({{300, 0, 4095}, {0x123}});
  EXPECT_EQ(reply, bytes_of("\x01" "30" "10" "C21" "000" "FFF" "321" "\r"));
}

// An all-0xFFFF image still gives 12-bit x values, an all-zero one y values of at most 8, and the
// same image always gives the same capture.
TEST(CaptureReply, ExtremeCalibrationStaysInRange) {
  EepromImage high{};
  high.fill(0xFFFF);
  const auto capture = capture_from_eeprom(high);
  EXPECT_TRUE(std::all_of(capture.x.begin(), capture.x.end(), [](uint16_t v) { return v <= 4095; }));
  EXPECT_EQ(capture, capture_from_eeprom(high)) << "deterministic";
  EepromImage zero{};
  const auto low = capture_from_eeprom(zero);
  EXPECT_TRUE(std::all_of(low.y.begin(), low.y.end(), [](uint16_t v) { return v <= 8; }));
}

}  // namespace
}  // namespace fwemu::test
