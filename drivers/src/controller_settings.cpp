#include "controller_settings.h"

#include <utility>

namespace nvtmgr {
namespace {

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
      expand_{PersistedDword("Expand1", 0, is_expand_value), PersistedDword("Expand2", 0, is_expand_value),
              PersistedDword("Expand3", 0, is_expand_value), PersistedDword("Expand4", 0, is_expand_value)} {
  for (PersistedDword* v : {&rotation_, &report_mode_, &down_sound_, &up_sound_, &right_click_,
                            &double_click_, &multi_monitor_})
    v->load(store_);
  calibration_data_.load(store_);
  base_point_.load(store_);
  for (PersistedDword& v : expand_) v.load(store_);
}

}  // namespace nvtmgr
