// Retried parameter reads and writes, as the settings exchanges make them:
// each try is one exchange of the raw channel, and the first reply
// that counts ends the tries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "exchange.h"

namespace kelapi {

// Longest reply the exchanges that read the waiting count accept.
inline constexpr size_t kMaxCountedReply = 128;

// "GP" through ExchangeFrame: a reply of 6..max_length bytes counts.
std::optional<uint16_t> read_parameter_framed(int handle, uint8_t address, int attempts,
                                              size_t max_length = kMaxReply);
// "GP" through ExchangeFrameAnyLength with the waiting count: a reply of
// 6..128 bytes counts.
std::optional<uint16_t> read_parameter_any_length(int handle, uint8_t address, int attempts);

// The frame through ExchangeFrame until a reply ends in the acknowledge.
bool acknowledged_framed(int handle, const CommandFrame& frame, int attempts);
// The frame through ExchangeFrameAnyLength until a reply of 3..128 bytes
// ends in the acknowledge.
bool acknowledged_any_length(int handle, const CommandFrame& frame, int attempts);

}  // namespace kelapi
