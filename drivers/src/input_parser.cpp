/*
 * Each byte with bit 7 set starts a report; other bytes fill the open report or, when none is
 * open, go to the reply buffer.
 */
#include "input_parser.h"

namespace nvtmgr {

void InputParser::feed(std::span<const uint8_t> bytes, ReadBuffer& replies,
                       std::vector<TouchReport>& touches) {
  for (uint8_t byte : bytes) {
    if (byte & 0x80) {
      report_[0] = byte;
      filled_ = 1;
      continue;
    }
    if (filled_ == 0) {
      replies.append(byte);
      continue;
    }
    report_[filled_++] = byte;
    if (filled_ == report_.size()) {
      filled_ = 0;
      TouchReport r;
      r.down = (report_[0] & 0x01) != 0;
      // Each coordinate has seven bits per byte: bytes 0x05 then 0x01 give x = 5 + 128 = 133.
      r.x = static_cast<uint16_t>(report_[1] | (report_[2] << 7));
      r.y = static_cast<uint16_t>(report_[3] | (report_[4] << 7));
      touches.push_back(r);
    }
  }
}

}  // namespace nvtmgr
