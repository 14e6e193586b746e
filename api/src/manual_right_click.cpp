// The manual right-click switch of both managers, and the value of a manual
// right-click event.
#include <kelapi/kelapi.h>

#include "broadcast.h"
#include "library_state.h"
#include "manager_request.h"
#include "packed_input.h"

#ifdef LEGACY_MANAGER_INTERFACE

// The controller list as it stands, one try at each manager. A call that
// reached no manager changed nothing and says so.
extern "C" int WINAPI SetManualRightClick(int on) {
  using namespace kelapi;
  const Broadcast managers;
  const auto input = PackedInput<1>{}.u8(on == 1 ? 1 : 0);
  return managers.send_setting(Request::SetManualRightClick, input.bytes()).reached ? 1 : 0;
}

// The older managers take the value alone, as a setting of the manager;
// 1 when a manager took it.
extern "C" int WINAPI SetManualRightEvent(int value) {
  using namespace kelapi;
  const Broadcast managers;
  const auto input = PackedInput<4>{}.u32(static_cast<uint32_t>(value));
  bool delivered = false;
  for (const Interface interface : Broadcast::kOrder) {
    if (!managers.is_open(interface)) continue;
    delivered |= send_request(managers.handle(interface), Request::SetManualRightEvent, input.bytes(), {}).ok;
  }
  return delivered ? 1 : 0;
}

#else

namespace kelapi {
namespace {

// The USB manager may still be coming up after a fresh discovery.
constexpr int kOpenAttempts = 4;
constexpr unsigned kRetrySleepMs = 100;
constexpr int kEventAttempts = 4;

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI SetManualRightClick(int on) {
  using namespace kelapi;
  GetExistControllers();
  const Broadcast managers({.usb_open_attempts = kOpenAttempts, .sleep_before_open_ms = kRetrySleepMs});
  const auto input = PackedInput<1>{}.u8(on == 1 ? 1 : 0);
  return managers.send_setting(Request::SetManualRightClick, input.bytes()).reached ? 1 : 0;
}

// The device is a controller handle: the value goes to the manager of its
// interface type, over the connection that handle holds.
extern "C" int WINAPI SetManualRightEvent(int value, int device) {
  using namespace kelapi;
  if (device == kInvalidController) return 0;
  const auto controller = controller_of(device);
  const HANDLE manager = controller ? manager_of(controller->interface).handle : INVALID_HANDLE_VALUE;
  const auto input = PackedInput<5>{}.u32(static_cast<uint32_t>(value)).u8(0);
  for (int attempt = 0; attempt < kEventAttempts; ++attempt) {
    Sleep(kRetrySleepMs);
    if (send_request(manager, Request::SetManualRightEvent, input.bytes(), {}).ok && controller)
      return controller->interface == Interface::Usb ? 2 : 1;
  }
  return 0;
}

#endif
