// The bytes a controller sent that were not touch reports, waiting for
// REQ_READ. Bounded: when a reader falls behind, the oldest bytes go, so a
// chatty controller cannot grow the daemon without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace nvtmgr {

class ReadBuffer {
 public:
  static constexpr size_t kDefaultCapacity = 4096;

  explicit ReadBuffer(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  void append(std::span<const uint8_t> bytes);
  void append(uint8_t byte);
  // Removes and returns up to max bytes, oldest first.
  std::vector<uint8_t> take(size_t max);
  void clear() { bytes_.clear(); }
  size_t size() const { return bytes_.size(); }
  size_t dropped() const { return dropped_; }

 private:
  size_t capacity_;
  std::deque<uint8_t> bytes_;
  size_t dropped_ = 0;
};

}  // namespace nvtmgr
