// Which display a controller drives (the high nibble of parameter 0x9E),
// the managers' multi-monitor flag and partitions, and the expand values.
#include <kelc/host.h>

#include <string>

#include "api_test_support.h"
#include "scripted_manager.h"

namespace kelapi::test {
namespace {

// EEPROM parameter address used for every multi-monitor read and write.
constexpr uint8_t kMultiMonitor = 0x9E;
constexpr int kMultiMonitorWord = 30;  // EEPROM word at address 0x9E
// Expected hex text of the wake frame and the read frame for parameter 0x9E; each read attempt
// sends both.
constexpr const char* kWake = "01 5A 0D";
constexpr const char* kRead = "01 47 50 39 45 0D";

using MultiMonitor = LinkedMachineTest;

// Word 0x3021 has high nibble 3, so the display number is 3. GetMultiMonitorNumber gives the same
// value, and the unknown handle 150 gives 0.
TEST_F(MultiMonitor, DisplayNumberIsTheHighNibble) {
  put_parameter(usb, kMultiMonitor, 0x3021);
  machine.clear_frames("USB_DEVICE0");
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(GetDisplayNumber(usb), 3);
  EXPECT_EQ(kelc::now_ms() - start, 180u);  // 50, wake 30, 50, exchange 50
  EXPECT_EQ(received(machine, "USB_DEVICE0"), (std::vector<std::string>{kWake, kRead}));
  EXPECT_EQ(GetMultiMonitorNumber(usb), 3);
  EXPECT_EQ(GetDisplayNumber(150), 0);
}

// One fault case. `mode`, `frames` and `late_ms` go to set_fault. `attempts` is how many
// wake-plus-read tries are expected, and `result` is the expected display number, with 0 meaning
// every try failed.
struct ReadFault {
  const char* what;
  const char* mode;
  int frames;
  int late_ms;
  int attempts;
  BYTE result;
};

void PrintTo(const ReadFault& c, std::ostream* out) { *out << c.what; }

class DisplayNumberFaults : public LinkedMachineTest, public ::testing::WithParamInterface<ReadFault> {};

// Word 0x9A21 has high nibble 9. Each try costs 180 ms and two frames, so four failed tries take
// 720 ms plus the mode's unanswered wait and send 8 frames.
TEST_P(DisplayNumberFaults, EachTryReadsAFreshReply) {
  const ReadFault& c = GetParam();
  put_parameter(rs232, kMultiMonitor, 0x9A21);
  machine.clear_frames("RS232_DEVICE0");
  set_fault(machine, "RS232_DEVICE0", c.mode, c.frames, c.late_ms);
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(GetDisplayNumber(rs232), c.result);
  EXPECT_EQ(kelc::now_ms() - start, 180u * static_cast<unsigned>(c.attempts) + unanswered_wait_ms(c.mode));
  EXPECT_EQ(received(machine, "RS232_DEVICE0").size(), 2u * static_cast<unsigned>(c.attempts));
  // The fault is reset so no faulted reply remains for later exchanges on this controller.
  set_fault(machine, "RS232_DEVICE0", "none");
}

// Silence or a refusal on all four replies uses up every try and yields 0. A single bad reply
// costs one extra try. Lower-case hex digits are accepted on the first try.
INSTANTIATE_TEST_SUITE_P(
    MultiMonitor, DisplayNumberFaults,
    ::testing::Values(ReadFault{"silent", "silent", 4, 0, 4, 0}, ReadFault{"refused", "nak", 4, 0, 4, 0},
                      // The reply must start at the first byte read.
                      ReadFault{"leading_noise_once", "leading", 1, 0, 2, 9},
                      ReadFault{"cut_short_once", "short", 1, 0, 2, 9},
                      ReadFault{"lower_case_digits", "lowercase", 1, 0, 1, 9}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(MultiMonitor, ALateReplyIsWaitedForWithinItsLifetime) {
  put_parameter(rs232, kMultiMonitor, 0x9A21);
  machine.clear_frames("RS232_DEVICE0");
  // The reply comes 1000 ms late on up to four frames. The first try waits for it instead of
  // retrying, so only two frames are sent.
  set_fault(machine, "RS232_DEVICE0", "late", 4, 1000);
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(GetDisplayNumber(rs232), 9);
  EXPECT_GT(kelc::now_ms() - start, 1000u);
  EXPECT_LT(kelc::now_ms() - start, 1000u + 180u);
  EXPECT_EQ(received(machine, "RS232_DEVICE0").size(), 2u);
}

// `value` is the argument to SetMMInNewFormat, and `before`/`after` are the parameter word before
// and after the call.
struct FormatCase {
  BYTE value;
  uint16_t before;
  uint16_t after;
};

TEST_F(MultiMonitor, NewFormatWritesTheDisplayDigitAndKeepsTheLowByte) {
  // With value 0, the low nibble of the high byte moves up to the high nibble: 0x0255 becomes
  // 0x2055, and 0x0755 yields 3. A nonzero value replaces the high byte with value << 4. The low
  // byte 0x55 always survives.
  for (const FormatCase c : {FormatCase{0, 0x0255, 0x2055},   // older format: 2 in the low nibble
                             FormatCase{0, 0x2055, 0x0055},   // already new: display 0
                             FormatCase{0, 0x0755, 0x3055},   // older values are 0..3
                             FormatCase{2, 0x7155, 0x2055},   // a value wins whatever was there
                             FormatCase{9, 0x0000, 0x9000}}) {
    put_parameter(usb, kMultiMonitor, c.before);
    machine.clear_frames("USB_DEVICE0");
    const uint64_t start = kelc::now_ms();
    EXPECT_EQ(SetMMInNewFormat(usb, c.value), 1);
    EXPECT_EQ(kelc::now_ms() - start, 130u);  // wake 30, read 50, write 50
    EXPECT_EQ(received(machine, "USB_DEVICE0"),
              (std::vector<std::string>{kWake, kRead, set_parameter_hex(kMultiMonitor, c.after)}));
    EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0")[kMultiMonitorWord], c.after);
  }
}

// Value 10 is not a single display digit (9 is accepted), and handle 150 is unknown. Both are
// refused before any frame is sent.
TEST_F(MultiMonitor, NewFormatRefusesWhatIsNoDisplayDigitAndAnUnreadWord) {
  machine.clear_frames("USB_DEVICE0");
  EXPECT_EQ(SetMMInNewFormat(usb, 10), 0);
  EXPECT_EQ(SetMMInNewFormat(150, 1), 0);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());

  const uint16_t before = eeprom_words(machine, "USB_DEVICE0")[kMultiMonitorWord];
  // With three reads refused, there is one wake followed by three reads and no write, so the word
  // stays as it was.
  set_fault(machine, "USB_DEVICE0", "nak", 3);
  EXPECT_EQ(SetMMInNewFormat(usb, 4), 0);
  EXPECT_EQ(received(machine, "USB_DEVICE0"), (std::vector<std::string>{kWake, kRead, kRead, kRead}));
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0")[kMultiMonitorWord], before);

  // Noise before the reply: the word is still read from its last six bytes.
  put_parameter(usb, kMultiMonitor, 0x0255);
  set_fault(machine, "USB_DEVICE0", "leading", 1);
  EXPECT_EQ(SetMMInNewFormat(usb, 0), 1);
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE0")[kMultiMonitorWord], 0x2055);
}

// Two USB controllers plus RS232_DEVICE0, so that USB numbering past device 0 can be addressed.
class TwoUsbControllers : public LinkedMachineTest {
 protected:
  TwoUsbControllers()
      : LinkedMachineTest(description_of({R"("name":"USB_DEVICE0")", R"("name":"USB_DEVICE1")",
                                          R"("name":"RS232_DEVICE0")"})) {}
};

// Numbers of 16 or more address USB device (n - 16), and smaller numbers address RS232 device n.
// The partition value is stored as MultiMonitor under that controller's key and becomes the word's
// high nibble: 2 gives 0x2021 and 3 gives 0x3021.
TEST_F(TwoUsbControllers, PartitionAddressesTheNamedController) {
  // 16 + 1: USB_DEVICE1, over a connection of the call's own.
  EXPECT_EQ(SetMMPartion(17, 2), 1);
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kUsbManagerKey + "\\USB_DEVICE1", "MultiMonitor"), 2u);
  EXPECT_EQ(eeprom_words(machine, "USB_DEVICE1")[kMultiMonitorWord], 0x2021);
  EXPECT_TRUE(received(machine, "USB_DEVICE0").empty());

