// Beeps played by the manager of the first listed controller (the daemon
// writes each to run/beep.log), and the library's and drivers' versions.
#include <kelc/host.h>
#include <kelc/version_record.h>

#include <dlfcn.h>

#include <array>
#include <fstream>
#include <string>

#include "api_test_support.h"
#include "scripted_manager.h"

namespace kelapi::test {
namespace {

// Returns the lines of beep.log in order. An absent log reads as an empty list, because the stream
// never opens.
std::vector<std::string> beeps(const kelc::test::TestMachine& machine) {
  std::ifstream in(machine.root() / "run" / "beep.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void set_buzzer(uint32_t frequency, uint32_t duration) {
  // Both managers get the same values, so the beep matches whichever manager plays it. Each
  // value's low two bytes go little-endian into a four-byte input (2000 becomes {0xD0, 0x07, 0,
  // 0}), and each set must answer the single byte 1.
  for (const char* device : {"\\\\.\\NvtRs232D", "\\\\.\\NvtUsbMgr"}) {
    ASSERT_EQ(ask_manager(device, Request::SetBuzzerFreq,
                          {static_cast<uint8_t>(frequency), static_cast<uint8_t>(frequency >> 8), 0, 0}, 1),
              std::vector<uint8_t>{1});
    ASSERT_EQ(ask_manager(device, Request::SetBuzzerDuration,
                          {static_cast<uint8_t>(duration), static_cast<uint8_t>(duration >> 8), 0, 0}, 1),
              std::vector<uint8_t>{1});
  }
}

using Beeps = LinkedMachineTest;

TEST_F(Beeps, TheFirstListedControllersManagerPlaysIt) {
  machine.clear_debug_log();
  EXPECT_EQ(PlayBeepSound(1500, 20), 1);
  EXPECT_EQ(beeps(machine), std::vector<std::string>{"beep 1500 20"});
  EXPECT_EQ(machine.debug_log(), "kelc::USB beep\n");  // USB controllers are listed first
}

TEST_F(Beeps, DownAndUpBeepsUseTheBuzzerSettings) {
  struct UpCase {
    uint32_t frequency;
    uint32_t up_frequency;
  };
  std::vector<std::string> expected;
  // Up beeps use half the buzzer frequency, but never less than 37: 2000 gives 1000, 70 and 73
  // give 37 (halves of 35 and 36 are raised), 74 gives 37 and 77 gives 38. Both beeps take the
  // buzzer's duration of 30.
  for (const UpCase c : {UpCase{2000, 1000}, UpCase{70, 37}, UpCase{73, 37}, UpCase{74, 37}, UpCase{77, 38}}) {
    set_buzzer(c.frequency, 30);
    EXPECT_EQ(DownBeep(), 1);
    EXPECT_EQ(UpBeep(), 1);
    expected.push_back("beep " + std::to_string(c.frequency) + " 30");
    expected.push_back("beep " + std::to_string(c.up_frequency) + " 30");
  }
  EXPECT_EQ(beeps(machine), expected);
}

TEST_F(Beeps, NothingToPlayOnWithoutAManager) {
  machine.stop_managers();
  // With no manager both calls return 0, and nothing is written to the log.
  EXPECT_EQ(PlayBeepSound(1000, 10), 0);
  EXPECT_EQ(DownBeep(), 0);
  EXPECT_TRUE(beeps(machine).empty());
}

class Rs232Only : public LinkedMachineTest {
 protected:
  // Only RS232_DEVICE0 is described, so it is the first listed controller.
  Rs232Only() : LinkedMachineTest(description_of({R"("name":"RS232_DEVICE0")"})) {}
};

TEST_F(Rs232Only, TheRs232ManagerBeepsWhenItsControllerIsListedFirst) {
  machine.clear_debug_log();
  EXPECT_EQ(PlayBeepSound(800, 15), 1);
  EXPECT_EQ(beeps(machine), std::vector<std::string>{"beep 800 15"});
  // The debug line names the RS232 manager, which shows which manager played the beep.
  EXPECT_EQ(machine.debug_log(), "kelc::RS232 beep\n");
}

// The RS232 manager of this machine is the test's: it answers the sound
// type query with only two bytes, so the USB manager is asked.
class SoundTypeQuery : public ::testing::Test {
 protected:
  // Only USB_DEVICE0 is described. An RS232_DEVICE0 DWORD of 0 is written under the Nvt control
  // key before GetExistControllers runs, so discovery sees it.
  SoundTypeQuery() : machine(description_of({R"("name":"USB_DEVICE0")"})) {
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

TEST_F(SoundTypeQuery, AShortAnswerPassesTheQueryOnToTheUsbManager) {
  // The USB manager holds type 2 first, so a fall-through to it shows in the result.
  ASSERT_EQ(ask_manager("\\\\.\\NvtUsbMgr", Request::SetSoundType, {2}, 1), std::vector<uint8_t>{1});
  std::vector<uint8_t> rs232_answer{1, 0};  // would read as type 1
  // The lambda captures rs232_answer by reference, so reassigning the vector below changes the
  // next answer.
  ScriptedManager rs232("NvtRs232D", [&](const ScriptedRequest&) { return rs232_answer; });
  EXPECT_EQ(Get_Sound_Type(), 2);
  // The RS232 manager was asked exactly once, with the sound type query.
  ASSERT_EQ(rs232.requests().size(), 1u);
  EXPECT_EQ(rs232.requests()[0].request, Request::GetSoundType);

  // A full answer decides, whatever the USB manager holds; any type but 2 is 1.
  rs232_answer = {7, 0, 0, 0};
  // 7 is not 2, so it reads as 1 even though the USB manager holds 2.
  EXPECT_EQ(Get_Sound_Type(), 1);
  rs232_answer = {2, 0, 0, 0};
  ASSERT_EQ(ask_manager("\\\\.\\NvtUsbMgr", Request::SetSoundType, {1}, 1), std::vector<uint8_t>{1});
  // The USB manager now holds 1, but the RS232 answer of 2 wins.
  EXPECT_EQ(Get_Sound_Type(), 2);

  // Nobody answers: 1.
  machine.stop_managers();
  rs232_answer = {};
  // With the managers stopped and an empty scripted answer, each query falls back: sound type 1,
  // frequency 0, right click status 0.
  EXPECT_EQ(Get_Sound_Type(), 1);
  EXPECT_EQ(Get_BuzzerFreq(), 0);
  EXPECT_EQ(Get_Manual_RightClick_Status(), 0);
}

TEST(ApiVersion, TextAndTerminatorWhateverTheLength) {
  // The length is ignored: a caller passing 0 or a short count still gets the text.
  for (const int length : {60, 8, 7, 6, 0, -1}) {
    std::array<char, 60> buffer{};
    buffer.fill('#');
    EXPECT_EQ(GetAPIVersion(200, buffer.data(), length), 1) << length;
    // The first nine bytes are compared: the seven characters, the terminator and an untouched #,
    // which shows exactly eight bytes are written.
    EXPECT_EQ(std::string(buffer.data(), 9), std::string("3.2.2.3\0#", 9)) << length;
  }
  EXPECT_EQ(GetAPIVersion(200, nullptr, 60), 0);
}

TEST(ApiVersion, TheLibraryFileCarriesTheSameVersion) {
  Dl_info info{};
  // dladdr names the file that holds the loaded GetAPIVersion, so the version resource read is
  // that of the library actually in use.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetAPIVersion), &info), 0);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(info.dli_fname, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(info.dli_fname, 0, size, block.data()));
  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixed, &length));
  const auto* version = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  // The high and low words of each half give 3.2 and 2.3, matching the text 3.2.2.3.
  EXPECT_EQ(version->dwFileVersionMS, 0x00030002u);
  EXPECT_EQ(version->dwFileVersionLS, 0x00020003u);
}

class DriverVersion : public LinkedMachineTest {
 protected:
  void SetUp() override {
    const auto drivers = machine.root() / "c" / "WINDOWS" / "system32" / "drivers";
    ASSERT_TRUE(kelc::write_version_file(drivers / "nvtusb.sys", 1, 0, 0, 12));
    ASSERT_TRUE(kelc::write_version_file(drivers / "NVTUSB64.sys", 2, 1, 0, 7));
    ASSERT_TRUE(kelc::write_version_file(drivers / "NvtRs232.sys", 10, 20, 300, 4000));
    // Plain text with no version record, under the 64-bit RS232 name.
    std::ofstream(drivers / "NvtRs232_64.sys") << "no version record here";
  }

  // The copied characters, up to the first byte left as it was.
  static std::string version(int handle, BYTE length) {
    // 61 zeroed bytes, so any copy of up to 60 characters ends at a zero and comes back as a
    // string.
    std::array<char, 61> buffer{};
    if (GetDriverVersion(handle, buffer.data(), length) != 1) return "<none>";
    return buffer.data();
  }
};

TEST_F(DriverVersion, TextFromTheDriverFileCopiedWithoutATerminator) {
  std::array<char, 12> buffer{};
  buffer.fill('#');
  EXPECT_EQ(GetDriverVersion(usb, buffer.data(), 60), 1);
  // Eight characters are copied, and the rest of the buffer keeps its #.
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "1.0.0.12####");
  // A length of 8 is just enough for the 8 characters of 1.0.0.12.
  EXPECT_EQ(version(usb, 8), "1.0.0.12");
  EXPECT_EQ(version(usb, 5), "<none>");  // 8 characters do not fit
  EXPECT_EQ(version(usb, 50), "2.1.0.7");  // 50 asks for the 64-bit file
  EXPECT_EQ(version(rs232, 60), "10.20.300.4000");
  EXPECT_EQ(version(rs232, 50), "<none>");  // a file without a version record
  // 150 is not an open handle.
  EXPECT_EQ(version(150, 60), "<none>");
  EXPECT_EQ(GetDriverVersion(usb, nullptr, 60), 0);
}

TEST_F(DriverVersion, AMissingDriverFileHasNoVersion) {
  // Without nvtusb.sys the USB handle has no version, even at length 60.
  std::filesystem::remove(machine.root() / "c" / "WINDOWS" / "system32" / "drivers" / "nvtusb.sys");
  EXPECT_EQ(version(usb, 60), "<none>");
}

}  // namespace
}  // namespace kelapi::test
