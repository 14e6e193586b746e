// Beeps at the buzzer's frequency and duration. This build has them played
// by the manager of the first listed controller; the older build plays them
// with the Windows Beep function.
#include <kelapi/kelapi.h>

#include "broadcast.h"
#include "buzzer_range.h"
#include "debug_trace.h"
#include "packed_input.h"

#ifndef LEGACY_MANAGER_INTERFACE
extern "C" int WINAPI PlayBeepSound(int frequency, int duration) {
  using namespace kelapi;
  const Broadcast managers({.first_listed_only = true});
  if (!managers.any_open()) return 0;
  const Interface interface = managers.is_open(Interface::Rs232) ? Interface::Rs232 : Interface::Usb;
  trace(interface == Interface::Rs232 ? "kelc::RS232 beep\n" : "kelc::USB beep\n");
  const auto input = PackedInput<9>{}.u8(0).u32(static_cast<uint32_t>(frequency)).u32(static_cast<uint32_t>(duration));
  uint8_t status = 0;  // whether the manager could play it is its own business
  return send_request(managers.handle(interface), Request::Beep, input.bytes(), {&status, 1}).ok ? 1 : 0;
}
#endif

namespace kelapi {
namespace {

// Below this a halved frequency would fall under the lowest playable one.
constexpr int kLowestHalvedFrequency = 73;
constexpr int kLowestFrequency = 37;

int play(int frequency, int duration) {
#ifdef LEGACY_MANAGER_INTERFACE
  // Beep refuses a frequency it cannot play, so a buzzer never set fails;
  // a damaged duration would hold the caller for as long as it says.
  if (duration < kMinBuzzerDuration || duration > kMaxBuzzerDuration) return 0;
  return Beep(static_cast<DWORD>(frequency), static_cast<DWORD>(duration)) ? 1 : 0;
#else
  return PlayBeepSound(frequency, duration);
#endif
}

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI DownBeep(void) { return kelapi::play(Get_BuzzerFreq(), Get_BuzzerDuration()); }

extern "C" int WINAPI UpBeep(void) {
  using namespace kelapi;
  const int frequency = Get_BuzzerFreq();
  return play(frequency > kLowestHalvedFrequency ? frequency / 2 : kLowestFrequency, Get_BuzzerDuration());
}
