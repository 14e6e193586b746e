// The touch settings of a backup, read from and written back through the
// Touch API library's exports.
#pragma once

#include <string>
#include <vector>

#include "backup_file.h"

namespace outside {

// Reads every setting and replaces an out-of-range reading by its default,
// as the utility's own backup does (report mode 1, sound type 2 for anything
// but 1, right-click time 1000, speed 6, area 6, rotation 0, frequency 1000,
// duration 10).
TouchSettings read_touch_settings(int handle);

// Writes every setting back; the report mode goes last, as it also lets the
// controller report touches again. Returns what could not be set, read back
// after writing (empty: all came back).
std::vector<std::string> apply_touch_settings(int handle, const TouchSettings& wanted);

// The settings that differ, by name.
std::vector<std::string> settings_differences(const TouchSettings& wanted, const TouchSettings& found);

}  // namespace outside
