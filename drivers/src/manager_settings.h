// Settings of the manager as a whole (the requests without a device number),
// kept under HKLM\SYSTEM\CurrentControlSet\Services\<service>\Parameters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "persisted_value.h"
#include "settings_store.h"

namespace nvtmgr {

// One display's place in the normalised 0..65535 desktop.
struct DisplayArea {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

class ManagerSettings {
 public:
  static constexpr int kMaxDisplays = 10;
  static constexpr uint32_t kDefaultBuzzerFreq = 1000;
  static constexpr uint32_t kDefaultBuzzerDuration = 10;
  static constexpr uint32_t kDefaultAutoWake = 0;
  static constexpr uint32_t kDefaultTimeout = 3000;

  explicit ManagerSettings(SettingsStore store);

  uint32_t sound_type() const { return sound_type_.value(); }
  void set_sound_type(uint32_t v) { sound_type_.set(store_, v); }
  uint32_t buzzer_freq() const { return buzzer_freq_.value(); }
  void set_buzzer_freq(uint32_t v) { buzzer_freq_.set(store_, v); }
  uint32_t buzzer_duration() const { return buzzer_duration_.value(); }
  void set_buzzer_duration(uint32_t v) { buzzer_duration_.set(store_, v); }
  // One switch for both REQ_SET_MANUAL_RIGHT_CLICK and ..._APP: the library
  // sets it through either and reads it back through REQ_GET_MANUAL_RIGHT_CLICK.
  bool manual_right_click() const { return manual_right_click_.value() != 0; }
  void set_manual_right_click(bool on) { manual_right_click_.set(store_, on ? 1 : 0); }
  bool multi_monitor_flag() const { return multi_monitor_flag_.value() != 0; }
  void set_multi_monitor_flag(bool on) { multi_monitor_flag_.set(store_, on ? 1 : 0); }
  // Not settable by request; an administrator may put them in the registry.
  uint32_t auto_wake() const { return auto_wake_.value(); }
  uint32_t timeout() const { return timeout_.value(); }

  // display 1..kMaxDisplays
  std::optional<DisplayArea> display_area(int display) const;
  void set_display_area(int display, const DisplayArea& area);

 private:
  SettingsStore store_;
  PersistedDword sound_type_;
  PersistedDword buzzer_freq_;
  PersistedDword buzzer_duration_;
  PersistedDword manual_right_click_;
  PersistedDword multi_monitor_flag_;
  PersistedDword auto_wake_;
  PersistedDword timeout_;
  std::array<PersistedBytes, kMaxDisplays> display_areas_;
};

}  // namespace nvtmgr
