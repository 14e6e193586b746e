// Everything the manager keeps about one controller: its link, the bytes
// waiting to be read, pen and capture state, the reporting switch and its
// persisted settings. Touch reports from the controller are routed here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "controller_link.h"
#include "controller_settings.h"
#include "fwemu/description.h"
#include "input_parser.h"
#include "point_capture.h"
#include "read_buffer.h"

namespace nvtmgr {

// What reached the system as pointer input.
struct PointerInput {
  uint64_t reports = 0;
  uint16_t last_x = 0;
  uint16_t last_y = 0;
  bool last_down = false;
};

class ControllerSession {
 public:
  ControllerSession(fwemu::ControllerDescription description, std::unique_ptr<ControllerLink> link,
                    ControllerSettings settings);
  ControllerSession(const ControllerSession&) = delete;
  ControllerSession& operator=(const ControllerSession&) = delete;

  const fwemu::ControllerDescription& description() const { return description_; }
  uint8_t device_number() const { return static_cast<uint8_t>(description_.device_number); }
  ControllerLink& link() { return *link_; }
  const ControllerLink& link() const { return *link_; }
  ControllerSettings& settings() { return settings_; }
  const ControllerSettings& settings() const { return settings_; }
  ReadBuffer& read_buffer() { return read_buffer_; }
  const ReadBuffer& read_buffer() const { return read_buffer_; }

  // Brings in what a linked controller has sent by now (late replies).
  void pump() { link_->pump(); }

  // The reporting switch: 0 lets touches through as pointer input; any
  // other value (the utility sends 2) holds them back. Not persisted: a
  // restarted manager always lets the panel work.
  uint8_t report_disable_flag() const { return report_disable_flag_; }
  void set_report_disable_flag(uint8_t flag) { report_disable_flag_ = flag; }
  bool reporting() const { return report_disable_flag_ == 0; }

  uint32_t up_event() const { return up_event_; }
  void set_up_event(uint32_t handle) { up_event_ = handle; }

  bool pen_up() const { return pen_up_; }
  // REQ_SET_CAL_POINT / REQ_GET_CAL_POINT (the library's calibration runs).
  PointCapture& cal_point() { return cal_point_; }
  // REQ_SET_CALIBRATION_POINT / REQ_GET_CALIBRATION_DATA.
  PointCapture& calibration_point() { return calibration_point_; }
  const PointerInput& pointer() const { return pointer_; }
  // Told of every report: withheld is true for one that does not reach the
  // system (taken by a capture, or the panel is disabled).
  using PointerHandler = std::function<void(const TouchReport& report, bool withheld)>;
  void on_pointer_input(PointerHandler handler) { pointer_handler_ = std::move(handler); }

 private:
  void on_input(std::span<const uint8_t> bytes);
  void on_touch(const TouchReport& report);

  fwemu::ControllerDescription description_;
  std::unique_ptr<ControllerLink> link_;
  ControllerSettings settings_;
  InputParser parser_;
  ReadBuffer read_buffer_;
  std::vector<TouchReport> touches_;
  uint8_t report_disable_flag_ = 0;
  uint32_t up_event_ = 0;
  bool pen_up_ = true;
  bool in_captured_stroke_ = false;
  PointCapture cal_point_;
  PointCapture calibration_point_;
  PointerInput pointer_;
  PointerHandler pointer_handler_;
};

}  // namespace nvtmgr
