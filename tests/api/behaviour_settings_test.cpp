// Touch behaviour kept by the manager (rotation, sounds, the reporting
// switch, right click), the Windows double-click settings, and the manual
// right click of both managers.
#include <kelc/host.h>

#include <string>

#include "api_test_support.h"
#include "scripted_manager.h"

namespace kelapi::test {
namespace {

using Behaviour = LinkedMachineTest;

TEST_F(Behaviour, RotationIsKeptByTheManager) {
  // Each rotation from 0 to 3 is stored and read back. The loop ends on 2, which the refused 4
  // leaves in place.
  for (const BYTE rotation : {BYTE{3}, BYTE{0}, BYTE{1}, BYTE{2}}) {
    EXPECT_EQ(SetRotation(rs232, rotation), 1);
    EXPECT_EQ(GetRotation(rs232), rotation);
  }
  EXPECT_EQ(SetRotation(rs232, 4), 0);  // refused by the manager
  EXPECT_EQ(GetRotation(rs232), 2);
  // 150 is not an open handle: the set fails and the get returns 0.
  EXPECT_EQ(SetRotation(150, 1), 0);
  EXPECT_EQ(GetRotation(150), 0);
  EXPECT_EQ(GetRotation(usb), 0);  // each controller has its own
}

TEST_F(Behaviour, OnlyOneSwitchesASoundOn) {
  struct SoundCase {
    int down, up;
    int down_status, up_status;
  };
  // A sound switches on only for exactly 1: 2, -1 and 255 all read back 0, while the enable call
  // still returns 1.
  for (const SoundCase c : {SoundCase{1, 0, 1, 0}, SoundCase{2, 1, 0, 1}, SoundCase{-1, 1, 0, 1},
                            SoundCase{1, 1, 1, 1}, SoundCase{0, 255, 0, 0}}) {
    EXPECT_EQ(EnableDownSound(usb, c.down), 1);
    EXPECT_EQ(EnableUpSound(usb, c.up), 1);
    EXPECT_EQ(GetDownSoundStatus(usb), c.down_status) << c.down;
    EXPECT_EQ(GetUpSoundStatus(usb), c.up_status) << c.up;
  }
  EXPECT_EQ(EnableDownSound(150, 1), 0);
  EXPECT_EQ(GetDownSoundStatus(150), 0);
}

TEST_F(Behaviour, ReportingSwitchAndRightClickAreReadBack) {
  EXPECT_EQ(GetReportStatus(usb), 0);
  ASSERT_EQ(DisableTouchReport(usb, 2), 1);
  EXPECT_EQ(GetReportStatus(usb), 1);
  ASSERT_EQ(DisableTouchReport(usb, 0), 1);
  EXPECT_EQ(GetReportStatus(usb), 0);

  EXPECT_EQ(GetRightClickEnabled(rs232), 0);
  EXPECT_EQ(EnableRightClick(rs232, 1), 1);
  EXPECT_EQ(GetRightClickEnabled(rs232), 1);
  EXPECT_EQ(EnableRightClick(rs232, 0), 1);
  EXPECT_EQ(GetRightClickEnabled(rs232), 0);
  EXPECT_EQ(EnableRightClick(150, 1), 0);
  EXPECT_EQ(GetRightClickEnabled(150), 0);
}

TEST_F(Behaviour, DoubleClickIsWindowsOwnSettingSavedToTheProfile) {
  const std::string mouse_key = "Control Panel\\Mouse";
  // Reads a Mouse value as a C string, relying on the stored terminator. A missing value shows as
  // <missing>.
  const auto saved = [&](const char* name) {
    const auto data = registry_value(HKEY_CURRENT_USER, mouse_key, name);
    return data ? std::string(reinterpret_cast<const char*>(data->data())) : std::string("<missing>");
  };

  // Speed is in units of 100 ms: 5 sets a 500 ms double-click time, saved to the profile as the
  // text 500.
  EXPECT_EQ(SetDoubleClickSpeed(0, 5), 1);  // the handle is not used
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  EXPECT_EQ(saved("DoubleClickSpeed"), "500");
  // 0 and 11 are refused, and the time stays 500.
  EXPECT_EQ(SetDoubleClickSpeed(usb, 0), 0);
  EXPECT_EQ(SetDoubleClickSpeed(usb, 11), 0);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETDOUBLECLICKTIME, 550, nullptr, SPIF_UPDATEINIFILE));
  // 550 ms reads as speed 5, because the division by 100 rounds down. Even -1 as the handle gets
  // an answer.
  EXPECT_EQ(GetDoubleClickSpeed(-1), 5);

  EXPECT_EQ(SetDoubleClickArea(usb, 3), 1);
  // Area is in units of 10 pixels: 3 gives 30 on both axes, saved as the text 30.
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 30);
  EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 30);
  EXPECT_EQ(saved("DoubleClickWidth"), "30");
  EXPECT_EQ(saved("DoubleClickHeight"), "30");
  EXPECT_EQ(GetDoubleClickArea(usb), 3);
  // 0 and 7 are refused, and the metric stays 30.
  EXPECT_EQ(SetDoubleClickArea(usb, 0), 0);
  EXPECT_EQ(SetDoubleClickArea(usb, 7), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 30);

  struct AreaCase {
    UINT width, height;
    int area;
  };
  // In each case the area is the width divided by ten, rounded down: 4 gives 0, 30 gives 3, 69
  // gives 6. The height is never below the width in these cases.
  for (const AreaCase c : {AreaCase{4, 4, 0}, AreaCase{30, 40, 3}, AreaCase{69, 70, 6}}) {
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETDOUBLECLKWIDTH, c.width, nullptr, SPIF_UPDATEINIFILE));
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETDOUBLECLKHEIGHT, c.height, nullptr, SPIF_UPDATEINIFILE));
    EXPECT_EQ(GetDoubleClickArea(0), c.area) << c.width << "x" << c.height;
  }

  // Both calls answer 1 for a handle that isn't open, and turning double click off with 0 still
  // reads back 1.
  EXPECT_EQ(EnableDoubleClick(150, 0), 1);
  EXPECT_EQ(GetDoubleClickEnabled(150), 1);
}

