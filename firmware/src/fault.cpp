#include "fwemu/fault.h"

#include <array>
#include <utility>

namespace fwemu {
namespace {

constexpr std::array<std::pair<FaultMode, std::string_view>, 9> kNames{{
    {FaultMode::None, "none"},
    {FaultMode::Silent, "silent"},
    {FaultMode::Short, "short"},
    {FaultMode::Garbled, "garbled"},
    {FaultMode::Lowercase, "lowercase"},
    {FaultMode::Leading, "leading"},
    {FaultMode::Late, "late"},
    {FaultMode::Nak, "nak"},
    {FaultMode::Unplug, "unplug"},
}};

// Bytes put before a reply in the Leading mode: below 0x80 (so not a touch
// report) and not 0x01 (so not a frame start).
constexpr std::array<uint8_t, 2> kLeadingNoise{0x2A, 0x3F};
// Flipping these bits keeps a byte below 0x80 and always changes it.
constexpr uint8_t kGarbleBits = 0x15;

}  // namespace

std::string_view fault_name(FaultMode mode) {
  for (const auto& [m, name] : kNames)
    if (m == mode) return name;
  return "none";
}

std::optional<FaultMode> fault_from_name(std::string_view name) {
  for (const auto& [m, n] : kNames)
    if (n == name) return m;
  return std::nullopt;
}

std::vector<uint8_t> distort_reply(FaultMode mode, std::vector<uint8_t> reply, bool carries_hex) {
  switch (mode) {
    case FaultMode::None:
    case FaultMode::Late:
      return reply;
    case FaultMode::Silent:
    case FaultMode::Unplug:
      return {};
    case FaultMode::Short:
      reply.resize(reply.size() / 2);
      return reply;
    case FaultMode::Garbled:
      for (std::size_t i = 1; i + 1 < reply.size(); ++i) reply[i] = static_cast<uint8_t>(reply[i] ^ kGarbleBits);
      return reply;
    case FaultMode::Lowercase:
      if (carries_hex)
        for (std::size_t i = 1; i < reply.size(); ++i)
          if (reply[i] >= 'A' && reply[i] <= 'F') reply[i] = static_cast<uint8_t>(reply[i] - 'A' + 'a');
      return reply;
    case FaultMode::Leading:
      reply.insert(reply.begin(), kLeadingNoise.begin(), kLeadingNoise.end());
      return reply;
    case FaultMode::Nak:
      return {0x01, '1', 0x0D};
  }
  return reply;
}

}  // namespace fwemu
