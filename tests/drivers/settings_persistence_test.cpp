// Settings outlive a restart of the manager; runtime state does not.
#include <gtest/gtest.h>

#include <optional>

#include "daemon_process.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

using kelapi::Request;

// One row pairs a setter request and its input with the getter that reads the value back, the
// output capacity to ask for, and the bytes expected after the restart.
struct Setting {
  const char* what;
  Request set;
  Bytes set_input;
  Request get;
  Bytes get_input;
  DWORD capacity;
  Bytes expected;
};

TEST(SettingsPersistence, SurviveARestart) {
  using R = Request;
  // The right-click row has no expected bytes because it is checked by a single byte below;
  // per-device rows lead their input with device index 1.
  const std::vector<Setting> settings = {
      {"rotation", R::SetRotation, {1, 3}, R::GetRotation, {1}, 1, {3}},
      {"report mode", R::SetReportMode, {1, 2}, R::GetReportMode, {1}, 1, {2}},
      {"sounds", R::EnableUpSound, {1, 1}, R::GetSoundStatus, {1}, 2, {0, 1}},
      {"right click", R::EnableRightClick, {1, 1}, R::GetRightClick, {1}, 5, {}},
      {"expand value", R::SetExpandValue, concat({{1, 3}, u32_bytes(77)}), R::GetExpandValue, {1, 3}, 4, u32_bytes(77)},
      {"base point", R::SetBasePoint, concat({{1}, u32_bytes(1000), u32_bytes(3000)}), R::GetBasePoint, {1}, 8,
       concat({u32_bytes(1000), u32_bytes(3000)})},
      {"multi-monitor flag", R::AskMmFlag, {0}, R::QueryMmSet, {0}, 4, {1, 0, 0, 0}},
      {"sound type", R::SetSoundType, {2}, R::GetSoundType, {0}, 4, u32_bytes(2)},
      {"buzzer frequency", R::SetBuzzerFreq, u32_bytes(3000), R::GetBuzzerFreq, {0}, 4, u32_bytes(3000)},
      {"buzzer duration", R::SetBuzzerDuration, u32_bytes(60), R::GetBuzzerDuration, {0}, 4, u32_bytes(60)},
      {"manual right click", R::SetManualRightClickApp, {1}, R::GetManualRightClick, {0}, 4, u32_bytes(1)},
  };
  // Only USB_DEVICE1 exists, matching the registry key checked after the first manager stops.
  TestRoot root(machine({{{"name", "USB_DEVICE1"}}}));
  {
    // The inner scope stops the first manager and drops its client before the registry is read and
    // a second manager starts.
    DaemonProcess daemon(root, "usb");
    ManagerClient client;
    for (const Setting& s : settings) {
      // Setters are asked for one output byte, and only the ok flag is checked.
      const Reply reply = client.call(s.set, s.set_input, 1);
      ASSERT_TRUE(reply.ok) << s.what;
    }
    // Disabling touch reports is runtime state: it answers 1 here, and the final check expects a
    // restarted manager to report 0.
    ASSERT_EQ(client.call(R::DisableTouchReport, {1, 2}, 1).out, Bytes{1});
    ASSERT_EQ(daemon.stop(), 0);
  }
  // The paths show rotation kept under the device's own key and the buzzer frequency under the
  // shared Parameters key.
  EXPECT_EQ(registry_dword("SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters\\USB_DEVICE1", "Rotation"), 3u);
  EXPECT_EQ(registry_dword("SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters", "BuzzerFreq"), 3000u);

  DaemonProcess restarted(root, "usb");
  ManagerClient client;
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.what);
    const Reply reply = client.call(s.get, s.get_input, s.capacity);
    ASSERT_TRUE(reply.ok);
    // For GetRightClick only byte 4 of the five requested is compared; at() throws if the reply is
    // shorter.
    if (s.get == R::GetRightClick)
      EXPECT_EQ(reply.out.at(4), 1);
    else
      EXPECT_EQ(reply.out, s.expected);
  }
  EXPECT_EQ(client.call(R::GetReportStatus, {1}, 1).out, Bytes{0}) << "a restarted manager lets touches through";
}

// Before the manager starts, ReportMode holds an out-of-range 9 and Rotation holds a string rather
// than a DWORD. The manager must answer the defaults, 1 and 0, instead.
TEST(SettingsPersistence, DamagedValuesFallBackToDefaults) {
  TestRoot root(machine({{{"name", "USB_DEVICE0"}}}));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\NvtUsb\\Parameters\\USB_DEVICE0",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const uint32_t bad_mode = 9;
  RegSetValueExA(key, "ReportMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&bad_mode), sizeof(bad_mode));
  // A length of 2 covers the character and its terminating NUL.
  RegSetValueExA(key, "Rotation", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2);
  RegCloseKey(key);

  DaemonProcess daemon(root, "usb");
  ManagerClient client;
  EXPECT_EQ(client.call(Request::GetReportMode, {0}, 1).out, Bytes{1});
  EXPECT_EQ(client.call(Request::GetRotation, {0}, 1).out, Bytes{0});
}

}  // namespace
}  // namespace drivers_test