  EXPECT_EQ(SetMMPartion(0, 3), 1);
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kRs232ManagerKey + "\\RS232_DEVICE0", "MultiMonitor"), 3u);
  EXPECT_EQ(eeprom_words(machine, "RS232_DEVICE0")[kMultiMonitorWord], 0x3021);

  // The test's own connection to the USB manager stays open.
  EXPECT_EQ(WriteBuffer(usb, "\x01UT\r", 4), 1);
}

TEST_F(TwoUsbControllers, PartitionOfNoControllerIsRefusedBeforeAnythingIsSent) {
  EXPECT_EQ(SetMMPartion(26, 1), 0);  // USB device 10
  EXPECT_EQ(SetMMPartion(10, 1), 0);  // RS232 device 10
  EXPECT_EQ(SetMMPartion(17, 10), 0);
  EXPECT_FALSE(registry_dword(HKEY_LOCAL_MACHINE, kUsbManagerKey + "\\USB_DEVICE1", "MultiMonitor"));
  EXPECT_TRUE(received(machine, "USB_DEVICE1").empty());
  // Even a number in the valid form is refused when no such USB device is attached.
  EXPECT_EQ(SetMMPartion(19, 1), 0);  // USB device 3 is not attached
}

// The query answer reads as manager index times 16 plus the flag, so after the ask, 1 means RS232
// manager 0 with the flag set. The ask stores MultiMonitorFlag = 1 under both manager keys.
TEST_F(MultiMonitor, FlagIsAskedOfBothManagersAndQueriedRs232First) {
  EXPECT_EQ(QueryMultiMonitorSetOK(), 0);  // RS232 manager, index 0, flag 0
  EXPECT_EQ(AskToSetMMFlag(), 1);
  EXPECT_EQ(QueryMultiMonitorSetOK(), 1);
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kUsbManagerKey, "MultiMonitorFlag"), 1u);
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kRs232ManagerKey, "MultiMonitorFlag"), 1u);
}

