// The report mode: the controller is told "MP" (mode 3) or "MS" (modes 1
// and 2) over the command channel; the manager is told the number itself.
#include <kelapi/kelapi.h>

#include <array>

#include "debug_trace.h"
#include "exchange.h"
#include "manager_request.h"
#include "packed_input.h"

namespace kelapi {
namespace {

constexpr int kModeFrameAttempts = 4;

#ifdef LEGACY_MANAGER_INTERFACE
constexpr bool kCheckModeRange = false;
constexpr unsigned kSettleMs = 50;
#else
constexpr bool kCheckModeRange = true;
constexpr unsigned kSettleMs = 100;
#endif

// Up to four tries of a frame; a reply of 3 to 9 bytes with "0" before its
// last byte ends them. The controller's answer does not decide the result.
void exchange_until_acknowledged(int handle, const CommandFrame& frame) {
  std::array<char, kMaxReply> reply{};
  for (int attempt = 0; attempt < kModeFrameAttempts; ++attempt) {
    const auto length = ExchangeFrame(handle, frame.bytes(), reply);
    if (length && *length >= 3 && *length <= 9 && reply[*length - 2] == '0') return;
  }
}

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI SetReportMode(int handle, BYTE mode) {
  using namespace kelapi;
  if (kCheckModeRange && (mode == 0 || mode > 3)) return 0;
  constexpr CommandFrame point_mode{"MP"};
  constexpr CommandFrame stream_mode{"MS"};
  exchange_until_acknowledged(handle, mode == 3 ? point_mode : stream_mode);
#ifdef REPORT_MODE_COMMIT
  constexpr CommandFrame commit{"PL"};
  exchange_until_acknowledged(handle, commit);
#endif
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  Sleep(kSettleMs);
  const auto input = PackedInput<2>{}.u8(controller->device).u8(mode);
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::SetReportMode, input.bytes(), {&status, 1});
  return status_ok(reply, {&status, 1}) ? 1 : 0;
}

extern "C" BYTE WINAPI GetReportMode(int handle) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  uint8_t mode = 0;
  const Reply reply = send_request(*controller, Request::GetReportMode, input.bytes(), {&mode, 1});
  trace("kelcapi.dll->mode =%d", mode);
  return reply.count == 1 ? mode : 0;
}
