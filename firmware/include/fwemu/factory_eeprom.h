// The EEPROM image a controller leaves the factory with, and the word layout
// the programs of the suite rely on.
#pragma once

#include <array>
#include <cstdint>

namespace fwemu {

using EepromImage = std::array<uint16_t, 64>;  // word i at parameter address 0x80 + i

// Word indexes with a fixed meaning.
namespace eeprom_word_index {
inline constexpr int kFirstCalibration = 1;   // words 1..18: calibration slots 0..8, x then y
inline constexpr int kChecksum = 23;          // left out of the editor's checksum
inline constexpr int kOptionFlags = 24;       // 0x98 low bits 0..1: noise / acceleration flags
inline constexpr int kMeasureTime = 25;       // 0x99 high: measure time, low: in-focus
inline constexpr int kClickTiming = 26;       // 0x9A high: right-click hold (8 ms), low: double click
inline constexpr int kOutFocus = 27;          // 0x9B low: out-focus
inline constexpr int kTouchLevel = 28;        // 0x9C high: sensitivity 0..4, low 0x80
inline constexpr int kMeasureDelay = 29;      // 0x9D low: measure delay
inline constexpr int kSensorType = 30;        // 0x9E high nibble: display number; low: sensor flags
inline constexpr int kNoiseAcc = 31;          // 0x9F high: noise level, low: acceleration level
inline constexpr int kFirstFactoryDf = 36;    // words 36..53: factory calibration points
inline constexpr int kIdentification = 59;    // words 59..61: YM CS, S1 S2, S3 S4
inline constexpr int kHidSetting = 62;        // low bit 0 must stay 0
}  // namespace eeprom_word_index

// The factory image (table in factory_eeprom.cpp).
const EepromImage& factory_eeprom();

// The editor's checksum: the high and low bytes of words 1..63 except word
// 23, summed modulo 65536.
uint16_t eeprom_checksum(const EepromImage& image);

}  // namespace fwemu
