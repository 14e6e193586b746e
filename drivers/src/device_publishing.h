// What the rest of the machine sees of the manager's controllers: a present
// device node per USB controller (found by SetupDi), an RS232_DEVICE<n>
// value per RS232 controller under HKLM\System\CurrentControlSet\Control\Nvt.
// Withdrawn at a clean shutdown.
#pragma once

#include <string>
#include <vector>

#include "manager.h"

namespace nvtmgr {

std::string usb_instance_id(const fwemu::ControllerDescription& controller);
std::vector<std::string> usb_hardware_ids(const fwemu::ControllerDescription& controller);

class DevicePublisher {
 public:
  explicit DevicePublisher(Role role) : role_(role) {}
  DevicePublisher(const DevicePublisher&) = delete;
  DevicePublisher& operator=(const DevicePublisher&) = delete;
  ~DevicePublisher() = default;

  // Throws std::runtime_error naming what could not be published.
  void publish(const Manager& manager);
  // Keeps an RS232 controller's value naming the port it is on now.
  void port_changed(const ControllerSession& controller);
  // Marks the USB nodes not present and removes the RS232 values.
  void withdraw();

 private:
  void write_rs232_value(const ControllerSession& controller);

  Role role_;
  std::vector<std::string> published_;  // instance ids or value names
};

}  // namespace nvtmgr
