// Which display a controller drives: its multi-monitor value, the high
// nibble of the high byte of controller parameter 0x9E (0 none, 1..9 the
// display number), and the managers' multi-monitor flag and partitions.
#include <kelapi/kelapi.h>

#include <array>
#include <cstdio>
#include <span>

#include "broadcast.h"
#include "exchange.h"
#include "library_state.h"
#include "packed_input.h"
#include "parameter_exchange.h"
#include "parameter_reply.h"

namespace kelapi {
namespace {

constexpr uint8_t kMultiMonitorParameter = 0x9E;
constexpr uint8_t kMaxDisplayNumber = 9;
constexpr int kReadAttempts = 3;
constexpr size_t kFixedReadLength = 10;
constexpr uint8_t kUsbDeviceOffset = 16;
constexpr uint8_t kNoAnswer = 0xFF;

#ifdef LEGACY_MANAGER_INTERFACE
constexpr int kDisplayNumberAttempts = 3;
constexpr bool kSleepAfterWake = false;
#else
constexpr int kDisplayNumberAttempts = 4;
constexpr bool kSleepAfterWake = true;
#endif

// One try of reading 0x9E with a fixed-length read: the reply must start
// at the first byte read.
std::optional<uint8_t> read_display_number_once(int handle) {
  Sleep(kExchangeSleepMs);
  SendWake(handle);
  if constexpr (kSleepAfterWake) Sleep(kExchangeSleepMs);
  const CommandFrame frame = get_parameter_frame(kMultiMonitorParameter);
  std::array<char, kFixedReadLength> reply{};  // fresh each try: no stale byte can pass the test
  if (!ExchangeFixedRead(handle, frame.bytes(), reply, kFixedReadLength)) return std::nullopt;
  if (reply[0] != '\x01' || reply[5] != '\r') return std::nullopt;
  const auto high = hex_byte(reply[1], reply[2]);
  if (!high) return std::nullopt;
  return static_cast<uint8_t>(*high >> 4);
}

// The high-nibble digit to write. Value 0 converts the older format, which
// kept 0..3 in the low nibble of the high byte.
char display_digit(uint8_t value, uint8_t old_high) {
  if (value != 0) return static_cast<char>('0' + value);
  const bool older_format = (old_high & 0x0Fu) != 0 && (old_high & 0xF0u) == 0;
  return older_format ? static_cast<char>('0' + (old_high & 3u)) : '0';
}

}  // namespace
}  // namespace kelapi

extern "C" BYTE WINAPI GetDisplayNumber(int handle) {
  using namespace kelapi;
  if (!controller_of(handle)) return 0;
  for (int attempt = 0; attempt < kDisplayNumberAttempts; ++attempt)
    if (const auto number = read_display_number_once(handle)) return *number;
  return 0;
}

extern "C" BYTE WINAPI GetMultiMonitorNumber(int handle) { return GetDisplayNumber(handle); }

extern "C" int WINAPI GetMultiMonitorLayout(int) { return 0; }

extern "C" int WINAPI AskToSetMMFlag(void) {
  using namespace kelapi;
  const Broadcast managers;
  const auto pad = PackedInput<1>{}.u8(0);
  return managers.send_setting(Request::AskMmFlag, pad.bytes()).last_status_ok ? 1 : 0;
}

// interface index * 16 + the answer byte: index 0 the RS232 manager, 1 the USB manager.
extern "C" int WINAPI QueryMultiMonitorSetOK(void) {
  using namespace kelapi;
  const Broadcast managers;
  const auto pad = PackedInput<1>{}.u8(0);
  std::array<uint8_t, 4> answer{};
  const auto decided = managers.query(Request::QueryMmSet, pad.bytes(), answer,
                                      [](std::span<const uint8_t> a) { return a[0] != kNoAnswer; });
  if (!decided) return kNoAnswer;
  return (*decided == Interface::Usb ? 16 : 0) + answer[0];
}

extern "C" int WINAPI SetMMInNewFormat(int handle, BYTE value) {
  using namespace kelapi;
  // Only 0..9 make a hexadecimal digit.
  if (!controller_of(handle) || value > kMaxDisplayNumber) return 0;
  SendWake(handle);
  const auto word = read_parameter_any_length(handle, kMultiMonitorParameter, kReadAttempts);
  if (!word) return 0;
  // The sensor nibble becomes 0; the low byte stays as it was.
  const uint8_t high = static_cast<uint8_t>((display_digit(value, high_byte(*word)) - '0') << 4);
  const CommandFrame frame = set_parameter_frame(kMultiMonitorParameter, make_word(high, low_byte(*word)));
  // Written without waiting for the controller's answer.
  FlushReadBuffer(handle);
  WriteBuffer(handle, frame.bytes().data(), static_cast<int>(frame.bytes().size()));
  Sleep(kExchangeSleepMs);
  return 1;
}

extern "C" int WINAPI SetMMPartion(BYTE device, BYTE value) {
  using namespace kelapi;
  const bool usb = device >= kUsbDeviceOffset;
  const auto number = static_cast<uint8_t>(usb ? device - kUsbDeviceOffset : device);
  // Only controllers 0..9 exist, and only 0..9 make a display digit.
  if (number >= kDevicesPerInterface || value > kMaxDisplayNumber) return 0;
  const LibraryState& state = library_state();
  {
    const OwnedManager manager(usb ? state.usb.device_name : state.rs232.device_name);
    if (!manager.is_open()) return 0;
    const auto input = PackedInput<2>{}.u8(number).u8(value);
    uint8_t status = 0;
    send_request(manager.get(), Request::SetMmPartition, input.bytes(), {&status, 1});
    if (status != 1) return 0;
  }
  char name[kNameEntrySize];
  std::snprintf(name, sizeof name, usb ? "USB_DEVICE%d" : "RS232_DEVICE%d", number);
  const int handle = OpenController(name);
  if (handle == kInvalidController) return 0;
  const int result = SetMMInNewFormat(handle, value);
  CloseController(handle);
  return result;
}
