// A controller whose firmware model runs inside the daemon. Its replies fall
// due on the machine clock (virtual in tests) as they would on a line of the
// controller's speed: never before the write request returns.
#pragma once

#include <filesystem>

#include "controller_link.h"
#include "fwemu/controller.h"

namespace nvtmgr {

class LinkedLink final : public ControllerLink {
 public:
  LinkedLink(const fwemu::ControllerDescription& description, const std::filesystem::path& state_dir);

  WriteResult write(std::span<const uint8_t> frame) override;
  void pump() override;

  int com_port() const override { return com_port_; }
  bool port_open() const override { return port_open_; }
  void release_port() override { port_open_ = false; }
  bool reopen_port() override { return port_open_ = true; }
  bool change_port(int com, uint32_t baud) override;

  uint32_t right_click_hold_ms() const override;
  fwemu::Controller* model() override { return &model_; }

 private:
  fwemu::Controller model_;
  int com_port_;
  bool port_open_ = true;
};

}  // namespace nvtmgr
