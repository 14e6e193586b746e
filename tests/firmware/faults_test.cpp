// Fault modes: what each does to a reply, and how long it lasts.
#include "controller_fixture.h"

#include <algorithm>

namespace fwemu::test {
namespace {

// One parameter row: a mode and the exact bytes a GP9A query returns under it.
struct FaultCase {
  FaultMode mode;
  Bytes reply_to_gp9a;  // the clean reply is 01 "7D40" 0D
};

// gtest uses PrintTo to show a parameter in failure output, so a failing row is shown by its mode
// name instead of a byte dump.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << fault_name(c.mode); }

class FaultEffect : public ControllerTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultEffect, ChangesTheReplyAsDocumented) {
  // A count of -1 keeps the mode until it is replaced. The third value is the delay, which the
  // Late test below sets to 700.
  controller().set_fault({GetParam().mode, -1, 0});
  EXPECT_EQ(exchange("GP9A"), GetParam().reply_to_gp9a);
}

// The last argument names each instantiated test after its mode through fault_name.
INSTANTIATE_TEST_SUITE_P(
    Modes, FaultEffect,
    ::testing::Values(FaultCase{FaultMode::None, frame("7D40")},
                      FaultCase{FaultMode::Silent, {}},
                      FaultCase{FaultMode::Short, bytes_of("\x01" "7D")},
                      FaultCase{FaultMode::Lowercase, frame("7d40")},
                      FaultCase{FaultMode::Leading, bytes_of("*?\x01" "7D40\r")},
                      FaultCase{FaultMode::Nak, kRefusal},
                      FaultCase{FaultMode::Unplug, {}}),
    [](const auto& param_info) { return std::string(fault_name(param_info.param.mode)); });

// Each command is sent twice, clean and then garbled, so the two replies can be compared byte for
// byte. Only the first and last bytes must survive; every inner byte must change and still stay
// below 0x80.
TEST_F(ControllerTest, GarbledReplyKeepsItsEdgesAndStaysBelow0x80) {
  for (const char* command : {"GP9A", "UT", "MI", "GC"}) {
    controller().set_fault({FaultMode::None, -1, 0});
    const Bytes clean = exchange(command);
    controller().set_fault({FaultMode::Garbled, -1, 0});
    const Bytes garbled = exchange(command);
    ASSERT_EQ(garbled.size(), clean.size()) << command;
    EXPECT_EQ(garbled.front(), clean.front()) << command;
    EXPECT_EQ(garbled.back(), clean.back()) << command;
    // Starting at 1 and stopping before the last index skips the two frame edges.
    for (size_t i = 1; i + 1 < clean.size(); ++i) {
      EXPECT_NE(garbled[i], clean[i]) << command << " byte " << i;
      EXPECT_LT(garbled[i], 0x80) << command << " byte " << i;
    }
  }
}

// Each expected size is half the clean size, rounded down: MI's 3-byte acknowledgement becomes 1
// byte, UT's 10 bytes become 5, and GC's reply becomes 129 bytes.
TEST_F(ControllerTest, ShortReplyAlwaysLosesAByte) {
  controller().set_fault({FaultMode::Short, -1, 0});
  EXPECT_EQ(exchange("MI"), Bytes{0x01});
  EXPECT_EQ(exchange("UT"), bytes_of("\x01QXRB"));
  EXPECT_EQ(exchange("GC").size(), 129u);
}

// Only the letters A to F change. The other letters and the digits in QXRB7200 stay as they are.
TEST_F(ControllerTest, LowercaseTouchesOnlyHexDigits) {
  controller().set_fault({FaultMode::Lowercase, -1, 0});
  EXPECT_EQ(exchange("UT"), frame("QXRB7200"));
  EXPECT_EQ(exchange("GP9F"), frame("3296"));
  EXPECT_EQ(exchange("GP03"), frame("0afa"));
  const Bytes gc = exchange("GC");
  EXPECT_TRUE(std::none_of(gc.begin(), gc.end(), [](uint8_t b) { return b >= 'A' && b <= 'F'; }));
  // Index 0 is the 0x01 start byte, so bytes 1 to 4 are the first four payload characters.
  EXPECT_EQ(Bytes(gc.begin() + 1, gc.begin() + 5), bytes_of("a2a2"));
}

TEST_F(ControllerTest, LateReplyComesAfterItsDelayWithoutHoldingBackLaterBytes) {
  // 115200 baud: "UT" takes 0.35 ms on the line, its reply 0.87 ms; answer 2 ms.
  controller().set_fault({FaultMode::Late, 1, 700});
  // About 3.2 ms of line and answer time plus the 700 ms delay gives the reply time of 1704
  // checked below.
  controller().receive(frame("UT"), 1000);
  EXPECT_TRUE(controller().take_due(1003).empty());
  EXPECT_EQ(controller().next_due(), 1704u);
  controller().receive(frame("MI"), 1100);  // the fault covered one frame only
  // MI's acknowledgement goes out at 1103 while UT's reply is still held back. Later replies
  // therefore do not queue behind a late one.
  EXPECT_EQ(controller().take_due(1103), kAck);
  EXPECT_TRUE(controller().take_due(1702).empty());
  EXPECT_EQ(controller().take_due(1704), frame("QXRB7200"));
}

// Z gets no reply, so only the two UT frames use up the count of 2. Once the count reaches 0, the
// mode falls back to None.
TEST_F(ControllerTest, FaultCountCoversAnsweredFramesOnly) {
  controller().set_fault({FaultMode::Nak, 2, 0});
  EXPECT_EQ(exchange("Z"), Bytes{});  // never answered, so not counted
  EXPECT_EQ(exchange("UT"), kRefusal);
  EXPECT_EQ(controller().fault().remaining, 1);
  EXPECT_EQ(exchange("UT"), kRefusal);
  EXPECT_EQ(controller().fault().mode, FaultMode::None);
  EXPECT_EQ(exchange("UT"), frame("QXRB7200"));

  controller().set_fault({FaultMode::Silent, -1, 0});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(exchange("UT"), Bytes{});
  EXPECT_EQ(controller().fault().mode, FaultMode::Silent) << "-1 lasts until cleared";
  controller().set_fault({});
  EXPECT_EQ(exchange("UT"), frame("QXRB7200"));

  controller().set_fault({FaultMode::Silent, 0, 0});
  EXPECT_EQ(controller().fault().mode, FaultMode::None) << "a count of 0 covers nothing";
}

// Nak refuses the frame before acting on it, so word 28 keeps 0x0280. Silent only drops the reply,
// so the same SP frame still writes 0x0480.
TEST_F(ControllerTest, RefusedFrameIsNotCarriedOutButALostReplyIs) {
  controller().set_fault({FaultMode::Nak, 1, 0});
  EXPECT_EQ(exchange("SP9C0480"), kRefusal);
  EXPECT_EQ(controller().eeprom_word(28), 0x0280);
  EXPECT_EQ(exchange("MI"), kAck);
  controller().set_fault({FaultMode::Silent, 1, 0});
  EXPECT_EQ(exchange("SP9C0480"), Bytes{});
  EXPECT_EQ(controller().eeprom_word(28), 0x0480);
  // Reporting is still off after the earlier MI.
  EXPECT_FALSE(controller().reporting());
}

TEST_F(ControllerTest, UnpluggedControllerHearsAndSendsNothing) {
  // Setting Unplug drops this queued report along with any later ones.
  controller().touch(100, 100, true, now_);  // queued but not yet taken
  controller().set_fault({FaultMode::Unplug, 2, 0});
  EXPECT_TRUE(controller().unplugged());
  EXPECT_FALSE(controller().next_due().has_value()) << "bytes on their way are lost";
  EXPECT_EQ(exchange("SP9C0480"), Bytes{});
  controller().touch(200, 200, true, now_);
  EXPECT_FALSE(controller().next_due().has_value());
  EXPECT_EQ(exchange("UT"), Bytes{});
  EXPECT_EQ(controller().eeprom_word(28), 0x0280) << "frames are ignored, not acted on";
  // The two ignored frames use up the count of 2, so the controller answers again.
  EXPECT_FALSE(controller().unplugged()) << "count of 2 used up";
  EXPECT_EQ(exchange("UT"), frame("QXRB7200"));

  // The log writes bytes as hex pairs, and "53 50" is ASCII "SP". It must not appear, because an
  // unplugged controller does not hear frames.
  const auto log = read_lines(state_dir() / "frames.log");
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.find("53 50") != std::string::npos; }), 0)
      << "the ignored SP frame is not in the log";
}

// Every mode's name must map back to the same mode.
TEST(FaultNames, RoundTrip) {
  for (const auto mode : {FaultMode::None, FaultMode::Silent, FaultMode::Short, FaultMode::Garbled,
                          FaultMode::Lowercase, FaultMode::Leading, FaultMode::Late, FaultMode::Nak,
                          FaultMode::Unplug})
    EXPECT_EQ(fault_from_name(fault_name(mode)), mode);
  // A capitalised name and the empty string are both unknown.
  EXPECT_FALSE(fault_from_name("Silent").has_value());
  EXPECT_FALSE(fault_from_name("").has_value());
}

}  // namespace
}  // namespace fwemu::test
