// The settings of one controller that outlive a restart of the daemon,
// kept under ...\Parameters\<CONTROLLER NAME>. Runtime state (pen, read
// buffer, captures, the reporting switch) lives in ControllerSession.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fwemu/factory_eeprom.h"
#include "persisted_value.h"
#include "settings_store.h"

namespace nvtmgr {

class ControllerSettings {
 public:
  static constexpr size_t kCalibrationDataSize = 24;
  static constexpr size_t kBasePointSize = 8;
  static constexpr uint32_t kMaxExpandValue = 4095;

  explicit ControllerSettings(SettingsStore store);

  uint8_t rotation() const { return static_cast<uint8_t>(rotation_.value()); }
  void set_rotation(uint8_t v) { rotation_.set(store_, v); }
  uint8_t report_mode() const { return static_cast<uint8_t>(report_mode_.value()); }
  void set_report_mode(uint8_t v) { report_mode_.set(store_, v); }
  bool down_sound() const { return down_sound_.value() != 0; }
  void set_down_sound(bool on) { down_sound_.set(store_, on ? 1 : 0); }
  bool up_sound() const { return up_sound_.value() != 0; }
  void set_up_sound(bool on) { up_sound_.set(store_, on ? 1 : 0); }
  bool right_click() const { return right_click_.value() != 0; }
  void set_right_click(bool on) { right_click_.set(store_, on ? 1 : 0); }
  bool double_click() const { return double_click_.value() != 0; }
  void set_double_click(bool on) { double_click_.set(store_, on ? 1 : 0); }
  uint8_t multi_monitor() const { return static_cast<uint8_t>(multi_monitor_.value()); }
  void set_multi_monitor(uint8_t v) { multi_monitor_.set(store_, v); }

  std::span<const uint8_t> calibration_data() const { return calibration_data_.value(); }
  void set_calibration_data(std::span<const uint8_t> v) { calibration_data_.set(store_, v); }
  std::span<const uint8_t> base_point() const { return base_point_.value(); }
  void set_base_point(std::span<const uint8_t> v) { base_point_.set(store_, v); }

  // The manager's copy of a controller's EEPROM (the one it follows for the
  // pointer), for a controller it cannot read at start (on a serial line).
  std::optional<fwemu::EepromImage> controller_eeprom() const;
  void set_controller_eeprom(const fwemu::EepromImage& image);

  // index 1..4
  uint32_t expand_value(int index) const { return expand_[static_cast<size_t>(index - 1)].value(); }
  void set_expand_value(int index, uint32_t v) { expand_[static_cast<size_t>(index - 1)].set(store_, v); }

 private:
  SettingsStore store_;
  PersistedDword rotation_;
  PersistedDword report_mode_;
  PersistedDword down_sound_;
  PersistedDword up_sound_;
  PersistedDword right_click_;
  PersistedDword double_click_;
  PersistedDword multi_monitor_;
  PersistedBytes calibration_data_;
  PersistedBytes base_point_;
  PersistedBytes controller_eeprom_;
  std::array<PersistedDword, 4> expand_;
};

}  // namespace nvtmgr
