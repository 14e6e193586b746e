// Connections: a controller name becomes a handle, and all connections of
// one interface type share one handle to that type's device manager.
#include <kelapi/kelapi.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "decorated_exports.h"
#include "library_state.h"
#include "manager_request.h"
#include "packed_input.h"

namespace kelapi {
namespace {

constexpr std::string_view kRs232Prefix = "RS232_DEVICE";
constexpr std::string_view kUsbPrefix = "USB_DEVICE";

int connect(ManagerConnection& manager, int handle) {
  // A name whose number lies outside 0..9 still yields its number, but no
  // connection: CloseController could never end it, and the shared manager
  // handle would stay open for good.
  if (!controller_of(handle)) return handle;
  if (manager.is_open()) {
    ++manager.connections;
    return handle;
  }
  manager.handle = open_manager(manager.device_name);
  if (!manager.is_open()) {
    manager.connections = 0;
    return kInvalidController;
  }
  manager.connections = 1;
  return handle;
}

void disconnect(ManagerConnection& manager) {
  if (manager.connections > 0) --manager.connections;
  if (manager.is_open() && manager.connections == 0) {
    CloseHandle(manager.handle);
    manager.handle = INVALID_HANDLE_VALUE;
  }
}

}  // namespace

BYTE SetUpEventHandle(void* handle, void* event) {
  const intptr_t value = reinterpret_cast<intptr_t>(handle);
  if (value < kRs232HandleBase || value >= kUsbHandleBase + kDevicesPerInterface) return 0;
  const auto controller = controller_of(static_cast<int>(value));
  if (!controller) return 0;
  // The manager keeps the event handle as a 32-bit value.
  const auto input = PackedInput<5>{}
                         .u8(controller->device)
                         .u32(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event)));
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::SetUpEvent, input.bytes(), {&status, 1});
  return reply.count == 1 ? status : 0;
}

}  // namespace kelapi

extern "C" int WINAPI OpenController(const char* name) {
  using namespace kelapi;
  if (name == nullptr) return kInvalidController;
  const size_t length = ::strnlen(name, kNameEntrySize);
  if (length > kMaxNameLength) return kInvalidController;
  const std::string_view wanted{name, length};

  LibraryState& state = library_state();
  for (size_t entry = 0; entry < state.controller_count && entry < kControllerEntries; ++entry) {
    const std::string_view known = name_in(state.controller_names[entry]);
    if (known != wanted) continue;
    // The number is read as atoi reads it: RS232_DEVICE12 gives 112.
    if (known.starts_with(kRs232Prefix))
      return connect(state.rs232, kRs232HandleBase + std::atoi(name + kRs232Prefix.size()));
    if (known.starts_with(kUsbPrefix))
      return connect(state.usb, kUsbHandleBase + std::atoi(name + kUsbPrefix.size()));
  }
  return kInvalidController;
}

extern "C" int WINAPI CloseController(int handle) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  disconnect(manager_of(controller->interface));
  return 1;
}

extern "C" int WINAPI DisableTouchReport(int handle, BYTE flag) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  const auto input = PackedInput<2>{}.u8(controller->device).u8(flag);
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::DisableTouchReport, input.bytes(), {&status, 1});
  return status_ok(reply, {&status, 1}) ? 1 : 0;
}
