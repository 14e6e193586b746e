// Settings of the whole touch system: broadcast to both managers and
// announced to the companion program, whose window records every notice.
// Without the companion the stated message box comes up and the setting
// reports 0, at once.
#include <kelc/host.h>
#include <kelc/message_box.h>

#include <string>

#include "api_test_support.h"
#include "companion_program.h"
#include "scripted_manager.h"

namespace kelapi::test {
namespace {

using kelc::MessageBoxRecorder;
using kelc::ShownMessage;

// This is the box the sound, buzzer and timeout setters show when the companion is missing:
// caption MyApp and a single OK button.
ShownMessage my_app(const char* text) { return {text, "MyApp", MB_OK}; }

// Sends a one-byte input and reads the four-byte answer as little-endian, so {2, 0, 0, 0} gives 2.
// A missing or short answer gives a fixed value that none of the equality checks expect.
uint32_t manager_value(const char* device, Request request) {
  const auto answer = ask_manager(device, request, {0}, 4);
  if (!answer || answer->size() != 4) return 0xDEADBEEF;
  return static_cast<uint32_t>((*answer)[0] | (*answer)[1] << 8 | (*answer)[2] << 16 | (*answer)[3] << 24);
}

class AppSettings : public LinkedMachineTest {
 protected:
  // Records the message boxes shown while the test runs, in order, for comparison at the end.
  MessageBoxRecorder boxes;
};

TEST_F(AppSettings, SoundTypeIsSetInBothManagersAndAnnounced) {
  CompanionProgram companion(machine);
  EXPECT_EQ(Set_Sound_Type(2), 1);
  EXPECT_EQ(Get_Sound_Type(), 2);
  EXPECT_EQ(manager_value("\\\\.\\NvtUsbMgr", Request::GetSoundType), 2u);
  EXPECT_EQ(manager_value("\\\\.\\NvtRs232D", Request::GetSoundType), 2u);
  EXPECT_EQ(Set_Sound_Type(1), 1);
  EXPECT_EQ(Get_Sound_Type(), 1);
  // Another type still sets the buzzer in the managers, but is not announced.
  ASSERT_EQ(Set_Sound_Type(2), 1);
  // Type 3 reaches the managers, but the call returns 0. Get_Sound_Type then reads 1, because any
  // stored type other than 2 reads as 1.
  EXPECT_EQ(Set_Sound_Type(3), 0);
  EXPECT_EQ(Get_Sound_Type(), 1);
  // There is one notice per announced type, in call order: 223 for type 2, 222 for type 1, then
  // 223 again. Type 3 adds none.
  EXPECT_EQ(companion.messages(), (std::vector<std::string>{"copydata 223", "copydata 222", "copydata 223"}));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AppSettings, BuzzerIsSetReadAndAnnounced) {
  CompanionProgram companion(machine);
  EXPECT_EQ(Set_BuzzerFreq(2500), 1);
  EXPECT_EQ(Get_BuzzerFreq(), 2500);
  EXPECT_EQ(Set_BuzzerDuration(40), 1);
  EXPECT_EQ(Get_BuzzerDuration(), 40);
  EXPECT_EQ(manager_value("\\\\.\\NvtRs232D", Request::GetBuzzerFreq), 2500u);
  // Values the managers refuse change nothing and are not announced.
  EXPECT_EQ(Set_BuzzerFreq(36), 0);
  EXPECT_EQ(Set_BuzzerDuration(0), 0);
  EXPECT_EQ(Get_BuzzerFreq(), 2500);
  EXPECT_EQ(Get_BuzzerDuration(), 40);
  // 224 follows the frequency change and 225 the duration change. The two refused values add
  // nothing.
  EXPECT_EQ(companion.messages(), (std::vector<std::string>{"copydata 224", "copydata 225"}));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AppSettings, WithoutTheCompanionTheManagersKeepTheValueAndTheCallSaysSo) {
  // The test runs on the virtual clock, so an unchanged now_ms proves that none of the failing
  // setters waited.
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(Set_Sound_Type(2), 0);
  EXPECT_EQ(Set_BuzzerFreq(3000), 0);
  EXPECT_EQ(Set_BuzzerDuration(60), 0);
  EXPECT_EQ(kelc::now_ms(), start);
  EXPECT_EQ(boxes.shown(), (std::vector<ShownMessage>{my_app("Can't modify sound type!!!"),
                                                      my_app("Can't modify frequency!!!"),
                                                      my_app("Can't modify duration!!!")}));
  // The managers were set before the announcement failed, so the values read back even though each
  // setter returned 0.
  EXPECT_EQ(Get_Sound_Type(), 2);
  EXPECT_EQ(Get_BuzzerFreq(), 3000);
  EXPECT_EQ(Get_BuzzerDuration(), 60);
}

TEST_F(AppSettings, QueriesReadTheRs232ManagerFirstAndTakeTheStatedBits) {
  // Values an administrator left in the RS232 manager's settings.
  machine.stop_managers();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRs232ManagerKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : {std::pair{"AutoWake", DWORD{0x12345}}, std::pair{"TimeOut", DWORD{0x10BB8}},
                                    std::pair{"BuzzerDuration", DWORD{0x20032}}, std::pair{"BuzzerFreq", DWORD{0x101B8}}}) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
  machine.start_managers();
  // Each query keeps only some bits of the stored DWORD: 0x12345 reads 0x2345 and 0x10BB8 reads
  // 0x0BB8 (the low 16 bits), and 0x20032 reads 0x32, while the frequency comes back whole.
  EXPECT_EQ(Get_AutoWake(), 0x2345);
  EXPECT_EQ(Get_TimeOut(), 0x0BB8);
  EXPECT_EQ(Get_BuzzerDuration(), 0x32);
  EXPECT_EQ(Get_BuzzerFreq(), 0x101B8);  // all 32 bits
  // The USB manager does not hold the RS232 key's value, so the answers above came from the RS232
  // manager.
  EXPECT_NE(manager_value("\\\\.\\NvtUsbMgr", Request::GetAutoWake), 0x12345u);
}

TEST_F(AppSettings, ManualRightClickStatusIsPublishedUnderItsDecoratedName) {
  // Loads a reference of its own to look up the decorated export. The FreeLibrary at the end drops
  // only that reference.
  HMODULE library = LoadLibraryA("kelapi");
  const auto set_status = reinterpret_cast<KelapiSetManualRightClickStatus>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, KELAPI_SET_MANUAL_RIGHT_CLICK_STATUS_EXPORT)));
  ASSERT_NE(set_status, nullptr);
  struct Case {
    int on;
    int status;
  };
  // -1 reads back as on and 2 as off, so the status is neither "any nonzero" nor "exactly 1". The
  // setter returns 1 for every case.
  for (const Case c : {Case{1, 1}, Case{0, 0}, Case{-1, 1}, Case{2, 0}}) {
    EXPECT_EQ(set_status(c.on), 1);
    EXPECT_EQ(Get_Manual_RightClick_Status(), c.status) << c.on;
    EXPECT_EQ(manager_value("\\\\.\\NvtUsbMgr", Request::GetManualRightClick), static_cast<uint32_t>(c.status));
  }
  FreeLibrary(library);
}

