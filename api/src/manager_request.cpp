/*
 * Sends one request to a device manager as a single DeviceIoControl call, mapping the request to
 * its control code for this build's numbering. The byte count reported back is capped at the
 * output size. The Controller overload uses the manager handle that all connections of its
 * interface share.
 */
#include "manager_request.h"

#include <algorithm>

#include "library_state.h"

namespace kelapi {

HANDLE open_manager(const char* device_name) {
  return CreateFileA(device_name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

Reply send_request(HANDLE manager, Request request, std::span<const uint8_t> input,
                   std::span<uint8_t> output, Output kind) {
  const bool zeroed = kind == Output::Zeroed;
  // Output is cleared before the call and again on failure, so a zeroed caller never reads
  // leftover bytes.
  if (zeroed) std::fill(output.begin(), output.end(), uint8_t{0});
  const auto code = code_of(request, kBuildNumbering);
  // An unmapped request or a closed manager returns an empty Reply without calling the host.
  if (!code || manager == INVALID_HANDLE_VALUE) return {};

  DWORD returned = 0;
  // The host takes a writable pointer for the input but never writes it.
  const BOOL ok = DeviceIoControl(
      manager, *code, const_cast<uint8_t*>(input.data()), static_cast<DWORD>(input.size()),
      output.empty() ? nullptr : output.data(), static_cast<DWORD>(output.size()), &returned,
      nullptr);
  if (!ok) {
    if (zeroed) std::fill(output.begin(), output.end(), uint8_t{0});
    return {};
  }
  // The count is capped at the output size, so callers can compare it with their buffer size
  // directly.
  return {true, std::min<DWORD>(returned, static_cast<DWORD>(output.size()))};
}

Reply send_request(Controller controller, Request request, std::span<const uint8_t> input,
                   std::span<uint8_t> output, Output kind) {
  return send_request(manager_of(controller.interface).handle, request, input, output, kind);
}

}  // namespace kelapi