// Indexes run from 1 to 4 and values from 0 to 4095. Reading an index never set, an index out of
// range or an unknown handle gives 0, and Expand4 is persisted as a DWORD.
TEST_F(MultiMonitor, ExpandValuesAreCheckedAndKeptByTheManager) {
  EXPECT_EQ(SetExpandValue(usb, 1, 0), 1);
  EXPECT_EQ(SetExpandValue(usb, 4, 4095), 1);
  EXPECT_EQ(GetExpandValue(usb, 4), 4095);
  EXPECT_EQ(GetExpandValue(usb, 1), 0);
  EXPECT_EQ(SetExpandValue(usb, 5, 1), 0);
  EXPECT_EQ(SetExpandValue(usb, 0, 1), 0);
  EXPECT_EQ(SetExpandValue(usb, 2, 4096), 0);
  EXPECT_EQ(SetExpandValue(usb, 2, 0x10005), 0);  // low bits pass; the manager refuses the whole value
  EXPECT_EQ(SetExpandValue(150, 2, 5), 0);
  EXPECT_EQ(GetExpandValue(usb, 2), 0);
  EXPECT_EQ(GetExpandValue(usb, 5), 0);
  EXPECT_EQ(GetExpandValue(150, 4), 0);
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kUsbManagerKey + "\\USB_DEVICE0", "Expand4"), 4095u);
}

// Each of these calls returns 0 whatever its arguments.
TEST_F(MultiMonitor, PlaceholdersAnswerZero) {
  EXPECT_EQ(GetMultiMonitorLayout(1), 0);
  EXPECT_EQ(PartitionDisplay(1, 2, 3), 0);
  EXPECT_EQ(GetPartition_Mode(), 0);
  EXPECT_EQ(GetPartition_Parts(), 0);
  EXPECT_EQ(GetPartitioned_Display(), 0);
  EXPECT_EQ(SetDisplayChange(1), 0);
  EXPECT_EQ(GetDisplayChange(), 0);
}

// Only the USB controller is linked; the RS232 manager is the test's.
class ScriptedRs232 : public ::testing::Test {
 protected:
  // RS232_DEVICE0 = 0 is written under the Nvt key before GetExistControllers is called, so that
  // call's controller scan can include an RS232 controller that the machine does not link.
  // Failures of the registry calls are not checked.
  ScriptedRs232() : machine(description_of({R"("name":"USB_DEVICE0")"})) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    const DWORD zero = 0;
    RegSetValueExA(key, "RS232_DEVICE0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
    GetExistControllers();
  }

  kelc::test::TestMachine machine;
};

// The RS232 manager does not know the answer, and refuses the flag.
std::optional<std::vector<uint8_t>> undecided(const ScriptedRequest& r) {
  // Only the multi-monitor query gets the 4-byte 0xFF answer; every other request, including the
  // flag ask, gets a single 0 byte.
  if (r.request == Request::QueryMmSet) return std::vector<uint8_t>{0xFF, 0, 0, 0};
  return std::vector<uint8_t>{0};
}

TEST_F(ScriptedRs232, AnAnswerOf0xFFPassesTheQueryOnToTheUsbManager) {
  ScriptedManager rs232("NvtRs232D", undecided);
  // 16 is USB manager index 1 with flag 0, so the 0xFF from RS232 made the query move on.
  EXPECT_EQ(QueryMultiMonitorSetOK(), 16);  // USB manager, index 1, flag 0
  // The status of the last request sent (the USB manager's) decides.
  ASSERT_EQ(AskToSetMMFlag(), 1);
  EXPECT_EQ(QueryMultiMonitorSetOK(), 17);
  // The scripted manager saw the query, the ask and the second query.
  EXPECT_EQ(rs232.requests().size(), 3u);
}

TEST_F(ScriptedRs232, NoManagerAnsweringGives0xFF) {
  ScriptedManager rs232("NvtRs232D", undecided);
  machine.stop_managers();
  // With only the scripted manager answering, and only with 0xFF, the query returns 0xFF, and the
  // ask fails since no request succeeds.
  EXPECT_EQ(QueryMultiMonitorSetOK(), 0xFF);
  EXPECT_EQ(AskToSetMMFlag(), 0);
}

}  // namespace
}  // namespace kelapi::test
