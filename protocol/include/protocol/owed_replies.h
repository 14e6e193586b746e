// Replies a controller on a line the program holds itself still owes it.
// Frames carry no tag, so a reply that comes late cannot be told from the
// answer to the next frame: the program counts the frames it sent that the
// controller answers (all but the wake frame "Z") and the reply starts
// (0x01) it took, and before it sends a different frame it lets the owed
// replies in and drops them, within kReplyLifetimeMs of the last send. The
// same frame again needs no such wait: any of its replies answers it.
// (The library keeps the same count for the driver's channel.)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kelc::protocol {

inline constexpr std::uint64_t kReplyLifetimeMs = 1500;

class OwedReplies {
 public:
  // True when replies owed for another frame may still come at now_ms.
  bool must_settle_before(std::span<const std::uint8_t> frame, std::uint64_t now_ms) const;
  void sent(std::span<const std::uint8_t> bytes, std::uint64_t now_ms);
  void taken(std::span<const std::uint8_t> bytes);
  void forget() { count_ = 0; }

 private:
  unsigned count_ = 0;
  std::uint64_t last_sent_ms_ = 0;
  std::vector<std::uint8_t> frame_;
};

}  // namespace kelc::protocol
