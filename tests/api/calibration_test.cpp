// Library-side calibration and linearity runs driven by touches on the
// controller: the manager captures each armed point, the library fills its
// slot table, and StoreCalibrationData writes the table into parameters
// 0x10..0x21, which "PL" stores as EEPROM words 1..18.
#include <kelc/host.h>

#include <array>
#include <string>

#include "api_test_support.h"
#include "calibration_table.h"

namespace kelapi::test {
namespace {

using Point = std::array<int, 2>;
using Ring = std::array<RawPoint, kCalibrationSlots>;

constexpr const char* kStopReporting = "01 4D 49 0D";
constexpr const char* kStore = "01 50 4C 0D";
constexpr const char* kStreamMode = "01 4D 53 0D";

class Calibration : public LinkedMachineTest {
 protected:
  void tap(uint16_t x, uint16_t y) { machine.control("USB_DEVICE0", {{"cmd", "tap"}, {"x", x}, {"y", y}}); }
  void press(uint16_t x, uint16_t y, bool down) {
    machine.control("USB_DEVICE0", {{"cmd", "touch"}, {"x", x}, {"y", y}, {"down", down}});
  }

  // One target of a run: armed, polled before the touch, touched, collected.
  Point take_point(BYTE index, BYTE type, RawPoint at) {
    EXPECT_EQ(SetCalPoint(usb, index, 0, type), 1);
    Point point{-1, -1};
    EXPECT_EQ(CalCurrentPointReady(usb, point.data()), 0);
    EXPECT_EQ(point, (Point{0, 0}));  // a poller sees (0, 0) until the touch
    tap(at.x, at.y);
    EXPECT_EQ(CalCurrentPointReady(usb, point.data()), 1);
    return point;
  }

  void nine_point_run(const Ring& ring) {
    for (BYTE index = 0; index < kCalibrationSlots; ++index)
      EXPECT_EQ(take_point(index, kNinePointRun, ring[index]), (Point{ring[index].x, ring[index].y}));
  }

  // Calibration words 1..18 as the controller stored them.
  Ring stored_ring() {
    const auto words = eeprom_words(machine, "USB_DEVICE0");
    Ring ring{};
    for (size_t slot = 0; slot < kCalibrationSlots; ++slot) ring[slot] = {words[1 + 2 * slot], words[2 + 2 * slot]};
    return ring;
  }

