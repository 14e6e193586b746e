/*
 * Keeps a copy of selected controller parameters by watching the bytes written to the controller.
 * observe_written collects each frame between 0x01 and 0x0D and passes it to on_frame. on_frame
 * edits the working set or the EEPROM image as the command says. load_working_set copies the
 * mirrored EEPROM words into the working set, and parameter reads from whichever copy holds the
 * asked address.
 */
#include "parameter_mirror.h"

#include <charconv>

namespace nvtmgr {
namespace {

constexpr uint8_t kFrameStart = 0x01;
constexpr uint8_t kFrameEnd = 0x0D;
constexpr size_t kMaxFrame = 64;

// The EEPROM word a working parameter is loaded from and stored into.
std::optional<int> mirrored_word(unsigned address) {
  switch (address) {
    case 0x01: return 25;
    case 0x02: return 26;
    case 0x03: return 27;
    case 0x05: return 29;
    default:
      // Working parameters 0x10..0x21 map to EEPROM words 1..18; for example, 0x12 gives word 3.
      if (address >= 0x10 && address <= 0x21) return static_cast<int>(address - 0x10 + 1);
      return std::nullopt;
  }
}

// EEPROM word addresses are offset by 0x80, so address 0x9E is word 0x1E.
bool is_eeprom_address(unsigned address) { return address >= 0x81 && address <= 0xBF; }

std::optional<unsigned> hex(std::string_view digits) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  // An empty string fails too, as does any trailing non-hex character, so "0G" is rejected.
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

ParameterMirror::ParameterMirror(const fwemu::EepromImage& eeprom) : eeprom_(eeprom) { load_working_set(); }

void ParameterMirror::load_working_set() {
  for (unsigned address = 0; address < working_.size(); ++address)
    if (const auto word = mirrored_word(address)) working_[address] = eeprom_[static_cast<size_t>(*word)];
}

void ParameterMirror::observe_written(std::span<const uint8_t> bytes) {
  for (const uint8_t b : bytes) {
    // A start byte restarts the frame even in the middle of one, discarding what was collected.
    if (b == kFrameStart) {
      partial_.clear();
      in_frame_ = true;
    } else if (!in_frame_) {
      continue;
    } else if (b == kFrameEnd) {
      in_frame_ = false;
      on_frame(std::string_view(reinterpret_cast<const char*>(partial_.data()), partial_.size()));
    } else if (partial_.size() < kMaxFrame) {
      partial_.push_back(b);
    } else {
      in_frame_ = false;  // the controller drops a frame this long as well
    }
  }
}

void ParameterMirror::on_frame(std::string_view command) {
  // PL stores each mirrored working parameter back into its EEPROM word.
  if (command == "PL") {
    for (unsigned address = 0; address < working_.size(); ++address)
      if (const auto word = mirrored_word(address)) eeprom_[static_cast<size_t>(*word)] = working_[address];
  } else if (command == "R") {
    load_working_set();
  } else if (command == "RD") {
    eeprom_ = fwemu::factory_eeprom();
    load_working_set();
  } else if (command.size() == 8 && command.starts_with("SP")) {
    const auto address = hex(command.substr(2, 2));
    const auto value = hex(command.substr(4, 4));
    if (!address || !value) return;
    if (mirrored_word(*address)) working_[*address] = static_cast<uint16_t>(*value);
    else if (is_eeprom_address(*address)) eeprom_[*address - 0x80] = static_cast<uint16_t>(*value);
  }
}

std::optional<uint16_t> ParameterMirror::parameter(uint8_t address) const {
  if (mirrored_word(address)) return working_[address];
  if (is_eeprom_address(address)) return eeprom_[static_cast<size_t>(address - 0x80)];
  return std::nullopt;
}

int ParameterMirror::display_number() const { return eeprom_[fwemu::eeprom_word_index::kSensorType] >> 12; }

}  // namespace nvtmgr
