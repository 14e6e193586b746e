// Suite settings in the older build: kept in the registry key NvtApp within
// their ranges, announced to the companion service "Sorvane Service" by
// control codes (which fail once the service is stopped), the sound type
// recorded by the service itself, beeps through the Windows Beep function,
// and the right-button program started and stopped by the library.
#include <kelc/host.h>
#include <kelc/message_box.h>

#include <array>
#include <string>
#include <vector>

#include "older_machine.h"

namespace kelapi::test {

namespace {

using kelc::MessageBoxRecorder;
using kelc::ShownMessage;

class OlderSettings : public OlderMachineTest {
 protected:
  // The lines the companion service logged, one per announcement it received.
  std::vector<std::string> notices() const { return run_log(machine, "companion.log"); }

  // Records every message box the library shows, so tests can require that none appeared.
  MessageBoxRecorder boxes;
};

// One edge of a setting's range. value_name picks both the registry value and the setter and
// getter pair, result is the setter's expected return, and notice is the one log line expected
// when the value is accepted.
struct BoundCase {
  const char* what;
  const char* value_name;
  int value;
  int result;
  const char* notice;  // logged by the service when the value was taken
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.what; }

class SettingBounds : public OlderSettings, public ::testing::WithParamInterface<BoundCase> {
 protected:
  // Any name other than the two buzzer values falls through to the touch access timeout, which is
  // how the "TimeOut" cases reach it.
  int set(const BoundCase& c) {
    const std::string name = c.value_name;
    if (name == "BuzzerFreq") return api.Set_BuzzerFreq(c.value);
    if (name == "BuzzerDuration") return api.Set_BuzzerDuration(c.value);
    return api.Set_Touch_Access_Timeout(static_cast<UINT>(c.value));
  }
  int get(const BoundCase& c) {
    const std::string name = c.value_name;
    if (name == "BuzzerFreq") return api.Get_BuzzerFreq();
    if (name == "BuzzerDuration") return api.Get_BuzzerDuration();
    return api.Touch_Access_Timeout();
  }
};

TEST_P(SettingBounds, ValuesInRangeAreWrittenAndAnnounced) {
  const BoundCase& c = GetParam();
  // Seeding 777 makes a rejected value visible: the registry and the getter must still show 777,
  // and no notice may be logged.
  set_registry_dword(kAppKey, c.value_name, 777);
  EXPECT_EQ(set(c), c.result);
  const DWORD expected = c.result == 1 ? static_cast<DWORD>(c.value) : 777u;
  EXPECT_EQ(registry_dword(kAppKey, c.value_name), expected);
  EXPECT_EQ(get(c), static_cast<int>(expected));
  EXPECT_EQ(notices(), c.result == 1 ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
  EXPECT_TRUE(boxes.shown().empty());
}

// Each range is inclusive and is probed at both edges and one step outside: frequency 37 to 32767,
// duration 5 to 1000, timeout 500 to 10000.
INSTANTIATE_TEST_SUITE_P(
    OlderSettings, SettingBounds,
    ::testing::Values(BoundCase{"frequency_36", "BuzzerFreq", 36, 0, ""},
                      BoundCase{"frequency_37", "BuzzerFreq", 37, 1, "control 224"},
                      BoundCase{"frequency_32767", "BuzzerFreq", 32767, 1, "control 224"},
                      BoundCase{"frequency_32768", "BuzzerFreq", 32768, 0, ""},
                      BoundCase{"duration_4", "BuzzerDuration", 4, 0, ""},
                      BoundCase{"duration_5", "BuzzerDuration", 5, 1, "control 225"},
                      BoundCase{"duration_1000", "BuzzerDuration", 1000, 1, "control 225"},
                      BoundCase{"duration_1001", "BuzzerDuration", 1001, 0, ""},
                      BoundCase{"timeout_499", "TimeOut", 499, 0, ""},
                      BoundCase{"timeout_500", "TimeOut", 500, 1, "control 230"},
                      BoundCase{"timeout_10000", "TimeOut", 10000, 1, "control 230"},
                      BoundCase{"timeout_10001", "TimeOut", 10001, 0, ""}),
    [](const auto& test) { return std::string(test.param.what); });

TEST_F(OlderSettings, GettersReadTheRegistryAsItStands) {
  set_registry_dword(kAppKey, "BuzzerDuration", 70000);  // whole, not cut to 16 bits
  EXPECT_EQ(api.Get_BuzzerDuration(), 70000);
  // A missing value reads as 0, with no message box.
  delete_registry_value(kAppKey, "BuzzerFreq");
  EXPECT_EQ(api.Get_BuzzerFreq(), 0);
  // Only a stored 1 reads as enabled; 0, 2 and a missing value all give 0.
  const std::vector<std::pair<std::optional<DWORD>, int>> manual_right = {{1, 1}, {0, 0}, {2, 0}, {std::nullopt, 0}};
  for (const auto& [stored, status] : manual_right) {
    if (stored) set_registry_dword(kAppKey, "ManualRight", *stored);
    else delete_registry_value(kAppKey, "ManualRight");
    EXPECT_EQ(api.Get_Manual_RightClick_Status(), status);
  }
  EXPECT_TRUE(boxes.shown().empty());
}

// Only types 1 and 2 are taken: 2 is announced as control 223 and 1 as control 222. Types 3 and 0
// return 0, send nothing and leave the type at 1.
TEST_F(OlderSettings, SoundTypeIsRecordedByTheService) {
  EXPECT_EQ(api.Get_Sound_Type(), 1);  // as the service starts out
  EXPECT_EQ(api.Set_Sound_Type(2), 1);
  EXPECT_EQ(registry_dword(kAppKey, "SoundType"), 2u);
  EXPECT_EQ(api.Get_Sound_Type(), 2);
  EXPECT_EQ(api.Set_Sound_Type(1), 1);
  EXPECT_EQ(api.Get_Sound_Type(), 1);
  EXPECT_EQ(api.Set_Sound_Type(3), 0);
  EXPECT_EQ(api.Set_Sound_Type(0), 0);
  EXPECT_EQ(notices(), (std::vector<std::string>{"control 223", "control 222"}));
  EXPECT_EQ(api.Get_Sound_Type(), 1);
  EXPECT_TRUE(boxes.shown().empty());
}

// A stored 3 reads as 0 silently; a missing value also reads as 0 but shows the error box, once.
TEST_F(OlderSettings, UnreadableSoundTypeIsSaidAndReadsAsNone) {
  set_registry_dword(kAppKey, "SoundType", 3);
  EXPECT_EQ(api.Get_Sound_Type(), 0);
  EXPECT_TRUE(boxes.shown().empty());
  delete_registry_value(kAppKey, "SoundType");
  EXPECT_EQ(api.Get_Sound_Type(), 0);
  EXPECT_EQ(boxes.shown(), (std::vector<ShownMessage>{{"Error to Read Reg Value", "Message", MB_OK}}));
}

// The buzzer and timeout values still reach the registry even though the calls return 0. The sound
// type, kept by the service, stays at 1.
TEST_F(OlderSettings, WithTheServiceStoppedValuesAreWrittenButTheCallsFail) {
  stop_companion_service();
  EXPECT_EQ(api.Set_BuzzerFreq(2000), 0);
  EXPECT_EQ(registry_dword(kAppKey, "BuzzerFreq"), 2000u);
  EXPECT_EQ(api.Set_BuzzerDuration(50), 0);
  EXPECT_EQ(registry_dword(kAppKey, "BuzzerDuration"), 50u);
  EXPECT_EQ(api.Set_Touch_Access_Timeout(700), 0);
  EXPECT_EQ(api.Touch_Access_Timeout(), 700);
  EXPECT_EQ(api.Set_Sound_Type(2), 0);
  EXPECT_EQ(api.Get_Sound_Type(), 1);
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(boxes.shown().empty());  // no message box in this build
}

// Only codes 128 to 255 reach the service and appear in its log. Codes 127 and 256 fail as invalid
// controls, a handle opened for status queries only is denied, and after the stop every code fails
// with the service not active.
TEST_F(OlderSettings, ControlServiceDeliversOnlyUserCodesToTheRunningService) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(manager, nullptr);
  SC_HANDLE service = OpenServiceA(manager, "Sorvane Service", SERVICE_ALL_ACCESS);
  SC_HANDLE query_only = OpenServiceA(manager, "Sorvane Service", SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status{};
  EXPECT_TRUE(ControlService(service, 128, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_TRUE(ControlService(service, 255, &status));
  EXPECT_FALSE(ControlService(service, 127, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
  EXPECT_FALSE(ControlService(service, 256, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));
  EXPECT_FALSE(ControlService(query_only, 224, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(notices(), (std::vector<std::string>{"control 128", "control 255"}));

  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_FALSE(ControlService(service, 224, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  CloseServiceHandle(query_only);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST(OlderSettingsWithoutService, NothingIsAnnouncedAndTheSuiteKeyIsNotMade) {
  // The description sets no companion, so the machine starts without the suite key and without the
  // service.
  kelc::test::TestMachine machine(older_description(R"("companion":"none")"));
  LoadedBuild build(kLegacyBuild);
  LegacyExports api(build);
  MessageBoxRecorder boxes;
  // No key: nothing to write into, nothing to read.
  EXPECT_EQ(api.Set_BuzzerFreq(1000), 0);
  EXPECT_EQ(registry_dword(kAppKey, "BuzzerFreq"), std::nullopt);
  EXPECT_EQ(api.Get_Sound_Type(), 0);
  EXPECT_EQ(api.Get_BuzzerFreq(), 0);
  EXPECT_EQ(api.Set_MRightClick_App(1), 0);
  // With the key but no service installed the value is written, unannounced.
  set_registry_dword(kAppKey, "SoundType", 2);
  EXPECT_EQ(api.Set_BuzzerFreq(1000), 0);
  EXPECT_EQ(registry_dword(kAppKey, "BuzzerFreq"), 1000u);
  // The sound type stays at the 2 written directly, since without a service nothing records the 1.
  EXPECT_EQ(api.Set_Sound_Type(1), 0);
  EXPECT_EQ(api.Get_Sound_Type(), 2);
  EXPECT_TRUE(run_log(machine, "companion.log").empty());
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(OlderSettings, BeepsPlayTheRegistryBuzzerThroughWindows) {
  set_registry_dword(kAppKey, "BuzzerDuration", 150);
  // The down beep plays the stored frequency and the up beep plays half of it, raised to 37 when
  // lower: 2000 gives 1000, 74 gives 37, and 70 gives 35, which is raised to 37.
  const std::vector<std::pair<DWORD, std::vector<std::string>>> cases = {
      {2000, {"beep 2000 150", "beep 1000 150"}},
      {74, {"beep 74 150", "beep 37 150"}},
      {70, {"beep 70 150", "beep 37 150"}}};
  for (const auto& [frequency, beeps] : cases) {
    std::filesystem::remove(machine.root() / "run" / "beep.log");
    set_registry_dword(kAppKey, "BuzzerFreq", frequency);
    const uint64_t start = kelc::now_ms();
    EXPECT_EQ(api.DownBeep(), 1);
    EXPECT_EQ(api.UpBeep(), 1);
    EXPECT_EQ(kelc::now_ms() - start, 300u) << "each beep lasts its duration";
    EXPECT_EQ(run_log(machine, "beep.log"), beeps);
  }
}

TEST_F(OlderSettings, BeepsWithoutAPlayableBuzzerAreNotPlayed) {
  std::filesystem::remove(machine.root() / "run" / "beep.log");
  delete_registry_value(kAppKey, "BuzzerFreq");
  set_registry_dword(kAppKey, "BuzzerDuration", 150);
  // A missing frequency and one above 32767, such as 40000, both give 0.
  EXPECT_EQ(api.DownBeep(), 0);
  set_registry_dword(kAppKey, "BuzzerFreq", 40000);
  EXPECT_EQ(api.DownBeep(), 0);
  set_registry_dword(kAppKey, "BuzzerFreq", 1000);
  set_registry_dword(kAppKey, "BuzzerDuration", 3600000);  // an hour: damaged
  const uint64_t start = kelc::now_ms();
  EXPECT_EQ(api.UpBeep(), 0);
  // The clock not moving shows that the damaged duration was refused before any wait.
  EXPECT_EQ(kelc::now_ms(), start);
  EXPECT_TRUE(run_log(machine, "beep.log").empty());
}

// ---- the right-button program ----------------------------------------------------

class RightButtonProgram : public OlderSettings {
 protected:
  // The program counts as running while a window titled RClick exists.
  static bool window_up() { return FindWindowA(nullptr, "RClick") != nullptr; }
};

TEST_F(RightButtonProgram, IsStartedAndStoppedWithItsAutostartEntry) {
  const auto path = registry_text(kAppKey, "RButton Path");
  ASSERT_TRUE(path);
  EXPECT_EQ(std::filesystem::path(*path).filename(), "kelc-rbutton");
  // Show values 1 and -1 both start the program. Each round starts it, checks the autostart entry
  // and ManualRight, then stops it again.
  for (const int show : {1, -1}) {
    EXPECT_EQ(api.Set_MRightClick_App(show), 1) << show;
    ASSERT_TRUE(wait_until(window_up)) << "the program did not open its window";
    // The autostart entry carries the same path as RButton Path.
    EXPECT_EQ(registry_text(kRunKey, "RButton Service"), path);
    EXPECT_EQ(registry_dword(kAppKey, "ManualRight"), 1u);
    EXPECT_EQ(api.Get_Manual_RightClick_Status(), 1);

    EXPECT_EQ(api.Set_MRightClick_App(0), 1);
    EXPECT_TRUE(wait_until([] { return !window_up(); })) << "the program did not end";
    EXPECT_EQ(registry_text(kRunKey, "RButton Service"), std::nullopt);
    EXPECT_EQ(registry_dword(kAppKey, "ManualRight"), 0u);
    EXPECT_EQ(api.Get_Manual_RightClick_Status(), 0);
  }
  // There is one destroy notice per stop, two rounds in all.
  EXPECT_EQ(notices(), (std::vector<std::string>{"destroy", "destroy"}));
}

// With no RClick window to close, the call returns 0 and leaves both the autostart entry and
// ManualRight as they were.
TEST_F(RightButtonProgram, StoppingWithoutItsWindowChangesNothing) {
  set_registry_text(kRunKey, "RButton Service", "somewhere");
  set_registry_dword(kAppKey, "ManualRight", 1);
  EXPECT_EQ(api.Set_MRightClick_App(0), 0);
  EXPECT_EQ(registry_text(kRunKey, "RButton Service"), "somewhere");
  EXPECT_EQ(registry_dword(kAppKey, "ManualRight"), 1u);
}

struct StartFailure {
  const char* what;
  // nullopt means the RButton Path value is deleted rather than set.
  std::optional<std::string> path;
};

void PrintTo(const StartFailure& c, std::ostream* out) { *out << c.what; }

class RightButtonStartFailures : public RightButtonProgram, public ::testing::WithParamInterface<StartFailure> {};

// A failed start must leave ManualRight absent, not written as 0, and must add no autostart entry.
TEST_P(RightButtonStartFailures, NothingIsRecordedWhenNothingStarted) {
  const StartFailure& c = GetParam();
  if (c.path) set_registry_text(kAppKey, "RButton Path", *c.path);
  else delete_registry_value(kAppKey, "RButton Path");
  EXPECT_EQ(api.Set_MRightClick_App(1), 0);
  EXPECT_FALSE(window_up());
  EXPECT_EQ(registry_text(kRunKey, "RButton Service"), std::nullopt);
  EXPECT_EQ(registry_dword(kAppKey, "ManualRight"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    OlderSettings, RightButtonStartFailures,
    ::testing::Values(StartFailure{"no_path", std::nullopt}, StartFailure{"no_such_program", "/nonexistent/rbutton"},
                      // 255 characters leave no room for the terminator in 255 bytes.
                      StartFailure{"path_too_long", "/" + std::string(254, 'r')}),
    [](const auto& test) { return std::string(test.param.what); });

}  // namespace
}  // namespace kelapi::test
