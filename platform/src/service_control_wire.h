// The exchange on a service's control socket: one request (the control
// code), one answer (the handler's Win32 error code).
#pragma once

#include <cstdint>

namespace kelc::detail {

inline constexpr uint32_t kServiceControlMagic = 0x4B435343u;  // "CSCK"

struct ServiceControlRequest {
  uint32_t magic = kServiceControlMagic;
  uint32_t control = 0;
};

struct ServiceControlAnswer {
  uint32_t magic = kServiceControlMagic;
  uint32_t error = 0;
};

inline constexpr uint32_t kFirstUserControl = 128;
inline constexpr uint32_t kLastUserControl = 255;

inline bool is_user_control(uint32_t control) {
  return control >= kFirstUserControl && control <= kLastUserControl;
}

}  // namespace kelc::detail