TEST_F(AppSettings, RightButtonProgramIsShownOrStoppedAndTheManagersTold) {
  CompanionProgram companion(machine);
  // Both -1 and 1 bring up the program (show 5), and 0 sends command 132 0. -1 turns the status on
  // and 0 turns it off.
  EXPECT_EQ(Set_MRightClick_App(-1), 1);
  EXPECT_EQ(Get_Manual_RightClick_Status(), 1);
  EXPECT_EQ(Set_MRightClick_App(0), 1);
  EXPECT_EQ(Get_Manual_RightClick_Status(), 0);
  EXPECT_EQ(Set_MRightClick_App(1), 1);
  EXPECT_EQ(companion.messages(), (std::vector<std::string>{"show 5", "command 132 0", "show 5"}));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(AppSettings, MissingRightButtonProgramChangesNothing) {
  // Without the program the call returns 0, shows a box captioned Kelc rather than MyApp, and
  // leaves the status off.
  EXPECT_EQ(Set_MRightClick_App(1), 0);
  EXPECT_EQ(boxes.shown(), (std::vector<ShownMessage>{{"Can't find RButton App!", "Kelc", MB_OK}}));
  EXPECT_EQ(Get_Manual_RightClick_Status(), 0);
}

class AccessTimeout : public AppSettings {
 protected:
  // The key under which the library reads and writes TimeOut. The tests create it themselves when
  // they need it.
  static constexpr const char* kAppKey = "SYSTEM\\CurrentControlSet\\Control\\NvtApp";
  static void create_app_key() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(AccessTimeout, TheLibraryDoesNotCreateTheKey) {
  CompanionProgram companion(machine);
  // With no key the setter returns 0, the getter returns 0, no TimeOut value appears and the
  // companion hears nothing.
  EXPECT_EQ(Set_Touch_Access_Timeout(1000), 0);
  EXPECT_EQ(Touch_Access_Timeout(), 0);
  EXPECT_FALSE(registry_value(HKEY_LOCAL_MACHINE, kAppKey, "TimeOut"));
  EXPECT_TRUE(companion.messages().empty());
}

TEST_F(AccessTimeout, BoundsAreCheckedBeforeAnythingIsWritten) {
  create_app_key();
  CompanionProgram companion(machine);
  EXPECT_EQ(Touch_Access_Timeout(), 0);
  // 499 and 10001 sit just outside the accepted 500 to 10000, and 0 and the largest UINT are
  // refused too. None of them writes TimeOut.
  for (const UINT refused : {499u, 10001u, 0u, 0xFFFFFFFFu}) EXPECT_EQ(Set_Touch_Access_Timeout(refused), 0);
  EXPECT_FALSE(registry_value(HKEY_LOCAL_MACHINE, kAppKey, "TimeOut"));
  for (const UINT accepted : {500u, 10000u}) {
    EXPECT_EQ(Set_Touch_Access_Timeout(accepted), 1);
    EXPECT_EQ(registry_dword(HKEY_LOCAL_MACHINE, kAppKey, "TimeOut"), accepted);
    EXPECT_EQ(Touch_Access_Timeout(), static_cast<int>(accepted));
  }
  // Only the two accepted writes are announced, each as copydata 230.
  EXPECT_EQ(companion.messages(), (std::vector<std::string>{"copydata 230", "copydata 230"}));
}

TEST_F(AccessTimeout, WithoutTheCompanionTheValueStaysWritten) {
  create_app_key();
  // The value is written before the announcement fails, so the setter returns 0 and shows a box,
  // yet the getter reads 700.
  EXPECT_EQ(Set_Touch_Access_Timeout(700), 0);
  EXPECT_EQ(boxes.shown(), (std::vector<ShownMessage>{my_app("Can't modify timeout!!!")}));
  EXPECT_EQ(Touch_Access_Timeout(), 700);
}

TEST_F(AccessTimeout, AValueOfAnotherTypeReadsAsMissing) {
  create_app_key();
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kAppKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // A REG_SZ "700" with its terminator is four bytes, the same size as a DWORD. The getter still
  // reads 0, so the type is checked and not only the size.
  RegSetValueExA(key, "TimeOut", 0, REG_SZ, reinterpret_cast<const BYTE*>("700"), 4);
  RegCloseKey(key);
  EXPECT_EQ(Touch_Access_Timeout(), 0);
}

}  // namespace
}  // namespace kelapi::test
