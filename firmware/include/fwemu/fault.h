// Fault modes of an emulated controller and what each does to a reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace fwemu {

enum class FaultMode {
  None,
  Silent,     // no reply at all
  Short,      // reply cut to its first half (at least one byte dropped)
  Garbled,    // reply bytes between the frame bytes changed
  Lowercase,  // hexadecimal digits in lower case
  Leading,    // two extra bytes before the reply
  Late,       // reply held back for delay_ms
  Nak,        // refusal 01 '1' 0D in place of the reply
  Unplug,     // nothing received or sent; the manager sees the device gone
};

struct Fault {
  FaultMode mode = FaultMode::None;
  int remaining = -1;     // frames still affected; -1: until cleared
  uint32_t delay_ms = 0;  // Late only
};

// The text form of a fault mode ("silent", "late", ...) and back.
std::string_view fault_name(FaultMode mode);
std::optional<FaultMode> fault_from_name(std::string_view name);

// The reply as a controller in this mode sends it. carries_hex: the reply
// holds hexadecimal digits (parameter words, capture data), the only bytes
// the Lowercase mode changes. Silent and Unplug give nothing; Late and None
// leave the bytes as they are (Late only moves them in time).
std::vector<uint8_t> distort_reply(FaultMode mode, std::vector<uint8_t> reply, bool carries_hex);

}  // namespace fwemu
