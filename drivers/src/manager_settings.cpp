/*
 * Loads the manager-wide settings from a SettingsStore when constructed and writes each back
 * through it when it changes. Seven dword settings start at their defaults, and a stored value
 * replaces a default only if it passes that setting's check. Ten display areas are each kept as 16
 * bytes holding four 32-bit integers, converted with the byte_codec helpers.
 */
#include "manager_settings.h"

#include <utility>

#include "byte_codec.h"

namespace nvtmgr {
namespace {

// SoundType accepts only 1 or 2, so any other stored value is ignored on load and the default 1
// stays.
bool is_sound_type(uint32_t v) { return v == 1 || v == 2; }
bool is_flag(uint32_t v) { return v <= 1; }

constexpr const char* kDisplayAreaNames[ManagerSettings::kMaxDisplays] = {
    "DisplayArea1", "DisplayArea2", "DisplayArea3", "DisplayArea4", "DisplayArea5",
    "DisplayArea6", "DisplayArea7", "DisplayArea8", "DisplayArea9", "DisplayArea10"};
// Four int32 fields at byte offsets 0, 4, 8 and 12.
constexpr size_t kDisplayAreaSize = 16;

// Builds the array element by element because PersistedBytes has no default constructor.
std::array<PersistedBytes, ManagerSettings::kMaxDisplays> display_area_values() {
  return {PersistedBytes(kDisplayAreaNames[0], kDisplayAreaSize), PersistedBytes(kDisplayAreaNames[1], kDisplayAreaSize),
          PersistedBytes(kDisplayAreaNames[2], kDisplayAreaSize), PersistedBytes(kDisplayAreaNames[3], kDisplayAreaSize),
          PersistedBytes(kDisplayAreaNames[4], kDisplayAreaSize), PersistedBytes(kDisplayAreaNames[5], kDisplayAreaSize),
          PersistedBytes(kDisplayAreaNames[6], kDisplayAreaSize), PersistedBytes(kDisplayAreaNames[7], kDisplayAreaSize),
          PersistedBytes(kDisplayAreaNames[8], kDisplayAreaSize), PersistedBytes(kDisplayAreaNames[9], kDisplayAreaSize)};
}

}  // namespace

ManagerSettings::ManagerSettings(SettingsStore store)
    : store_(std::move(store)),
      sound_type_("SoundType", 1, is_sound_type),
      buzzer_freq_("BuzzerFreq", kDefaultBuzzerFreq),
      buzzer_duration_("BuzzerDuration", kDefaultBuzzerDuration),
      manual_right_click_("ManualRightClick", 0, is_flag),
      multi_monitor_flag_("MultiMonitorFlag", 0, is_flag),
      auto_wake_("AutoWake", kDefaultAutoWake),
      timeout_("TimeOut", kDefaultTimeout),
      display_areas_(display_area_values()) {
  for (PersistedDword* v : {&sound_type_, &buzzer_freq_, &buzzer_duration_, &manual_right_click_,
                            &multi_monitor_flag_, &auto_wake_, &timeout_})
    v->load(store_);
  for (PersistedBytes& area : display_areas_) area.load(store_);
}

std::optional<DisplayArea> ManagerSettings::display_area(int display) const {
  // An out-of-range display number and an area never stored both give nullopt. Display 3 reads the
  // third slot, DisplayArea3.
  if (display < 1 || display > kMaxDisplays) return std::nullopt;
  const PersistedBytes& stored = display_areas_[static_cast<size_t>(display - 1)];
  if (!stored.stored()) return std::nullopt;
  const auto bytes = stored.value();
  return DisplayArea{read_i32(bytes, 0), read_i32(bytes, 4), read_i32(bytes, 8), read_i32(bytes, 12)};
}

void ManagerSettings::set_display_area(int display, const DisplayArea& area) {
  if (display < 1 || display > kMaxDisplays) return;
  std::vector<uint8_t> bytes;
  // A bad display number is ignored without error. Otherwise 16 bytes are built and set, and set
  // writes to the store only when they differ from the bytes already held.
  for (int32_t v : {area.x, area.y, area.width, area.height}) append_u32(bytes, static_cast<uint32_t>(v));
  display_areas_[static_cast<size_t>(display - 1)].set(store_, bytes);
}

}  // namespace nvtmgr
