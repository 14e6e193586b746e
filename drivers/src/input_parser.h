// Splits what a controller sends into touch reports and reply bytes. A byte
// with bit 7 set starts a 5-byte report (0x80 | down, x bits 0-6, x bits
// 7-13, y bits 0-6, y bits 7-13); every reply byte is below 0x80, so both
// can share one line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "read_buffer.h"

namespace nvtmgr {

struct TouchReport {
  uint16_t x = 0;
  uint16_t y = 0;
  bool down = false;
  bool operator==(const TouchReport&) const = default;
};

class InputParser {
 public:
  // Reply bytes go to replies; complete reports are appended to touches.
  // Bytes may come in any pieces; a report cut by the next report's first
  // byte is dropped.
  void feed(std::span<const uint8_t> bytes, ReadBuffer& replies, std::vector<TouchReport>& touches);

 private:
  std::array<uint8_t, 5> report_{};
  size_t filled_ = 0;  // bytes of the report collected so far; 0: none open
};

}  // namespace nvtmgr
