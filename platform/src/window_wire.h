// The messages on a window's socket: one request message from the sender,
// one answer message from the window, on a SOCK_SEQPACKET connection per
// SendMessageA.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelc::detail {

inline constexpr uint32_t kWindowRequestMagic = 0x4B574D31;  // "KWM1"
inline constexpr uint32_t kWindowAnswerMagic = 0x4B574131;   // "KWA1"
// Larger WM_COPYDATA payloads are refused by the sender.
inline constexpr size_t kMaxCopyData = 64 * 1024;

struct WindowRequest {
  uint32_t magic;
  uint32_t msg;
  uint64_t wparam;
  int64_t lparam;
  uint64_t copy_tag;    // COPYDATASTRUCT::dwData (WM_COPYDATA only)
  uint32_t copy_size;   // bytes following the header (WM_COPYDATA only)
  uint32_t reserved;
};

struct WindowAnswer {
  uint32_t magic;
  uint32_t reserved;
  int64_t result;
};

}  // namespace kelc::detail
