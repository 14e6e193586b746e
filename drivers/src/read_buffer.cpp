/*
 * Bytes are appended one at a time into a bounded deque; when it is full the oldest byte is
 * evicted, and every lost byte is counted. take drains from the front.
 */
#include "read_buffer.h"

#include <algorithm>

namespace nvtmgr {

void ReadBuffer::append(uint8_t byte) {
  if (capacity_ == 0) {
    ++dropped_;
    return;
  }
  // With capacity 3 holding a,b,c, appending d drops a and leaves b,c,d.
  if (bytes_.size() == capacity_) {
    bytes_.pop_front();
    ++dropped_;
  }
  bytes_.push_back(byte);
}

void ReadBuffer::append(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) append(b);
}

std::vector<uint8_t> ReadBuffer::take(size_t max) {
  const size_t n = std::min(max, bytes_.size());
  std::vector<uint8_t> out(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

}  // namespace nvtmgr
