// Asking a controller over the library's raw channel and taking the reply as
// soon as it is whole: after the frame goes out, the read length is polled
// until a reply ending in 0x0D is waiting. The fixed wait the windows sleep
// through is only the time-out here, so an exchange lasts as long as the
// line and the controller take.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelc::cli {

using ReplyBytes = std::vector<std::uint8_t>;

// Flush, write 0x01 COMMAND 0x0D, then collect the reply; at the time-out
// returns what came so far (empty: nothing).
ReplyBytes ask(int handle, std::string_view command, std::uint32_t timeout_ms);

// A reply frame: 0x01 first, 0x0D last.
bool is_whole_reply(const ReplyBytes& reply);
// The acknowledge 0x01 "0" 0x0D.
bool is_acknowledge(const ReplyBytes& reply);
// 0x01, four upper-case hexadecimal digits, 0x0D: the word; nothing for
// anything else (lower-case digits included, which a controller never sends).
std::optional<std::uint16_t> parameter_word(const ReplyBytes& reply);

}  // namespace kelc::cli
