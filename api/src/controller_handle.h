// A controller handle is a number, not an object: 100 + n for RS232 device n,
// 200 + n for USB device n. Every per-controller export starts here.
#pragma once

#include <cstdint>
#include <optional>

namespace kelapi {

enum class Interface : uint8_t { Rs232 = 1, Usb = 2 };

inline constexpr int kRs232HandleBase = 100;
inline constexpr int kUsbHandleBase = 200;
inline constexpr int kDevicesPerInterface = 10;
inline constexpr int kInvalidController = -1;

struct Controller {
  Interface interface;
  uint8_t device;  // the first input byte of every per-controller request

  bool is_rs232() const { return interface == Interface::Rs232; }
};

constexpr std::optional<Controller> controller_of(int handle) {
  if (handle >= kRs232HandleBase && handle < kRs232HandleBase + kDevicesPerInterface)
    return Controller{Interface::Rs232, static_cast<uint8_t>(handle - kRs232HandleBase)};
  if (handle >= kUsbHandleBase && handle < kUsbHandleBase + kDevicesPerInterface)
    return Controller{Interface::Usb, static_cast<uint8_t>(handle - kUsbHandleBase)};
  return std::nullopt;
}

static_assert(controller_of(109)->device == 9);
static_assert(!controller_of(110));
static_assert(controller_of(200)->interface == Interface::Usb);

}  // namespace kelapi
