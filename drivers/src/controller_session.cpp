#include "controller_session.h"

#include <utility>

namespace nvtmgr {

ControllerSession::ControllerSession(fwemu::ControllerDescription description,
                                     std::unique_ptr<ControllerLink> link, ControllerSettings settings)
    : description_(std::move(description)), link_(std::move(link)), settings_(std::move(settings)) {
  link_->set_input_handler([this](std::span<const uint8_t> bytes) { on_input(bytes); });
}

void ControllerSession::on_input(std::span<const uint8_t> bytes) {
  touches_.clear();
  parser_.feed(bytes, read_buffer_, touches_);
  for (const TouchReport& report : touches_) on_touch(report);
}

void ControllerSession::on_touch(const TouchReport& report) {
  pen_up_ = !report.down;
  const bool captured_cal = cal_point_.offer(report);
  const bool captured_calibration = calibration_point_.offer(report);
  if (captured_cal || captured_calibration) in_captured_stroke_ = true;
  // A touch taken for calibration is aimed at a target, not at the desktop:
  // none of its reports move the pointer, up to and including its pen-up.
  if (in_captured_stroke_) {
    if (!report.down) in_captured_stroke_ = false;
    if (pointer_handler_) pointer_handler_(report, true);
    return;
  }
  if (!reporting()) {
    if (pointer_handler_) pointer_handler_(report, true);
    return;
  }
  ++pointer_.reports;
  pointer_.last_x = report.x;
  pointer_.last_y = report.y;
  pointer_.last_down = report.down;
  if (pointer_handler_) pointer_handler_(report, false);
}

}  // namespace nvtmgr
