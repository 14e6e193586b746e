/*
 * Builds one controller's persisted settings. Each value is named with its default and, for
 * DWORDs, a check, then all are loaded from the store in the constructor. The EEPROM copy is
 * stored as bytes and converted to and from 16-bit words here.
 */
#include "controller_settings.h"

#include <utility>

namespace nvtmgr {
namespace {

// Rotation is 0..3, report mode 1..3, switches are 0 or 1, multi-monitor is any byte, and expand
// values are 0..4095.
bool is_rotation(uint32_t v) { return v <= 3; }
bool is_report_mode(uint32_t v) { return v >= 1 && v <= 3; }
bool is_flag(uint32_t v) { return v <= 1; }
bool is_byte(uint32_t v) { return v <= 0xFF; }
bool is_expand_value(uint32_t v) { return v <= ControllerSettings::kMaxExpandValue; }

}  // namespace

ControllerSettings::ControllerSettings(SettingsStore store)
    : store_(std::move(store)),
      rotation_("Rotation", 0, is_rotation),
      report_mode_("ReportMode", 1, is_report_mode),
      down_sound_("DownSound", 0, is_flag),
      up_sound_("UpSound", 0, is_flag),
      right_click_("RightClick", 0, is_flag),
      double_click_("DoubleClick", 0, is_flag),
      multi_monitor_("MultiMonitor", 0, is_byte),
      calibration_data_("CalibrationData", kCalibrationDataSize),
      base_point_("BasePoint", kBasePointSize),
      controller_eeprom_("ControllerEeprom", sizeof(fwemu::EepromImage)),
      expand_{PersistedDword("Expand1", 0, is_expand_value), PersistedDword("Expand2", 0, is_expand_value),
              PersistedDword("Expand3", 0, is_expand_value), PersistedDword("Expand4", 0, is_expand_value)} {
  // Loading happens in the body, once store_ and every value member have been constructed.
  for (PersistedDword* v : {&rotation_, &report_mode_, &down_sound_, &up_sound_, &right_click_,
                            &double_click_, &multi_monitor_})
    v->load(store_);
  calibration_data_.load(store_);
  base_point_.load(store_);
  controller_eeprom_.load(store_);
  for (PersistedDword& v : expand_) v.load(store_);
}

std::optional<fwemu::EepromImage> ControllerSettings::controller_eeprom() const {
  // Nothing is returned until an image has been written at least once.
  if (!controller_eeprom_.stored()) return std::nullopt;
  const auto bytes = controller_eeprom_.value();
  fwemu::EepromImage image{};
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return image;
}

void ControllerSettings::set_controller_eeprom(const fwemu::EepromImage& image) {
  std::array<uint8_t, sizeof(fwemu::EepromImage)> bytes{};
  for (size_t i = 0; i < image.size(); ++i) {
    // Low byte first, matching the read above, so a stored image reads back unchanged.
    bytes[2 * i] = static_cast<uint8_t>(image[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(image[i] >> 8);
  }
  controller_eeprom_.set(store_, bytes);
}

}  // namespace nvtmgr
