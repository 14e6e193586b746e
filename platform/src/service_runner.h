// Running a driver service: the program its driver file names, started with
// the machine root, recorded in run/pids/<service>.pid (so `kelc machine
// down` stops it with the rest of the machine) and stopped by signal.
#pragma once

#include <string_view>

#include <windows.h>

#include "service_config.h"

namespace kelc::detail {

bool service_running(std::string_view name);
// ERROR_SUCCESS once the program reported ready; ERROR_SERVICE_ALREADY_RUNNING,
// ERROR_SERVICE_DISABLED, ERROR_FILE_NOT_FOUND (no driver file),
// ERROR_BAD_EXE_FORMAT (it names no program), ERROR_MOD_NOT_FOUND (no such
// program), ERROR_PROCESS_ABORTED (it ended before ready),
// ERROR_SERVICE_REQUEST_TIMEOUT, ERROR_NOT_SUPPORTED (not a driver service).
DWORD start_service_program(const ServiceConfig& config);
// ERROR_SUCCESS once the program has ended; ERROR_SERVICE_NOT_ACTIVE when
// it was not running.
DWORD stop_service_program(std::string_view name);

}  // namespace kelc::detail
