// The manager's copy of the controller words that shape pointer input: the
// calibration slots (working parameters 0x10..0x21), the right-click hold
// (0x02) and the display number (0x9E). The manager cannot ask the
// controller without disturbing its callers' exchanges, so it follows the
// frames they send: "SP" changes a word, "PL" stores the working set, "R"
// reloads it and "RD" restores the factory image, as the firmware does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fwemu/factory_eeprom.h"

namespace nvtmgr {

class ParameterMirror {
 public:
  // Starts from an EEPROM image, the working set loaded from it.
  explicit ParameterMirror(const fwemu::EepromImage& eeprom);

  // Bytes written to the controller, in any pieces.
  void observe_written(std::span<const uint8_t> bytes);

  // Working parameter 0x01..0x21 or EEPROM word address 0x81..0xBF; nullopt
  // for an address the mirror does not follow.
  std::optional<uint16_t> parameter(uint8_t address) const;

  const fwemu::EepromImage& eeprom() const { return eeprom_; }

  // The raw point of calibration slot 0..8.
  uint16_t slot_x(int slot) const { return working_[static_cast<size_t>(0x10 + 2 * slot)]; }
  uint16_t slot_y(int slot) const { return working_[static_cast<size_t>(0x11 + 2 * slot)]; }
  uint32_t right_click_hold_ms() const { return static_cast<uint32_t>(working_[0x02] >> 8) * 8u; }
  // High nibble of the high byte of 0x9E: 0 none, 1..9 the display number.
  int display_number() const;

 private:
  void on_frame(std::string_view command);
  void load_working_set();

  fwemu::EepromImage eeprom_{};
  std::array<uint16_t, 0x22> working_{};
  std::vector<uint8_t> partial_;
  bool in_frame_ = false;
};

}  // namespace nvtmgr
