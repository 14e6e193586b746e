/*
 * Counts replies that are still owed. sent adds each answered frame and restarts the lifetime
 * window, and taken subtracts one per 0x01 received. must_settle_before asks for a drain only
 * while replies are owed, the window is still open, and the new frame answers and differs from the
 * last one sent.
 */
#include <protocol/owed_replies.h>

#include <algorithm>

namespace kelc::protocol {
namespace {

constexpr std::uint8_t kFrameStart = 0x01;
constexpr std::uint8_t kFrameEnd = 0x0D;

unsigned answered_frames(std::span<const std::uint8_t> bytes) {
  unsigned frames = 0;
  auto start = std::find(bytes.begin(), bytes.end(), kFrameStart);
  while (start != bytes.end()) {
    const auto end = std::find(start + 1, bytes.end(), kFrameEnd);
    const auto next = std::find(start + 1, bytes.end(), kFrameStart);
    if (end == bytes.end()) break;
    // A frame counts only when its 0x0D comes before the next 0x01, and a bare "Z" between the
    // markers is the wake frame. For example, 0x01 G P 0 A 0x0D counts 1, while 0x01 Z 0x0D counts
    // 0.
    if (next > end && !(end - start == 2 && start[1] == 'Z')) ++frames;
    start = next;
  }
  return frames;
}

}  // namespace

bool OwedReplies::must_settle_before(std::span<const std::uint8_t> frame, std::uint64_t now_ms) const {
  // A clock earlier than the last send is treated like an expired window.
  if (count_ == 0 || now_ms >= last_sent_ms_ + kReplyLifetimeMs || now_ms < last_sent_ms_) return false;
  if (answered_frames(frame) == 0) return false;
  return !std::equal(frame.begin(), frame.end(), frame_.begin(), frame_.end());
}

void OwedReplies::sent(std::span<const std::uint8_t> bytes, std::uint64_t now_ms) {
  const unsigned frames = answered_frames(bytes);
  if (frames == 0) return;
  // Replies owed longer than their lifetime were lost.
  if (now_ms < last_sent_ms_ || now_ms >= last_sent_ms_ + kReplyLifetimeMs) count_ = 0;
  count_ += frames;
  last_sent_ms_ = now_ms;
  frame_.assign(bytes.begin(), bytes.end());
}

void OwedReplies::taken(std::span<const std::uint8_t> bytes) {
  const auto starts = static_cast<unsigned>(std::count(bytes.begin(), bytes.end(), kFrameStart));
  // The count stops at zero rather than wrapping when more starts arrive than were owed.
  count_ -= std::min(count_, starts);
}

}  // namespace kelc::protocol
