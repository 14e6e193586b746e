#include "linked_link.h"

#include <cstdio>
#include <exception>

#include "kelc/host.h"

namespace nvtmgr {

LinkedLink::LinkedLink(const fwemu::ControllerDescription& description,
                       const std::filesystem::path& state_dir)
    : model_(description, state_dir), com_port_(description.com_port) {}

// The model keeps state files; when they fail, the frame fails, not the daemon.
WriteResult LinkedLink::write(std::span<const uint8_t> frame) {
  if (!port_open_ || model_.unplugged()) return WriteResult::NotConnected;
  try {
    const uint64_t now = kelc::now_ms();
    model_.receive(frame, now);
    deliver(model_.take_due(now));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nvtmgrd: %s: %s\n", model_.description().name.c_str(), e.what());
    return WriteResult::Failed;
  }
  return WriteResult::Written;
}

void LinkedLink::pump() {
  try {
    deliver(model_.take_due(kelc::now_ms()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nvtmgrd: %s: %s\n", model_.description().name.c_str(), e.what());
  }
}

bool LinkedLink::change_port(int com, uint32_t /*baud*/) {
  // The in-process line has no speed; only the number the library sees moves.
  com_port_ = com;
  port_open_ = true;
  return true;
}

uint32_t LinkedLink::right_click_hold_ms() const {
  // Parameter 0x02: high byte is the hold time in units of 8 ms.
  return static_cast<uint32_t>(model_.parameter(0x02) >> 8) * 8u;
}

}  // namespace nvtmgr
