#include <protocol/wait.h>

#include <kelc/host.h>

#include <utility>

namespace kelc::protocol {
namespace {

WaitPump installed_pump;

}  // namespace

void install_wait_pump(WaitPump pump) { installed_pump = std::move(pump); }

// Waits on the host's monotonic millisecond clock, which never wraps, so a
// wait across midnight needs no correction and the resolution stays 1 ms all
// day long.
void waitms(std::uint16_t ms) {
  const std::uint64_t deadline = kelc::now_ms() + ms;
  for (std::uint64_t now = kelc::now_ms(); now < deadline; now = kelc::now_ms()) {
    if (installed_pump) {
      installed_pump(deadline);
    } else {
      kelc::advance_ms(deadline - now);
    }
  }
}

}  // namespace kelc::protocol