  std::vector<std::string> word_frames(const Ring& ring) {
    std::vector<std::string> frames;
    for (size_t slot = 0; slot < kCalibrationSlots; ++slot) {
      frames.push_back(set_parameter_hex(calibration_address(slot, 0), ring[slot].x));
      frames.push_back(set_parameter_hex(calibration_address(slot, 1), ring[slot].y));
    }
    return frames;
  }
};

// Distinct values everywhere, slot 8 y among them.
constexpr Ring kNinePoints{{{0x0800, 0x0801},
                            {0x0810, 0x0211},
                            {0x0E20, 0x0221},
                            {0x0E30, 0x0831},
                            {0x0E40, 0x0E41},
                            {0x0850, 0x0E51},
                            {0x0260, 0x0E61},
                            {0x0270, 0x0871},
                            {0x0280, 0x0ABC}}};

TEST_F(Calibration, NinePointRunIsStoredWordForWord) {
  nine_point_run(kNinePoints);
  machine.clear_frames("USB_DEVICE0");
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(StoreCalibrationData(usb), 1);
  // "MI" 50, 18 words of 50, "PL" 50, 100, then "MS" 50 and 100: about 1.2 s.
  EXPECT_EQ(kelc::now_ms() - start, 1250u);

  std::vector<std::string> expected{kStopReporting};
  for (const std::string& frame : word_frames(kNinePoints)) expected.push_back(frame);
  expected.insert(expected.end(), {kStore, kStreamMode});
  EXPECT_EQ(received(machine, "USB_DEVICE0"), expected);
  EXPECT_EQ(expected[18], "01 53 50 32 31 30 41 42 43 0D");  // SP210ABC: slot 8 y
  EXPECT_EQ(stored_ring(), kNinePoints);
  // The report mode applied last switched reporting back on after "MI".
  EXPECT_TRUE(machine.control("USB_DEVICE0", {{"cmd", "status"}}).at("reporting").get<bool>());
}

TEST_F(Calibration, FivePointRunFillsTheMidpointsOfTheRing) {
  nine_point_run(kNinePoints);  // the table keeps older points; a 5-point run replaces all nine
  const std::array<RawPoint, 5> taps{{{100, 100}, {200, 200}, {300, 300}, {400, 400}, {500, 500}}};
  for (BYTE index = 0; index < taps.size(); ++index) take_point(index, kFivePointRun, taps[index]);
  ASSERT_EQ(StoreCalibrationData(usb), 1);
  EXPECT_EQ(stored_ring(), (Ring{{{100, 100},
                                  {350, 350},
                                  {200, 200},
                                  {250, 250},
                                  {300, 300},
                                  {350, 350},
                                  {400, 400},
                                  {450, 450},
                                  {500, 500}}}));
}

TEST_F(Calibration, ThreePointRunReplacesOnlyThreeCorners) {
  nine_point_run(kNinePoints);
  const std::array<RawPoint, 3> taps{{{0x0E00, 0x0200}, {0x0E00, 0x0E00}, {0x0200, 0x0E00}}};
  for (BYTE index = 0; index < taps.size(); ++index) take_point(index, kThreePointRun, taps[index]);
  ASSERT_EQ(StoreCalibrationData(usb), 1);
  Ring expected = kNinePoints;
  expected[2] = taps[0];
  expected[4] = taps[1];
  expected[6] = taps[2];
  EXPECT_EQ(stored_ring(), expected);
}

TEST_F(Calibration, RotationTurnsTheRingAndTheTurnStaysInTheTable) {
  struct RotationCase {
    BYTE rotation;
    size_t old_slot_at_1;  // the old slot that lands in slot 1 (address 0x12 / 0x13)
  };
  for (const RotationCase c : {RotationCase{0, 1}, RotationCase{1, 7}, RotationCase{2, 5}, RotationCase{3, 3}}) {
    nine_point_run(kNinePoints);
    ASSERT_EQ(SetRotation(usb, c.rotation), 1);
    ASSERT_EQ(StoreCalibrationData(usb), 1);
    const Ring stored = stored_ring();
    EXPECT_EQ(stored[0], kNinePoints[0]) << int{c.rotation};
    for (size_t k = 1; k <= 8; ++k)
      EXPECT_EQ(stored[k], kNinePoints[(k + c.old_slot_at_1 + 6) % 8 + 1]) << int{c.rotation} << " slot " << k;
  }
  // A second store turns the table again: two half turns make a whole one.
  nine_point_run(kNinePoints);
  ASSERT_EQ(SetRotation(usb, 2), 1);
  ASSERT_EQ(StoreCalibrationData(usb), 1);
  ASSERT_EQ(StoreCalibrationData(usb), 1);
  EXPECT_EQ(stored_ring(), kNinePoints);
}

struct QuietCase {
  const char* what;
  const char* mode;
  int frames;
  int stop_frames;  // "MI" frames sent
  int result;
};

void PrintTo(const QuietCase& c, std::ostream* out) { *out << c.what; }

class CalibrationQuiet : public Calibration, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(CalibrationQuiet, NothingIsWrittenUnlessTheControllerStopsReporting) {
  const QuietCase& c = GetParam();
  nine_point_run(kNinePoints);
  const Ring before = stored_ring();
  machine.clear_frames("USB_DEVICE0");
  set_fault(machine, "USB_DEVICE0", c.mode, c.frames);
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(StoreCalibrationData(usb), c.result);
  const auto frames = received(machine, "USB_DEVICE0");
  ASSERT_GE(frames.size(), static_cast<size_t>(c.stop_frames));
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + c.stop_frames),
            std::vector<std::string>(static_cast<size_t>(c.stop_frames), kStopReporting));
  if (c.result == 0) {
    EXPECT_EQ(kelc::now_ms() - start, 50u * 11 + unanswered_wait_ms(c.mode));
    EXPECT_EQ(frames.size(), 11u);
    EXPECT_EQ(stored_ring(), before);
  } else {
    EXPECT_EQ(frames.size(), static_cast<size_t>(c.stop_frames) + 20);
    EXPECT_EQ(stored_ring(), kNinePoints);
  }
  set_fault(machine, "USB_DEVICE0", "none");
}

