// Booting a machine's services: those that start with the system, and the
// demand-start drivers of present devices (their devices start them).
#include <kelc/host.h>

#include <cstring>

#include <winsvc.h>

#include "device_info_set.h"
#include "device_tree.h"
#include "service_config.h"
#include "service_runner.h"
#include "system_messages.h"
#include "text.h"

namespace kelc {

namespace {

// Device nodes are read once, and an unreadable tree counts as no devices. Each configured service
// is started only if it is a kernel or file system driver, is not already running, and either
// starts at boot, system or auto time (start values 0 to 2) or is demand-start and named
// case-insensitively by the Service value of a present device. ERROR_SERVICE_ALREADY_RUNNING
// counts as success. Every other error is returned with its system message text, trailing CR and
// LF stripped, and the loop goes on to the next service.
bool bound_to_present_device(const std::vector<detail::DeviceNodeRecord>& nodes,
                             std::string_view service) {
  for (const auto& node : nodes) {
    if (node.present() && detail::iequals(detail::string_of(node.find("Service")), service)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<ServiceStartFailure> start_auto_start_services() {
  std::vector<ServiceStartFailure> failures;
  const auto nodes = detail::read_device_nodes().value_or(std::vector<detail::DeviceNodeRecord>{});
  for (const detail::ServiceConfig& config : detail::read_all_service_configs()) {
    const bool drivers = config.type == SERVICE_KERNEL_DRIVER || config.type == SERVICE_FILE_SYSTEM_DRIVER;
    const bool wanted = config.start <= SERVICE_AUTO_START ||
                        (config.start == SERVICE_DEMAND_START && bound_to_present_device(nodes, config.name));
    if (!drivers || !wanted || detail::service_running(config.name)) continue;
    const DWORD error = detail::start_service_program(config);
    if (error == ERROR_SUCCESS || error == ERROR_SERVICE_ALREADY_RUNNING) continue;
    std::string reason(detail::system_message(error).value_or("unknown error"));
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    failures.push_back({config.name, error, reason});
  }
  return failures;
}

}  // namespace kelc
