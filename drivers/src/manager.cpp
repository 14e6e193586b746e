/*
 * Holds the manager's role, numbering, settings and beep log path, and owns its controller
 * sessions, which can be found by device number.
 */
#include "manager.h"

#include <utility>

namespace nvtmgr {

Manager::Manager(Role role, kelapi::Numbering numbering, ManagerSettings settings,
                 std::filesystem::path beep_log)
    : role_(role), numbering_(numbering), settings_(std::move(settings)), beep_log_(std::move(beep_log)) {}

void Manager::add_controller(std::unique_ptr<ControllerSession> controller) {
  controllers_.push_back(std::move(controller));
}

// Linear search where the first session with a matching number wins; nullptr if there is none.
ControllerSession* Manager::find(uint8_t device_number) {
  for (auto& c : controllers_)
    if (c->device_number() == device_number) return c.get();
  return nullptr;
}

}  // namespace nvtmgr
