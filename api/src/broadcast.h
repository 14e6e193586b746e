// The broadcast: how an export without a controller handle reaches the
// device managers. The managers are opened for the interface types in the
// controller list as the last GetExistControllers left it (the list is not
// refreshed), with handles of the call's own that close when it ends. A
// setting goes to the RS232 manager, then to the USB manager; a query asks
// the RS232 manager first, and the first fitting answer decides.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <kelapi/request_codes.h>

#include "controller_handle.h"
#include "manager_request.h"
#include "owned_manager.h"

namespace kelapi {

struct BroadcastOptions {
  // Only the manager of the first listed controller (a beep is played once).
  bool first_listed_only = false;
  // Tries at opening the USB manager, each after sleep_before_open_ms.
  int usb_open_attempts = 1;
  unsigned sleep_before_open_ms = 0;
};

struct SettingOutcome {
  bool reached = false;          // at least one manager was open
  bool refused = false;          // a manager answered with a status byte other than 1
  bool last_status_ok = false;   // the status byte of the last request sent is 1
};

class Broadcast {
 public:
  explicit Broadcast(BroadcastOptions options = {});

  bool any_open() const { return rs232_.is_open() || usb_.is_open(); }
  bool is_open(Interface interface) const { return manager(interface).is_open(); }
  HANDLE handle(Interface interface) const { return manager(interface).get(); }

  // The open managers, RS232 first.
  static constexpr std::array<Interface, 2> kOrder{Interface::Rs232, Interface::Usb};

  // The request to every open manager; each answers one status byte.
  SettingOutcome send_setting(Request request, std::span<const uint8_t> input) const;

  // The first open manager whose answer fills `answer` exactly and passes
  // `accept` decides; which one it was, or nothing.
  template <typename Accept>
  std::optional<Interface> query(Request request, std::span<const uint8_t> input, std::span<uint8_t> answer,
                                 Accept accept) const {
    for (const Interface interface : kOrder) {
      if (!is_open(interface)) continue;
      const Reply reply = send_request(handle(interface), request, input, answer);
      if (reply.count == answer.size() && accept(answer)) return interface;
    }
    return std::nullopt;
  }

  // A query with a pad byte and a 32-bit answer.
  std::optional<uint32_t> query_u32(Request request) const;

 private:
  const OwnedManager& manager(Interface interface) const {
    return interface == Interface::Rs232 ? rs232_ : usb_;
  }

  OwnedManager rs232_;
  OwnedManager usb_;
};

}  // namespace kelapi
