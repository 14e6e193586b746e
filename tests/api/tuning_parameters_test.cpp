// The tuning settings: one byte of a stored parameter word each, read with
// "GP", written back with "SP" keeping the other byte, then "R".
#include <kelc/host.h>

#include <string>

#include "api_test_support.h"

namespace kelapi::test {
namespace {

// Sent first by calls whose Setting has the matching wake flag set.
constexpr const char* kWake = "01 5A 0D";
// The last frame of every successful setter, after the write.
constexpr const char* kReload = "01 52 0D";

using Getter = int(WINAPI*)(int);
using Setter = int(WINAPI*)(int, BYTE);

// address is the parameter number; its EEPROM word is address - 0x80. failure is what the getter
// returns when no reply counts, and also for an unknown handle.
struct Setting {
  const char* name;
  Getter get;
  Setter set;
  uint8_t address;
  bool getter_wakes;
  bool setter_wakes;
  int failure;  // the getter's value when no reply counts
};

// Measure time and in-focus share word 0x99: measure time is its high byte and in-focus its low
// byte, as the replace cases below show.
const Setting kMeasureTime{"measure_time", GetMeasureTime, SetMeasureTime, 0x99, true, true, 0};
const Setting kInfocus{"in_focus", GetInfocus, SetInfocus, 0x99, true, true, 0};
const Setting kMeasureDelay{"measure_delay", GetMeasureDelay, SetMeasureDelay, 0x9D, true, true, 0};
const Setting kOutfocus{"out_focus", GetOutfocus, SetOutfocus, 0x9B, true, true, 0};
const Setting kSensitivity{"touch_sensitivity", GetTouchSensitivity, SetTouchSensitivity, 0x9C, true, true, 255};
// Noise level and acc level share 0x9F, noise high and acc low; acc level sends no wake frame in
// either direction.
const Setting kNoiseLevel{"noise_level", GetNoiseLevel, SetNoiseLevel, 0x9F, true, false, 255};
const Setting kAccLevel{"acc_level", GetAccLevel, SetAccLevel, 0x9F, false, false, -1};

// Both hex digits are upper case: 0x9C gives '9','C'.
std::string read_hex(uint8_t address) {
  const char digits[] = "0123456789ABCDEF";
  return hex(std::string{'\x01', 'G', 'P', digits[address >> 4], digits[address & 15], '\r'});
}

struct ReplaceCase {
  Setting setting;
  uint16_t before;
  BYTE value;
  uint16_t after;
};

void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.setting.name; }

class TuningReplace : public LinkedMachineTest, public ::testing::WithParamInterface<ReplaceCase> {};

// Writes one byte into a word preset to before, then reads it back through the getter.
TEST_P(TuningReplace, SetterReplacesItsByteAndKeepsTheOther) {
  const ReplaceCase& c = GetParam();
  const Setting& s = c.setting;
  put_parameter(usb, s.address, c.before);
  machine.clear_frames("USB_DEVICE0");

  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(s.set(usb, c.value), 1);
  // Read, write and "R" at 50 ms each, after a 30 ms wake where there is one.
  EXPECT_EQ(kelc::now_ms() - start, (s.setter_wakes ? 30u : 0u) + 150u);
  std::vector<std::string> expected;
  if (s.setter_wakes) expected.push_back(kWake);
  // A setter reads the word with GP, writes the whole word with SP and reloads with R.
  expected.insert(expected.end(), {read_hex(s.address), set_parameter_hex(s.address, c.after), kReload});
  EXPECT_EQ(received(machine, "USB_DEVICE0"), expected);
  // Address 0x9F maps to word 0x1F, the same index the lower-case test checks directly.
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0")[s.address - 0x80], c.after);

  machine.clear_frames("USB_DEVICE0");
  EXPECT_EQ(s.get(usb), c.value);
  expected.clear();
  if (s.getter_wakes) expected.push_back(kWake);
  expected.push_back(read_hex(s.address));
  EXPECT_EQ(received(machine, "USB_DEVICE0"), expected);
}

// The cases show which byte each setting owns: from 0x1234, noise level 0x05 gives 0x0534 and acc
// level 0x05 gives 0x1205.
INSTANTIATE_TEST_SUITE_P(Tuning, TuningReplace,
                         ::testing::Values(ReplaceCase{kMeasureTime, 0x4015, 0x20, 0x2015},
                                           ReplaceCase{kInfocus, 0x4015, 0x07, 0x4007},
                                           ReplaceCase{kMeasureDelay, 0x1234, 0xFA, 0x12FA},
                                           ReplaceCase{kOutfocus, 0x0AFA, 0x64, 0x0A64},
                                           ReplaceCase{kSensitivity, 0x0280, 4, 0x0480},
                                           ReplaceCase{kNoiseLevel, 0x1234, 0x05, 0x0534},
                                           ReplaceCase{kAccLevel, 0x1234, 0x05, 0x1205}),
                         [](const auto& test) { return std::string(test.param.setting.name); });

struct FaultCase {
  const char* what;
  Setting setting;
  const char* mode;
  int late_ms;
  int get_result;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class TuningFaults : public LinkedMachineTest, public ::testing::WithParamInterface<FaultCase> {};

// The controller answers nothing that counts: getters give their failure
// value after four reads, setters write nothing and report it.
TEST_P(TuningFaults, UnansweredSettingsFailWithTheirValues) {
  const FaultCase& c = GetParam();
  const Setting& s = c.setting;
  // Taken before the fault, so that the failed setter can be shown to have left the word alone.
  const uint16_t before = eeprom_words(machine, "RS232_DEVICE0")[s.address - 0x80];
  machine.clear_frames("RS232_DEVICE0");
  // A count of 0 applies the fault to every frame, as in the late-reply test below.
  set_fault(machine, "RS232_DEVICE0", c.mode, 0, c.late_ms);
  EXPECT_EQ(s.get(rs232), c.get_result);
  std::vector<std::string> expected;
  if (s.getter_wakes) expected.push_back(kWake);
  // Four read frames, none answered in a way that counts, before the getter returns its failure
  // value.
  expected.insert(expected.end(), 4, read_hex(s.address));
  EXPECT_EQ(received(machine, "RS232_DEVICE0"), expected);

  machine.clear_frames("RS232_DEVICE0");
  EXPECT_EQ(s.set(rs232, 3), 0);
  // The setter may stop after any number of reads, but no SP or R frame may go out.
  for (const std::string& frame : received(machine, "RS232_DEVICE0"))
    EXPECT_TRUE(frame == kWake || frame == read_hex(s.address)) << frame;
  // The fault is cleared first so the EEPROM read itself is answered.
  set_fault(machine, "RS232_DEVICE0", "none");
  EXPECT_EQ(eeprom_words(machine, "RS232_DEVICE0")[s.address - 0x80], before);
}

INSTANTIATE_TEST_SUITE_P(
    Tuning, TuningFaults,
    ::testing::Values(FaultCase{"measure_time_silent", kMeasureTime, "silent", 0, 0},
                      FaultCase{"out_focus_refused", kOutfocus, "nak", 0, 0},
                      FaultCase{"sensitivity_silent", kSensitivity, "silent", 0, 255},
                      FaultCase{"noise_level_refused", kNoiseLevel, "nak", 0, 255},
                      FaultCase{"acc_level_silent", kAccLevel, "silent", 0, -1},
                      FaultCase{"acc_level_garbled", kAccLevel, "garbled", 0, -1}),
    [](const auto& test) { return std::string(test.param.what); });

using Tuning = LinkedMachineTest;

// Sensitivity values 5 and 255 are refused. The unknown handles 150 and 99 give each getter's
// failure value, -1, 255 and 0, and no frame reaches the controller.
TEST_F(Tuning, SensitivityAboveFourIsRefusedBeforeAnythingIsSent) {
  machine.clear_frames("USB_DEVICE0");
  EXPECT_EQ(SetTouchSensitivity(usb, 5), 0);
  EXPECT_EQ(SetTouchSensitivity(usb, 255), 0);
  EXPECT_EQ(SetMeasureTime(150, 5), 0);
  EXPECT_EQ(GetAccLevel(150), -1);
  EXPECT_EQ(GetNoiseLevel(150), 255);
  EXPECT_EQ(GetInfocus(99), 0);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());
}

TEST_F(Tuning, RepliesWithNoiseBeforeThemOrLowerCaseDigitsAreRead) {
  put_parameter(usb, 0x9F, 0x3CAB);
  set_fault(machine, "USB_DEVICE0", "leading", 1);  // 8 bytes, the last six a parameter reply
  // 0x3CAB holds noise level 0x3C in the high byte and acc level 0xAB in the low.
  EXPECT_EQ(GetNoiseLevel(usb), 0x3C);
  set_fault(machine, "USB_DEVICE0", "lowercase", 1);
  EXPECT_EQ(GetAccLevel(usb), 0xAB);

  // The kept byte goes back in upper case, which the controller takes.
  machine.clear_frames("USB_DEVICE0");
  set_fault(machine, "USB_DEVICE0", "lowercase", 1);
  EXPECT_EQ(SetNoiseLevel(usb, 0x4D), 1);
  // The noise-level setter sends no wake, so frame 1 is its SP: 0x4D into 0x3CAB gives 0x4DAB.
  EXPECT_EQ(received(machine, "USB_DEVICE0")[1], set_parameter_hex(0x9F, 0x4DAB));
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0")[0x1F], 0x4DAB);
}

// A 30 ms wake plus a reply 70 ms late stays under 130 ms, and only one read frame is sent.
TEST_F(Tuning, ALateReplyIsWaitedForInsteadOfAskedAgain) {
  put_parameter(usb, 0x99, 0x1003);
  machine.clear_frames("USB_DEVICE0");
  set_fault(machine, "USB_DEVICE0", "late", 1, 70);
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(GetMeasureTime(usb), 0x10);
  EXPECT_LT(kelc::now_ms() - start, 130u);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), (std::vector<std::string>{kWake, read_hex(0x99)}));
}

