// Captures the raw point of the first touch-down after it is armed, for the
// calibration requests. The point stays ready until the capture is armed
// again, so a caller may poll for it. A capture belongs to the client that
// armed it: when that client goes (a cancelled run), so does the capture,
// and the next touch reaches the pointer again.
#pragma once

#include <cstdint>

#include "input_parser.h"

namespace nvtmgr {

class PointCapture {
 public:
  void arm(uint8_t point_set, uint8_t index, uint64_t owner) {
    armed_ = true;
    owner_ = owner;
    ready_ = false;
    point_set_ = point_set;
    index_ = index;
    x_ = y_ = 0;
  }
  // True when this report was the one captured.
  bool offer(const TouchReport& report) {
    if (!armed_ || !report.down) return false;
    armed_ = false;
    ready_ = true;
    x_ = report.x;
    y_ = report.y;
    return true;
  }
  void disarm_for(uint64_t owner) {
    if (owner_ == owner) armed_ = false;
  }
  bool armed() const { return armed_; }
  bool ready() const { return ready_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  uint8_t point_set() const { return point_set_; }
  uint8_t index() const { return index_; }

 private:
  bool armed_ = false;
  uint64_t owner_ = 0;
  bool ready_ = false;
  uint8_t point_set_ = 0;
  uint8_t index_ = 0;
  int32_t x_ = 0;
  int32_t y_ = 0;
};

}  // namespace nvtmgr