TEST_F(Behaviour, ManualRightClickReachesBothManagers) {
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(SetManualRightClick(1), 1);
  EXPECT_EQ(kelc::now_ms() - start, 100u);  // the USB manager is opened after 100 ms
  // Both managers store ManualRightClick in their registry parameters.
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kUsbManagerKey, "ManualRightClick"), 1u);
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kRs232ManagerKey, "ManualRightClick"), 1u);
  EXPECT_EQ(Get_Manual_RightClick_Status(), 1);
  EXPECT_EQ(SetManualRightClick(2), 1);  // only 1 means on
  EXPECT_EQ(Get_Manual_RightClick_Status(), 0);
  // Turning it off also reaches the registry, as 0.
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kUsbManagerKey, "ManualRightClick"), 0u);
}

// A USB controller in the device tree whose manager does not answer.
class UsbManagerMissing : public LinkedMachineTest {
 protected:
  // Only RS232_DEVICE0 runs. The published node makes a USB device of the NvtUsb service visible
  // with no manager behind it.
  UsbManagerMissing() : LinkedMachineTest(description_of({R"("name":"RS232_DEVICE0")"})) {
    kelc::publish_device_node({"USB\\VID_1391&PID_1000\\7&1", {"USB\\Vid_1391&Pid_1000&Rev_0100", "USB\\Vid_1391&Pid_1000"},
                               "NvtUsb", "HIDClass", true});
  }
};

TEST_F(UsbManagerMissing, ManualRightClickTriesTheUsbManagerFourTimes) {
  uint64_t start = kelc::now_ms();
  EXPECT_EQ(SetManualRightClick(1), 1);  // the RS232 manager was reached
  // This takes 400 ms, against 100 ms when the USB manager answers: four tries. The call still
  // returns 1, because the RS232 manager took the value.
  EXPECT_EQ(kelc::now_ms() - start, 400u);
  EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kRs232ManagerKey, "ManualRightClick"), 1u);

  machine.stop_managers();
  start = kelc::now_ms();
  // With no manager at all the call returns 0, after the same 400 ms.
  EXPECT_EQ(SetManualRightClick(0), 0);
  EXPECT_EQ(kelc::now_ms() - start, 400u);
}

TEST_F(Behaviour, ManualRightEventGoesToTheManagerOfTheHandle) {
  uint64_t start = kelc::now_ms();
  // The USB handle returns 2 and the RS232 handle returns 1. Together the two calls take 200 ms on
  // the virtual clock.
  EXPECT_EQ(SetManualRightEvent(7, usb), 2);
  EXPECT_EQ(SetManualRightEvent(7, rs232), 1);
  EXPECT_EQ(kelc::now_ms() - start, 200u);
  start = kelc::now_ms();
  // -1 is refused at once, with no time passing.
  EXPECT_EQ(SetManualRightEvent(7, -1), 0);
  EXPECT_EQ(kelc::now_ms(), start);
  EXPECT_EQ(SetManualRightEvent(7, 150), 0);  // four tries at nothing
  EXPECT_EQ(kelc::now_ms() - start, 400u);
}

// Answers shorter than the request's layout count as "off".
class ShortAnswers : public ::testing::Test {
 protected:
  // Same setup as SoundTypeQuery: only USB_DEVICE0 runs, and an RS232_DEVICE0 value of 0 is
  // written before discovery. Unlike LinkedMachineTest, the constructor opens nothing.
  ShortAnswers() : machine(description_of({R"("name":"USB_DEVICE0")"})) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    const DWORD zero = 0;
    RegSetValueExA(key, "RS232_DEVICE0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
    RegCloseKey(key);
    GetExistControllers();
  }
  void TearDown() override { close_all_connections(); }

  kelc::test::TestMachine machine;
};

TEST_F(ShortAnswers, ShortAnswersCountAsOff) {
  // Every byte a 1, but one byte short of each layout.
  ScriptedManager rs232("NvtRs232D", [](const ScriptedRequest& r) -> std::optional<std::vector<uint8_t>> {
    if (r.request == Request::GetSoundStatus) return std::vector<uint8_t>{1};
    if (r.request == Request::GetRightClick) return std::vector<uint8_t>{1, 1, 1, 1};
    if (r.request == Request::GetReportStatus) return std::vector<uint8_t>{};
    if (r.request == Request::EnableUpSound) return std::vector<uint8_t>{};
    return std::nullopt;
  });
  const int handle = OpenController("RS232_DEVICE0");
  // This is the only connection, so it gets handle 100.
  ASSERT_EQ(handle, 100);
  EXPECT_EQ(GetDownSoundStatus(handle), 0);
  EXPECT_EQ(GetUpSoundStatus(handle), 0);
  EXPECT_EQ(GetRightClickEnabled(handle), 0);
  EXPECT_EQ(GetReportStatus(handle), 0);
  EXPECT_EQ(EnableUpSound(handle, 1), 0);
  const auto requests = rs232.requests();
  // There is one request for each of the five calls above.
  ASSERT_EQ(requests.size(), 5u);
  // The last request, from EnableUpSound, carries {0, 1}. Its empty answer makes the call return
  // 0.
  EXPECT_EQ(requests[4].input, (std::vector<uint8_t>{0, 1}));
  CloseController(handle);
}

}  // namespace
}  // namespace kelapi::test
