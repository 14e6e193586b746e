// The manager as a whole: its role and request numbering, its controllers
// and the settings that belong to no single controller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "controller_session.h"
#include "kelapi/request_codes.h"
#include "manager_settings.h"

namespace nvtmgr {

enum class Role { Usb, Rs232 };

class Manager {
 public:
  using PortChanged = std::function<void(const ControllerSession&)>;

  Manager(Role role, kelapi::Numbering numbering, ManagerSettings settings,
          std::filesystem::path beep_log);

  Role role() const { return role_; }
  kelapi::Numbering numbering() const { return numbering_; }
  ManagerSettings& settings() { return settings_; }
  const std::filesystem::path& beep_log() const { return beep_log_; }

  void add_controller(std::unique_ptr<ControllerSession> controller);
  ControllerSession* find(uint8_t device_number);
  const std::vector<std::unique_ptr<ControllerSession>>& controllers() const { return controllers_; }

  // The value of REQ_SET_MANUAL_RIGHT_EVENT; an event belongs to its
  // process, so it is not kept across a restart.
  uint32_t manual_right_event() const { return manual_right_event_; }
  void set_manual_right_event(uint32_t value) { manual_right_event_ = value; }

  // The client whose request is being answered (0: none), and the end of
  // one: captures it armed are given up.
  uint64_t requesting_client() const { return requesting_client_; }
  void set_requesting_client(uint64_t id) { requesting_client_ = id; }
  void client_gone(uint64_t id) {
    for (auto& c : controllers_) {
      c->cal_point().disarm_for(id);
      c->calibration_point().disarm_for(id);
    }
  }

  // Told when a controller moved to another COM port.
  void on_port_changed(PortChanged handler) { port_changed_ = std::move(handler); }
  void port_changed(const ControllerSession& controller) {
    if (port_changed_) port_changed_(controller);
  }

 private:
  Role role_;
  kelapi::Numbering numbering_;
  ManagerSettings settings_;
  std::filesystem::path beep_log_;
  std::vector<std::unique_ptr<ControllerSession>> controllers_;
  uint32_t manual_right_event_ = 0;
  uint64_t requesting_client_ = 0;
  PortChanged port_changed_;
};

}  // namespace nvtmgr
