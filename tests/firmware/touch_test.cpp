// Touch reports: their bytes, and when a controller sends them.
#include "controller_fixture.h"

namespace fwemu::test {
namespace {

// Each report is a status byte, 0x80 plus 1 while the pen is down, followed by x and then y, each
// as a low and a high 7-bit byte. For example, 300 = 2·128 + 44 gives 0x2C 0x02, and 5000 = 39·128
// + 8 gives 0x08 0x27.
TEST(TouchReport, PacksFourteenBitCoordinatesInSevenBitBytes) {
  struct Case {
    uint16_t x, y;
    bool down;
    std::array<uint8_t, 5> bytes;
  };
  for (const auto& c : std::vector<Case>{
           {0, 0, true, {0x81, 0x00, 0x00, 0x00, 0x00}},
           {16383, 16383, false, {0x80, 0x7F, 0x7F, 0x7F, 0x7F}},
           {300, 5000, true, {0x81, 0x2C, 0x02, 0x08, 0x27}},
           {127, 128, true, {0x81, 0x7F, 0x00, 0x00, 0x01}},
       }) {
    EXPECT_EQ(touch_report(c.x, c.y, c.down), c.bytes) << c.x << "," << c.y;
  }
}

TEST_F(ControllerTest, TouchesAreReportedOnlyWhileReportingIsOn) {
  EXPECT_TRUE(controller().reporting()) << "a controller reports from power-on";
  // A down report and an up report made at the same moment both become due at once, in order.
  controller().touch(300, 5000, true, now_);
  controller().touch(300, 5000, false, now_);
  EXPECT_EQ(controller().take_due(now_), (Bytes{0x81, 0x2C, 0x02, 0x08, 0x27, 0x80, 0x2C, 0x02, 0x08, 0x27}));

  // MI stops reports but not pen tracking, so nothing becomes due.
  EXPECT_EQ(exchange("MI"), kAck);
  controller().touch(10, 10, true, now_);
  EXPECT_TRUE(controller().pen_down()) << "the pen state follows the finger even when quiet";
  EXPECT_FALSE(controller().next_due().has_value());
  controller().touch(10, 10, false, now_);
  EXPECT_FALSE(controller().pen_down());

  // MS and MP both resume reporting; only MP sets point mode. A single down touch gives the same
  // bytes in either mode.
  for (const char* resume : {"MS", "MP"}) {
    EXPECT_EQ(exchange("MI"), kAck);
    EXPECT_EQ(exchange(resume), kAck);
    EXPECT_EQ(controller().point_mode(), std::string_view(resume) == "MP");
    controller().touch(1, 2, true, now_);
    EXPECT_EQ(controller().take_due(now_), (Bytes{0x81, 0x01, 0x00, 0x02, 0x00})) << resume;
  }
}

// Reports go out at once; a reply comes whole once the line has carried it,
// never cut by a report.
TEST_F(ControllerTest, ReplyAndReportKeepTheirOrderOnTheLine) {
  controller().touch(1, 1, true, now_);
  controller().receive(frame("UT"), now_);
  // The UT reply is not yet due at now_, so the later touch's report still goes out ahead of it.
  controller().touch(2, 2, false, now_);
  EXPECT_EQ(controller().take_due(now_), (Bytes{0x81, 0x01, 0x00, 0x01, 0x00, 0x80, 0x02, 0x00, 0x02, 0x00}));
  controller().touch(3, 3, true, now_ + 1);
  Bytes expected{0x81, 0x03, 0x00, 0x03, 0x00};
  const Bytes ut = frame("QXRB7200");
  expected.insert(expected.end(), ut.begin(), ut.end());
  // The report of the touch at now_+1 precedes the whole reply in the bytes taken at now_+4.
  EXPECT_EQ(controller().take_due(now_ + 4), expected);
}

}  // namespace
}  // namespace fwemu::test
