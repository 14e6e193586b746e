// Settings of the touch system as a whole, held by both managers and
// announced to the companion program: the touch sound, the buzzer, the
// manual right click; and the managers' own auto-wake and time-out.
#include <kelapi/kelapi.h>

#include "broadcast.h"
#include "companion.h"
#include "decorated_exports.h"
#include "packed_input.h"

namespace kelapi {
namespace {

constexpr uint32_t kBuzzerSound = 1;
constexpr uint32_t kAudioSound = 2;
constexpr WPARAM kStopRightButtonCommand = 132;

// A setting the managers refused did not change, so the companion is not
// told; a missing companion turns a made setting into 0 with a message.
int announce(const SettingOutcome& outcome, Notice notice, const char* message) {
  if (outcome.refused) return 0;
  if (notify_companion(notice)) return 1;
  show_message(message);
  return 0;
}

int set_u32(Request request, int value, Notice notice, const char* message) {
  const Broadcast managers;
  const auto input = PackedInput<4>{}.u32(static_cast<uint32_t>(value));
  return announce(managers.send_setting(request, input.bytes()), notice, message);
}

int query_low_16(Request request) {
  const auto value = Broadcast().query_u32(request);
  return value ? static_cast<int>(*value & 0xFFFFu) : 0;
}

uint8_t right_click_flag(int on) { return on == 1 || on == -1 ? 1 : 0; }

}  // namespace

int Set_Manual_RightClick_Status(int on) {
  const Broadcast managers;
  const auto input = PackedInput<1>{}.u8(right_click_flag(on));
  managers.send_setting(Request::SetManualRightClickApp, input.bytes());
  return 1;
}

}  // namespace kelapi

extern "C" int WINAPI Set_Sound_Type(int type) {
  using namespace kelapi;
  const Broadcast managers;
  const auto input = PackedInput<1>{}.u8(type == static_cast<int>(kAudioSound) ? kAudioSound : kBuzzerSound);
  const SettingOutcome outcome = managers.send_setting(Request::SetSoundType, input.bytes());
  if (type != static_cast<int>(kBuzzerSound) && type != static_cast<int>(kAudioSound)) return 0;
  return announce(outcome, type == static_cast<int>(kAudioSound) ? Notice::SoundTypeAudio : Notice::SoundTypeBuzzer,
                  "Can't modify sound type!!!");
}

extern "C" int WINAPI Get_Sound_Type(void) {
  using namespace kelapi;
  const auto type = Broadcast().query_u32(Request::GetSoundType);
  return type && *type == kAudioSound ? static_cast<int>(kAudioSound) : static_cast<int>(kBuzzerSound);
}

extern "C" int WINAPI Set_BuzzerFreq(int value) {
  using namespace kelapi;
  return set_u32(Request::SetBuzzerFreq, value, Notice::BuzzerFrequency, "Can't modify frequency!!!");
}

extern "C" int WINAPI Get_BuzzerFreq(void) {
  using namespace kelapi;
  const auto value = Broadcast().query_u32(Request::GetBuzzerFreq);
  return value ? static_cast<int>(*value) : 0;
}

extern "C" int WINAPI Set_BuzzerDuration(int value) {
  using namespace kelapi;
  return set_u32(Request::SetBuzzerDuration, value, Notice::BuzzerDuration, "Can't modify duration!!!");
}

extern "C" int WINAPI Get_BuzzerDuration(void) { return kelapi::query_low_16(kelapi::Request::GetBuzzerDuration); }

extern "C" int WINAPI Get_AutoWake(void) { return kelapi::query_low_16(kelapi::Request::GetAutoWake); }

// The managers' own time-out, not the access time-out in the registry.
extern "C" int WINAPI Get_TimeOut(void) { return kelapi::query_low_16(kelapi::Request::GetTimeout); }

extern "C" int WINAPI Get_Manual_RightClick_Status(void) {
  using namespace kelapi;
  const auto value = Broadcast().query_u32(Request::GetManualRightClick);
  return value ? static_cast<int>(*value) : 0;
}

extern "C" int WINAPI Set_MRightClick_App(int show) {
  using namespace kelapi;
  HWND window = right_button_window();
  if (window == nullptr) {
    show_message("Can't find RButton App!", "Kelc");
    return 0;
  }
  const uint8_t flag = right_click_flag(show);
  if (flag == 1) {
    ShowWindow(window, SW_SHOW);
  } else {
    SendMessageA(window, WM_COMMAND, kStopRightButtonCommand, 0);
  }
  const Broadcast managers;
  const auto input = PackedInput<1>{}.u8(flag);
  managers.send_setting(Request::SetManualRightClickApp, input.bytes());
  return 1;
}
