// The calibration capture a controller takes on "CA" and sends on "GC".
#pragma once

#include "fwemu/factory_eeprom.h"

#include <cstdint>
#include <vector>

namespace fwemu {

inline constexpr int kCaptureChannelsPerAxis = 42;

struct CalibrationCapture {
  std::vector<uint16_t> x;  // one level per X channel, 0..4095
  std::vector<uint16_t> y;
  bool operator==(const CalibrationCapture&) const = default;
};

// The levels follow the stored calibration: every channel of an axis sits at
// the mean of the nine calibration coordinates of that axis divided by 16,
// moved by a spread of -8..+8 drawn from a fixed pseudo-random sequence
// seeded by the calibration words, and clamped to 0..4095. The same EEPROM
// always gives the same capture.
CalibrationCapture capture_from_eeprom(const EepromImage& eeprom);

// The "GC" reply: 0x01, the x count and the y count as two hex digits each,
// then every value (x first) as three hex digits, each number with its
// lowest-order digit first, then 0x0D. Counts above 255 and values above
// 4095 do not fit the format and are cut to fit.
std::vector<uint8_t> encode_capture_reply(const CalibrationCapture& capture);

}  // namespace fwemu
