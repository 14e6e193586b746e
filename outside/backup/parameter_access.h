// Reading and writing the controller's parameter words over the raw command
// channel, with the frames of the command protocol: "GP" AA, "SP" AA HHLL,
// and plain commands ("MI", "R"). Each exchange is retried a few times; a
// reply counts only when it is whole and well-formed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <protocol/exchange.h>

#include "backup_file.h"

namespace outside {

std::optional<ParameterWord> read_parameter(kelc::protocol::Channel& channel, uint8_t address);
// True once the controller acknowledged the word.
bool write_parameter(kelc::protocol::Channel& channel, uint8_t address, ParameterWord word);
// True once the controller acknowledged the command.
bool send_command(kelc::protocol::Channel& channel, std::string_view command);

// The address of backup word k (1..35): 0x80 + k.
inline uint8_t backup_word_address(int k) { return static_cast<uint8_t>(0x80 + k); }

}  // namespace outside
