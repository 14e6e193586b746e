/*
 * Builds a deterministic calibration capture from the EEPROM's calibration words and encodes it as
 * a framed reply of hex digits. A seed mixed from the 18 words starting at kFirstCalibration
 * decides each channel's offset, so the same image always yields the same capture. The per-axis
 * base level is an average of that axis's stored words.
 */
#include "fwemu/calibration_capture.h"

#include <algorithm>

namespace fwemu {
namespace {

// splitmix64: small, well mixed and the same on every platform.
uint64_t mix(uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::vector<uint16_t> axis_levels(const EepromImage& eeprom, int axis, uint64_t seed) {
  unsigned sum = 0;
  for (int slot = 0; slot < 9; ++slot)
    sum += eeprom[eeprom_word_index::kFirstCalibration + 2 * slot + axis];
  // Sums the nine words of this axis, which interleave x and y, then divides by 9 and by 16. Nine
  // words of 32768 sum to 294,912, giving a base of 2048.
  const int base = static_cast<int>(sum / 9 / 16);
  std::vector<uint16_t> levels;
  levels.reserve(kCaptureChannelsPerAxis);
  for (int channel = 0; channel < kCaptureChannelsPerAxis; ++channel) {
    const uint64_t r = mix(seed ^ (static_cast<uint64_t>(axis) << 32 | static_cast<uint64_t>(channel)));
    // r % 17 - 8 gives an offset in -8..8, so a base of 2048 yields levels in 2040..2056; the
    // clamp keeps them within 12 bits.
    const int spread = static_cast<int>(r % 17) - 8;
    levels.push_back(static_cast<uint16_t>(std::clamp(base + spread, 0, 4095)));
  }
  return levels;
}

// Emits the low nibble first: 300 (0x12C) with 3 digits gives "C21".
void put_digits(std::vector<uint8_t>& out, unsigned value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < digits; ++i) {
    out.push_back(static_cast<uint8_t>(kHex[value & 0xF]));
    value >>= 4;
  }
}

}  // namespace

CalibrationCapture capture_from_eeprom(const EepromImage& eeprom) {
  uint64_t seed = 0;
  for (int i = 0; i < 18; ++i) seed = mix(seed ^ eeprom[eeprom_word_index::kFirstCalibration + i]);
  return {axis_levels(eeprom, 0, seed), axis_levels(eeprom, 1, seed)};
}

std::vector<uint8_t> encode_capture_reply(const CalibrationCapture& capture) {
  // Counts are capped at 255 and levels at 4095, so each fits its 2 or 3 hex digits.
  const std::size_t x_count = std::min<std::size_t>(capture.x.size(), 255);
  const std::size_t y_count = std::min<std::size_t>(capture.y.size(), 255);
  std::vector<uint8_t> out;
  // One start byte, two counts of 2 digits, 3 digits per level and one end byte.
  out.reserve(6 + 3 * (x_count + y_count));
  out.push_back(0x01);
  put_digits(out, static_cast<unsigned>(x_count), 2);
  put_digits(out, static_cast<unsigned>(y_count), 2);
  for (std::size_t i = 0; i < x_count; ++i) put_digits(out, std::min<unsigned>(capture.x[i], 4095), 3);
  for (std::size_t i = 0; i < y_count; ++i) put_digits(out, std::min<unsigned>(capture.y[i], 4095), 3);
  out.push_back(0x0D);
  return out;
}

}  // namespace fwemu
