// The millisecond wait that paces every controller exchange. It waits on the
// host clock (virtual in tests) and lets the program's installed pump run its
// events meanwhile, so a window stays responsive and uses no processor time
// while it waits.
#pragma once

#include <cstdint>
#include <functional>

namespace kelc::protocol {

// Runs the program's events until the host clock (kelc::now_ms) reaches the
// deadline. It may return earlier; waitms then calls it again. A pump must
// block or advance the clock, never return at once without either.
using WaitPump = std::function<void(std::uint64_t deadline_ms)>;

// Installs the pump; an empty one restores the plain host Sleep.
void install_wait_pump(WaitPump pump);

// Waits at least ms milliseconds of host time.
void waitms(std::uint16_t ms);

}  // namespace kelc::protocol
