// The daemon has no speaker: a beep is written as "beep <freq> <duration>"
// to root/run/beep.log, one append per beep, where people and tests hear it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace nvtmgr {

bool log_beep(const std::filesystem::path& log, uint32_t frequency, uint32_t duration_ms);

}  // namespace nvtmgr