INSTANTIATE_TEST_SUITE_P(
    Calibration, CalibrationQuiet,
    ::testing::Values(QuietCase{"silent_throughout", "silent", 11, 11, 0},
                      QuietCase{"refused_throughout", "nak", 11, 11, 0},
                      QuietCase{"silent_ten_times", "silent", 10, 11, 1},
                      // Noise before the acknowledge: the three bytes read are not 01 '0' 0D.
                      QuietCase{"leading_noise_twice", "leading", 2, 3, 1}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(Calibration, LinearityPointsNeedTheFingerLifted) {
  nine_point_run(kNinePoints);
  EXPECT_EQ(SetLinearityPoint(usb, 0, 0, kThreePointRun), 0);
  const std::array<RawPoint, 5> presses{{{1100, 1100}, {1200, 1200}, {1300, 1300}, {1400, 1400}, {1500, 1500}}};
  for (BYTE index = 0; index < presses.size(); ++index) {
    ASSERT_EQ(SetLinearityPoint(usb, index, 0, kFivePointRun), 1);
    press(presses[index].x, presses[index].y, true);
    Point point{-1, -1};
    EXPECT_EQ(GetLinearityData(usb, point.data()), 0);  // still down
    EXPECT_EQ(point, (Point{0, 0}));
    press(presses[index].x, presses[index].y, false);
    EXPECT_EQ(GetLinearityData(usb, point.data()), 1);
    EXPECT_EQ(point, (Point{presses[index].x, presses[index].y}));
  }
  ASSERT_EQ(StoreCalibrationData(usb), 1);
  const Ring stored = stored_ring();
  EXPECT_EQ(stored[0], presses[0]);
  EXPECT_EQ(stored[1], (RawPoint{1350, 1350}));
  EXPECT_EQ(stored[8], presses[4]);
}

TEST_F(Calibration, PointsThatBelongToNoRunAreHandedOutButNotStored) {
  nine_point_run(kNinePoints);

  // No buffer: the point is only reported ready.
  ASSERT_EQ(SetCalPoint(usb, 0, 0, kNinePointRun), 1);
  tap(0x0111, 0x0222);
  EXPECT_EQ(CalCurrentPointReady(usb, nullptr), 1);

  // An index beyond the run's points.
  ASSERT_EQ(SetCalPoint(usb, 7, 0, kFivePointRun), 1);
  tap(0x0333, 0x0444);
  Point point{};
  EXPECT_EQ(CalCurrentPointReady(usb, point.data()), 1);
  EXPECT_EQ(point, (Point{0x0333, 0x0444}));

  // The manager-side path ends the library-side run: the ready point is
  // still handed out, but the answer is 0.
  ASSERT_EQ(SetCalibrationPoint(usb, 4), 1);
  EXPECT_EQ(CalCurrentPointReady(usb, point.data()), 0);
  EXPECT_EQ(point, (Point{0x0333, 0x0444}));

  ASSERT_EQ(StoreCalibrationData(usb), 1);
  EXPECT_EQ(stored_ring(), kNinePoints);
}

TEST_F(Calibration, HandlesOutsideBothRangesDoNothing) {
  machine.clear_frames("USB_DEVICE0");
  Point point{5, 5};
  EXPECT_EQ(SetCalPoint(150, 0, 0, kNinePointRun), 0);
  EXPECT_EQ(SetLinearityPoint(99, 0, 0, kNinePointRun), 0);
  EXPECT_EQ(CalCurrentPointReady(150, point.data()), 0);
  EXPECT_EQ(GetLinearityData(150, point.data()), 0);
  EXPECT_EQ(point, (Point{0, 0}));
  EXPECT_EQ(StoreCalibrationData(150), 0);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());
}

}  // namespace
}  // namespace kelapi::test
