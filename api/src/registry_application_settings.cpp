// Settings of the touch system as a whole in the older build: kept in the
// suite's registry key and announced to the companion service. The
// right-button program is started and stopped by the library itself.
#include <kelapi/kelapi.h>

#include <array>

#include "buzzer_range.h"
#include "companion.h"
#include "registry_key.h"

namespace kelapi {
namespace {

constexpr int kBuzzerSound = 1;
constexpr int kAudioSound = 2;
constexpr const char* kSoundTypeValue = "SoundType";
constexpr const char* kManualRightValue = "ManualRight";
constexpr const char* kRightButtonPathValue = "RButton Path";
constexpr const char* kRightButtonAutostart = "RButton Service";
constexpr size_t kRightButtonPathBytes = 255;

// The value is written first; the result says whether the service heard.
int write_and_announce(const char* name, int value, int lowest, int highest, Notice notice) {
  if (value < lowest || value > highest) return 0;
  if (!RegistryKey(kAppKey).write_dword(name, static_cast<DWORD>(value))) return 0;
  return notify_companion(notice) ? 1 : 0;
}

int read_value(const char* name) {
  const auto value = RegistryKey(kAppKey).read_dword(name);
  return value ? static_cast<int>(*value) : 0;
}

int start_right_button_program() {
  const RegistryKey app(kAppKey);
  // Without the suite's key there is no path, and nothing to start.
  std::array<char, kRightButtonPathBytes> path{};
  if (!app.read_text(kRightButtonPathValue, path)) return 0;
  STARTUPINFOA startup{};
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path.data(), nullptr, nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                      &startup, &process)) {
    return 0;
  }
  // The program lives on by itself; its handles are of no use here.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const RegistryKey autostart(kRunKey);
  if (autostart.is_open() && !autostart.write_text(kRightButtonAutostart, path.data())) return 0;
  return app.write_dword(kManualRightValue, 1) ? 1 : 0;
}

int stop_right_button_program() {
  HWND window = right_button_window();
  if (window == nullptr) return 0;
  SendMessageA(window, WM_DESTROY, 0, 0);
  const RegistryKey autostart(kRunKey);
  if (!autostart.delete_value(kRightButtonAutostart)) return 0;
  const RegistryKey app(kAppKey);
  // Without the suite's key the switch already reads as off.
  if (!app.is_open()) return 1;
  return app.write_dword(kManualRightValue, 0) ? 1 : 0;
}

}  // namespace
}  // namespace kelapi

// The service records the type it was told; nothing is written here.
extern "C" int WINAPI Set_Sound_Type(int type) {
  using namespace kelapi;
  if (type != kBuzzerSound && type != kAudioSound) return 0;
  return notify_companion(type == kAudioSound ? Notice::SoundTypeAudio : Notice::SoundTypeBuzzer) ? 1 : 0;
}

extern "C" int WINAPI Get_Sound_Type(void) {
  using namespace kelapi;
  const RegistryKey app(kAppKey);
  if (!app.is_open()) return 0;
  const auto type = app.read_dword(kSoundTypeValue);
  if (!type) {
    show_message("Error to Read Reg Value", "Message");
    return 0;
  }
  return *type == kBuzzerSound || *type == kAudioSound ? static_cast<int>(*type) : 0;
}

extern "C" int WINAPI Set_BuzzerFreq(int value) {
  using namespace kelapi;
  return write_and_announce(kBuzzerFreqValue, value, kMinBuzzerFreq, kMaxBuzzerFreq, Notice::BuzzerFrequency);
}

extern "C" int WINAPI Get_BuzzerFreq(void) { return kelapi::read_value(kelapi::kBuzzerFreqValue); }

extern "C" int WINAPI Set_BuzzerDuration(int value) {
  using namespace kelapi;
  return write_and_announce(kBuzzerDurationValue, value, kMinBuzzerDuration, kMaxBuzzerDuration,
                            Notice::BuzzerDuration);
}

extern "C" int WINAPI Get_BuzzerDuration(void) { return kelapi::read_value(kelapi::kBuzzerDurationValue); }

extern "C" int WINAPI Get_Manual_RightClick_Status(void) {
  using namespace kelapi;
  return read_value(kManualRightValue) == 1 ? 1 : 0;
}

// 1 or -1 starts the right-button program, anything else stops it.
extern "C" int WINAPI Set_MRightClick_App(int show) {
  using namespace kelapi;
  return show == 1 || show == -1 ? start_right_button_program() : stop_right_button_program();
}
