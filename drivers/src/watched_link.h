// Wraps a controller's link and follows the frames written through it in a
// ParameterMirror, so the pointer knows the controller's calibration, hold
// time and display number however the controller is attached.
#pragma once

#include <functional>
#include <memory>

#include "controller_link.h"
#include "parameter_mirror.h"

namespace nvtmgr {

class WatchedLink final : public ControllerLink {
 public:
  WatchedLink(std::unique_ptr<ControllerLink> inner, const fwemu::EepromImage& eeprom)
      : inner_(std::move(inner)), words_(eeprom) {
    inner_->set_input_handler([this](std::span<const uint8_t> bytes) { deliver(bytes); });
  }

  const ParameterMirror& words() const { return words_; }
  // Told when the controller's EEPROM changed by what was written.
  void on_eeprom_changed(std::function<void(const fwemu::EepromImage&)> handler) {
    eeprom_changed_ = std::move(handler);
  }

  WriteResult write(std::span<const uint8_t> frame) override {
    const WriteResult result = inner_->write(frame);
    if (result != WriteResult::Written) return result;
    const fwemu::EepromImage before = words_.eeprom();
    words_.observe_written(frame);
    if (eeprom_changed_ && before != words_.eeprom()) eeprom_changed_(words_.eeprom());
    return result;
  }
  void pump() override { inner_->pump(); }
  int com_port() const override { return inner_->com_port(); }
  bool port_open() const override { return inner_->port_open(); }
  void release_port() override { inner_->release_port(); }
  bool reopen_port() override { return inner_->reopen_port(); }
  bool change_port(int com, uint32_t baud) override { return inner_->change_port(com, baud); }
  uint32_t right_click_hold_ms() const override { return words_.right_click_hold_ms(); }
  fwemu::Controller* model() override { return inner_->model(); }

 private:
  std::unique_ptr<ControllerLink> inner_;
  ParameterMirror words_;
  std::function<void(const fwemu::EepromImage&)> eeprom_changed_;
};

}  // namespace nvtmgr
