// The right-click hold time: the high byte of controller parameter 0x02, in
// units of 8 ms. Its low byte belongs to another setting and is kept.
#include <kelapi/kelapi.h>

#include "controller_handle.h"
#include "exchange.h"
#include "parameter_exchange.h"
#include "parameter_reply.h"

namespace kelapi {
namespace {

constexpr uint8_t kHoldParameter = 0x02;
constexpr int kHoldUnitMs = 8;
constexpr int kMinHoldMs = 400;
constexpr int kMaxHoldMs = 1272;  // 1272 / 8 = 0x9F, the largest hold byte
constexpr int kAttempts = 3;

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI SetRightClickTime(int handle, int milliseconds) {
  using namespace kelapi;
  if (milliseconds < kMinHoldMs || milliseconds > kMaxHoldMs || !controller_of(handle)) return 0;
  SendWake(handle);
  const auto word = read_parameter_any_length(handle, kHoldParameter, kAttempts);
  if (!word) return 0;  // the controller stays as it was
  const auto hold = static_cast<uint8_t>(milliseconds / kHoldUnitMs);
  if (!acknowledged_any_length(handle, set_parameter_frame(kHoldParameter, make_word(hold, low_byte(*word))),
                               kAttempts)) {
    return 0;
  }
  // Store the working set; its answer is thrown away with the flush.
  constexpr CommandFrame store{"PL"};
  const auto frame = store.bytes();
  WriteBuffer(handle, frame.data(), static_cast<int>(frame.size()));
  Sleep(kExchangeSleepMs);
  FlushReadBuffer(handle);
  SetReportMode(handle, GetReportMode(handle));
  return 1;
}

extern "C" int WINAPI GetRightClickTime(int handle) {
  using namespace kelapi;
  if (!controller_of(handle)) return 0;
  SendWake(handle);
  const auto word = read_parameter_any_length(handle, kHoldParameter, kAttempts);
  return word ? high_byte(*word) * kHoldUnitMs : 0;
}
