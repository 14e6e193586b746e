#include "touch_settings_io.h"

#include <kelapi/binding.h>

namespace outside {
namespace {

int within_or(int value, int lo, int hi, int fallback) { return value >= lo && value <= hi ? value : fallback; }

int flag(int value) { return value != 0 ? 1 : 0; }
int low16_flag(int value) { return (value & 0xFFFF) != 0 ? 1 : 0; }

// The utility's hold-time rule, for comparing the controller's time with the file's.
int normalised_right_click_time(int milliseconds) { return within_or(milliseconds, 300, 1200, 1000); }

// The reporting switch the utility uses: 2 holds touches back, 0 lets them through.
constexpr BYTE kReportingOff = 2;
constexpr BYTE kReportingOn = 0;

}  // namespace

TouchSettings read_touch_settings(int handle) {
  namespace api = kelapi::bound;
  TouchSettings s;
  s.report_mode = within_or(api::GetReportMode(handle), 1, 3, 1);
  s.manual_right_click = flag(api::Get_Manual_RightClick_Status());
  s.sound_type = api::Get_Sound_Type() == 1 ? 1 : 2;
  s.right_click_time = normalised_right_click_time(api::GetRightClickTime(handle));
  s.right_click_enabled = low16_flag(api::GetRightClickEnabled(handle));
  s.double_click_speed = within_or(api::GetDoubleClickSpeed(handle), 1, 10, 6);
  s.double_click_area = within_or(api::GetDoubleClickArea(handle), 1, 6, 6);
  s.report_status = flag(api::GetReportStatus(handle));
  s.up_sound = low16_flag(api::GetUpSoundStatus(handle));
  s.down_sound = low16_flag(api::GetDownSoundStatus(handle));
  s.rotation = within_or(api::GetRotation(handle), 0, 3, 0);
  s.buzzer_frequency = within_or(api::Get_BuzzerFreq(), 200, 12000, 1000);
  s.buzzer_duration = within_or(api::Get_BuzzerDuration(), 5, 150, 10);
  return s;
}

std::vector<std::string> settings_differences(const TouchSettings& wanted, const TouchSettings& found) {
  struct Field {
    int TouchSettings::*value;
    const char* name;
  };
  static constexpr Field kFields[] = {
      {&TouchSettings::report_mode, "report mode"},
      {&TouchSettings::manual_right_click, "manual right click"},
      {&TouchSettings::sound_type, "sound type"},
      {&TouchSettings::right_click_time, "right-click time"},
      {&TouchSettings::right_click_enabled, "auto right click"},
      {&TouchSettings::double_click_speed, "double-click speed"},
      {&TouchSettings::double_click_area, "double-click area"},
      {&TouchSettings::report_status, "touch-report status"},
      {&TouchSettings::up_sound, "touch-up sound"},
      {&TouchSettings::down_sound, "touch-down sound"},
      {&TouchSettings::rotation, "rotation"},
      {&TouchSettings::buzzer_frequency, "buzzer frequency"},
      {&TouchSettings::buzzer_duration, "buzzer duration"},
  };
  std::vector<std::string> differences;
  for (const Field& f : kFields)
    if (wanted.*f.value != found.*f.value)
      differences.push_back(std::string(f.name) + " is " + std::to_string(found.*f.value) + " instead of " +
                            std::to_string(wanted.*f.value));
  return differences;
}

std::vector<std::string> apply_touch_settings(int handle, const TouchSettings& wanted) {
  namespace api = kelapi::bound;
  // Manager-wide settings: the broadcasts reach the managers of the listed
  // controllers. Their results also count the companion program's notice,
  // so the read-back below is what decides.
  api::SetManualRightClick(wanted.manual_right_click);
  api::Set_Sound_Type(wanted.sound_type);
  api::Set_BuzzerFreq(wanted.buzzer_frequency);
  api::Set_BuzzerDuration(wanted.buzzer_duration);

  api::SetRotation(handle, static_cast<BYTE>(wanted.rotation));
  api::EnableDownSound(handle, wanted.down_sound);
  api::EnableUpSound(handle, wanted.up_sound);
  api::EnableRightClick(handle, static_cast<BYTE>(wanted.right_click_enabled));
  api::SetDoubleClickSpeed(handle, static_cast<BYTE>(wanted.double_click_speed));
  api::SetDoubleClickArea(handle, static_cast<BYTE>(wanted.double_click_area));
  api::DisableTouchReport(handle, wanted.report_status != 0 ? kReportingOff : kReportingOn);
  // The hold time lives in parameter word 26, which the word restore has
  // already brought back; it is written only when the file says otherwise
  // (SetRightClickTime takes 400..1272 ms).
  if (normalised_right_click_time(api::GetRightClickTime(handle)) != wanted.right_click_time)
    api::SetRightClickTime(handle, wanted.right_click_time);
  api::SetReportMode(handle, static_cast<BYTE>(wanted.report_mode));

  return settings_differences(wanted, read_touch_settings(handle));
}

}  // namespace outside
