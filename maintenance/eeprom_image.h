// The editor's model of the controller's EEPROM: 65 words of a high and a
// low byte. Words 1..63 are the controller's; 0 and 64 never travel.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace romsmith {

struct EepromWord {
  std::uint8_t high = 0;
  std::uint8_t low = 0;

  std::uint16_t value() const { return static_cast<std::uint16_t>(high * 256 + low); }
  bool operator==(const EepromWord&) const = default;
};

inline constexpr int kImageEntries = 65;
inline constexpr int kFirstWord = 1;
inline constexpr int kLastWord = 63;
// Left out of the checksum and marked "* " in the list.
inline constexpr int kUncheckedWord = 23;
// "HID Setting": bit 0 of its low byte must stay 0 (NVT mode).
inline constexpr int kHidSettingWord = 62;

using EepromImage = std::array<EepromWord, kImageEntries>;

// Sum of both bytes of words 1..63 except word 23, modulo 65536.
std::uint16_t checksum(const EepromImage& image);
// The checksum as the window shows it: upper-case hexadecimal, no leading zeros.
std::string checksum_text(const EepromImage& image);

}  // namespace romsmith
