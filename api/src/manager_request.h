// The one road to the device managers: every driver request of the library
// goes through send_request, with its code taken from the request table of
// the numbering the library is built for.
#pragma once

#include <cstdint>
#include <span>

#include <kelapi/request_codes.h>
#include <windows.h>

#include "controller_handle.h"

namespace kelapi {

struct Reply {
  bool ok = false;     // the DeviceIoControl result
  DWORD count = 0;     // bytes the manager returned; 0 when the request failed
};

// Opens a device manager as the managers expect to be opened.
HANDLE open_manager(const char* device_name);

// The library's own output buffers start zeroed, so a byte the manager did
// not write reads as 0. A caller's buffer is left as the caller gave it
// beyond what the manager wrote.
enum class Output { Zeroed, CallersBuffer };

// Sends one request. A failed request counts as no bytes returned; a
// request the build's numbering lacks, or a closed manager handle, fails
// without being sent.
Reply send_request(HANDLE manager, Request request, std::span<const uint8_t> input,
                   std::span<uint8_t> output, Output kind = Output::Zeroed);

// The same to the manager of the controller's interface type.
Reply send_request(Controller controller, Request request, std::span<const uint8_t> input,
                   std::span<uint8_t> output, Output kind = Output::Zeroed);

// The status rule most requests share: one byte came back and it is 1.
inline bool status_ok(const Reply& reply, std::span<const uint8_t> output) {
  return reply.count == 1 && !output.empty() && output[0] == 1;
}

}  // namespace kelapi
