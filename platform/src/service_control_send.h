// Delivering a user-defined control code to a running Win32 service over
// its control socket (see kelc/service_host.h).
#pragma once

#include <string_view>

#include <windows.h>

namespace kelc::detail {

// The handler's answer (ERROR_SUCCESS when handled);
// ERROR_SERVICE_NOT_ACTIVE when nobody serves the socket,
// ERROR_SERVICE_CANNOT_ACCEPT_CTRL when the service is too busy to take it,
// ERROR_SERVICE_REQUEST_TIMEOUT when no answer comes.
DWORD send_service_control(std::string_view service_name, DWORD control);

}  // namespace kelc::detail
