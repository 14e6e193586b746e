/*
 * Makes the manager's controllers visible to the rest of the machine and takes them away again. In
 * the USB role, publish creates a present device node for each controller. In the RS232 role, it
 * writes a registry value named after the controller that holds its COM port name. published_
 * records each instance id or value name, so withdraw undoes just those. publish throws at the
 * first failure and keeps the entries made before it; withdraw logs failures, goes on, and clears
 * the list.
 */
#include "device_publishing.h"

#include "registry_writer.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "kelc/host.h"

namespace nvtmgr {
namespace {

constexpr const char* kRs232Key = "System\\CurrentControlSet\\Control\\Nvt";

// The key of the RS232 values, opened for one change.
class Rs232Key {
 public:
  // Opened anew for each change and closed by the destructor; on failure key_ stays null, which
  // every user checks.
  Rs232Key() {
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRs232Key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key_, nullptr) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  Rs232Key(const Rs232Key&) = delete;
  Rs232Key& operator=(const Rs232Key&) = delete;
  ~Rs232Key() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

std::string usb_instance_id(const fwemu::ControllerDescription& controller) {
  // For example pid "0001" and name "Pad" give "USB\VID_1391&PID_0001\Pad".
  return "USB\\VID_1391&PID_" + controller.pid + "\\" + controller.name;
}

std::vector<std::string> usb_hardware_ids(const fwemu::ControllerDescription& controller) {
  const std::string id = "USB\\Vid_1391&Pid_" + controller.pid;
  // The id with the revision comes first, then the plainer one.
  return {id + "&Rev_0100", id};
}

void DevicePublisher::publish(const Manager& manager) {
  for (const auto& controller : manager.controllers()) {
    if (role_ == Role::Usb) {
      kelc::DeviceNode node;
      node.instance_id = usb_instance_id(controller->description());
      node.hardware_ids = usb_hardware_ids(controller->description());
      node.service = "NvtUsb";
      node.class_name = "HIDClass";
      node.present = true;
      if (!kelc::publish_device_node(node))
        throw std::runtime_error("cannot publish the device node " + node.instance_id);
      published_.push_back(node.instance_id);
    } else {
      // Throws if the key cannot be opened or the value written, before the name is recorded.
      write_rs232_value(*controller);
      published_.push_back(controller->description().name);
    }
  }
}

void DevicePublisher::write_rs232_value(const ControllerSession& controller) {
  Rs232Key key;
  // Port 3 gives "COM3"; the size written includes the terminating NUL that REG_SZ data carries.
  const std::string data = "COM" + std::to_string(controller.link().com_port());
  const std::string& name = controller.description().name;
  if (!key.get() || RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
    throw std::runtime_error("cannot write " + name + " under HKLM\\" + kRs232Key);
}

void DevicePublisher::port_changed(const ControllerSession& controller) {
  // The USB role has no port value to keep up to date.
  if (role_ != Role::Rs232) return;
  // Through the writer: a locked registry must not hold the manager up.
  const std::string data = "COM" + std::to_string(controller.link().com_port());
  // The posted bytes include the terminating NUL, as in write_rs232_value.
  registry_writer().post(kRs232Key, controller.description().name, REG_SZ,
                         std::vector<uint8_t>(data.c_str(), data.c_str() + data.size() + 1));
}

void DevicePublisher::withdraw() {
  if (role_ == Role::Usb) {
    // A failure is only printed, so the remaining nodes are still withdrawn.
    for (const std::string& id : published_)
      if (!kelc::set_device_present(id, false)) std::fprintf(stderr, "nvtmgrd: cannot withdraw %s\n", id.c_str());
  } else {
    Rs232Key key;
    for (const std::string& name : published_)
      if (!key.get() || RegDeleteValueA(key.get(), name.c_str()) != ERROR_SUCCESS)
        std::fprintf(stderr, "nvtmgrd: cannot remove %s under HKLM\\%s\n", name.c_str(), kRs232Key);
  }
  // Emptied, so a later withdraw touches none of these entries again.
  published_.clear();
}

}  // namespace nvtmgr
