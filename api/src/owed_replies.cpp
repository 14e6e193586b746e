#include "owed_replies.h"

#include <kelapi/kelapi.h>

#include <algorithm>

namespace kelapi {
namespace {

constexpr char kFrameStart = '\x01';
constexpr char kFrameEnd = '\r';
constexpr size_t kKeptFrame = 16;  // longer frames never count as the same one

struct OwedReplies {
  uint16_t count = 0;
  uint64_t last_write_ms = 0;  // GetTickCount64 of the newest write that owes one
  bool silent = false;         // the last wait for a reply ran out
  uint8_t frame_length = 0;    // the frame the owed replies answer
  std::array<char, kKeptFrame> frame{};
};

// RS232 devices 0..9, then USB devices 0..9; static like all library state.
std::array<OwedReplies, 2 * kDevicesPerInterface> owed_table{};

OwedReplies& owed_of(const Controller& controller) {
  const size_t interface_base = controller.is_rs232() ? 0 : kDevicesPerInterface;
  return owed_table[interface_base + controller.device];
}

// A clock that went back (a new machine's virtual clock) ends it too.
bool lifetime_over(const OwedReplies& owed) {
  const uint64_t now = GetTickCount64();
  return now < owed.last_write_ms || now >= owed.last_write_ms + kReplyLifetimeMs;
}

bool same_frame(const OwedReplies& owed, std::span<const char> bytes) {
  return owed.frame_length != 0 && bytes.size() == owed.frame_length &&
         std::equal(bytes.begin(), bytes.end(), owed.frame.begin());
}

// Reads and drops what is waiting; false when nothing was.
bool drop_waiting(int handle) {
  if (ReadLength(handle) == 0) return false;
  std::array<char, 256> dropped{};
  return ReadBuffer(handle, dropped.data(), static_cast<int>(dropped.size())) > 0;
}

}  // namespace

unsigned answered_frames(std::span<const char> bytes) {
  unsigned frames = 0;
  for (auto start = std::find(bytes.begin(), bytes.end(), kFrameStart); start != bytes.end();
       start = std::find(start + 1, bytes.end(), kFrameStart)) {
    const auto end = std::find(start + 1, bytes.end(), kFrameEnd);
    if (end == bytes.end()) break;
    const bool wake = end - start == 2 && start[1] == 'Z';
    if (!wake && std::find(start + 1, end, kFrameStart) == end) ++frames;
  }
  return frames;
}

void settle_before_write(int handle, const Controller& controller, std::span<const char> bytes) {
  OwedReplies& owed = owed_of(controller);
  if (owed.count == 0 || same_frame(owed, bytes) || answered_frames(bytes) == 0) return;
  while (owed.count > 0 && !lifetime_over(owed))
    if (!drop_waiting(handle)) Sleep(kReplyPollMs);
  owed.count = 0;
}

void note_written(const Controller& controller, std::span<const char> bytes) {
  const unsigned frames = answered_frames(bytes);
  if (frames == 0) return;
  OwedReplies& owed = owed_of(controller);
  if (lifetime_over(owed)) owed.count = 0;  // replies owed longer than that were lost
  owed.count = static_cast<uint16_t>(std::min<unsigned>(owed.count + frames, UINT16_MAX));
  owed.last_write_ms = GetTickCount64();
  owed.frame_length = bytes.size() <= kKeptFrame ? static_cast<uint8_t>(bytes.size()) : 0;
  std::copy_n(bytes.begin(), owed.frame_length, owed.frame.begin());
}

void note_read(const Controller& controller, std::span<const char> bytes) {
  OwedReplies& owed = owed_of(controller);
  const auto starts = static_cast<uint16_t>(std::count(bytes.begin(), bytes.end(), kFrameStart));
  if (starts > 0) owed.silent = false;
  owed.count = static_cast<uint16_t>(owed.count - std::min(owed.count, starts));
}

void drain_before_flush(int handle, const Controller& controller) {
  if (owed_of(controller).count > 0) drop_waiting(handle);
}

void await_owed_reply(int handle) {
  const auto controller = controller_of(handle);
  if (!controller) return;
  OwedReplies& owed = owed_of(*controller);
  if (owed.count == 0 || owed.silent) return;
  UINT waiting = ReadLength(handle);
  if (waiting != 0) return;
  while (!lifetime_over(owed)) {
    Sleep(kReplyPollMs);
    const UINT now_waiting = ReadLength(handle);
    if (now_waiting != 0 && now_waiting == waiting) return;
    waiting = now_waiting;
  }
  owed.silent = waiting == 0;
}

}  // namespace kelapi
