/*
 * Opens the device managers that an export without a controller handle talks to, and sends
 * requests through them. The constructor walks the controller list in library state and opens a
 * manager for the first RS232 name and the first USB name it meets. send_setting then goes to each
 * open manager in kOrder. query_u32 goes through query, where the first open manager whose answer
 * fills all four bytes decides.
 */
#include "broadcast.h"

#include <string_view>

#include "library_state.h"
#include "packed_input.h"

namespace kelapi {
namespace {

constexpr std::string_view kRs232Prefix = "RS232_DEVICE";
constexpr std::string_view kUsbPrefix = "USB_DEVICE";

OwnedManager open_with_retries(const char* device_name, const BroadcastOptions& options) {
  OwnedManager manager;
  // The loop ends as soon as a manager opens; with usb_open_attempts at zero or below, nothing is
  // tried and the manager stays closed.
  for (int attempt = 0; attempt < options.usb_open_attempts && !manager.is_open(); ++attempt) {
    if (options.sleep_before_open_ms != 0) Sleep(options.sleep_before_open_ms);
    manager = OwnedManager(device_name);
  }
  return manager;
}

}  // namespace

Broadcast::Broadcast(BroadcastOptions options) {
  const LibraryState& state = library_state();
  bool rs232_tried = false;
  bool usb_tried = false;
  for (size_t entry = 0; entry < state.controller_count && entry < kControllerEntries; ++entry) {
    const std::string_view name = name_in(state.controller_names[entry]);
    const bool rs232 = name.starts_with(kRs232Prefix);
    const bool usb = name.starts_with(kUsbPrefix);
    if (rs232 && !rs232_tried) {
      rs232_tried = true;
      rs232_ = OwnedManager(state.rs232.device_name);
    } else if (usb && !usb_tried) {
      usb_tried = true;
      usb_ = open_with_retries(state.usb.device_name, options);
    }
    // A name of neither kind never ends the walk, so the first RS232 or USB name decides.
    if (options.first_listed_only && (rs232 || usb)) break;
  }
}

SettingOutcome Broadcast::send_setting(Request request, std::span<const uint8_t> input) const {
  SettingOutcome outcome;
  for (const Interface interface : kOrder) {
    if (!is_open(interface)) continue;
    uint8_t status = 0;
    const Reply reply = send_request(handle(interface), request, input, {&status, 1});
    outcome.reached = true;
    outcome.last_status_ok = status == 1;
    // A reply with no status byte is not a refusal, but last_status_ok is false because status
    // stays 0.
    if (reply.count == 1 && status != 1) outcome.refused = true;
  }
  return outcome;
}

std::optional<uint32_t> Broadcast::query_u32(Request request) const {
  const auto pad = PackedInput<1>{}.u8(0);
  std::array<uint8_t, 4> answer{};
  if (!query(request, pad.bytes(), answer, [](std::span<const uint8_t>) { return true; })) return std::nullopt;
  // The bytes are read little-endian, so 01 02 00 00 gives 0x0201.
  return static_cast<uint32_t>(answer[0]) | static_cast<uint32_t>(answer[1]) << 8 |
         static_cast<uint32_t>(answer[2]) << 16 | static_cast<uint32_t>(answer[3]) << 24;
}

}  // namespace kelapi