// Replies 10 ms to 1 s late, on every frame: each getter still reads its own
// word, and setters that rewrite the value a word holds change no byte of
// the EEPROM (a late reply to one "GP" once passed for the next one's, and
// its bytes were written back).
TEST_F(Tuning, LateRepliesNeverAnswerAnotherFrame) {
  // Each word holds the two bytes the getters below expect, for example 0x1003 giving measure time
  // 0x10 and in-focus 0x03.
  const std::vector<std::pair<uint8_t, uint16_t>> words{{0x99, 0x1003}, {0x9B, 0x0AFA}, {0x9C, 0x0280},
                                                        {0x9D, 0x0064}, {0x9F, 0x4DAB}};
  for (const auto& [address, word] : words) put_parameter(usb, address, word);
  const std::vector<uint16_t> before = eeprom_words(machine, "USB_DEVICE0");
  // The delays range from shorter than one 50 ms exchange up to a full second.
  for (const int late_ms : {10, 90, 140, 400, 1000}) {
    SCOPED_TRACE("late " + std::to_string(late_ms) + " ms");
    set_fault(machine, "USB_DEVICE0", "late", 0, late_ms);
    // Two rounds let late replies to one round's frames arrive while the next round is asking.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(GetMeasureTime(usb), 0x10);
      EXPECT_EQ(GetInfocus(usb), 0x03);
      EXPECT_EQ(GetOutfocus(usb), 0xFA);
      EXPECT_EQ(GetMeasureDelay(usb), 0x64);
      EXPECT_EQ(GetTouchSensitivity(usb), 0x02);
      EXPECT_EQ(GetNoiseLevel(usb), 0x4D);
      EXPECT_EQ(GetAccLevel(usb), 0xAB);
      EXPECT_EQ(SetOutfocus(usb, 0xFA), 1);
      EXPECT_EQ(SetMeasureDelay(usb, 0x64), 1);
      EXPECT_EQ(SetMeasureTime(usb, 0x10), 1);
      EXPECT_EQ(SetAccLevel(usb, 0xAB), 1);
    }
    set_fault(machine, "USB_DEVICE0", "none");
    // Every setter rewrote the value it had read, so the whole EEPROM must match the snapshot
    // after each delay.
    EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0"), before);
  }
}

}  // namespace
}  // namespace kelapi::test
