// The RS232 controller's serial port: which one it is, releasing it to other
// programs and taking it back.
#include <kelapi/kelapi.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "exchange.h"
#include "manager_request.h"
#include "packed_input.h"
#include "owed_replies.h"

namespace kelapi {
namespace {

constexpr int kReleaseAttempts = 3;

std::optional<Controller> rs232_controller(int handle) {
  const auto controller = controller_of(handle);
  if (!controller || !controller->is_rs232()) return std::nullopt;
  return controller;
}

// The controller must acknowledge "MI" (touch reporting off) before the
// manager lets go of its port.
bool controller_quiet(int handle) {
  constexpr CommandFrame stop_reporting{"MI"};
  const auto frame = stop_reporting.bytes();
  for (int attempt = 0; attempt < kReleaseAttempts; ++attempt) {
    FlushReadBuffer(handle);
    WriteBuffer(handle, frame.data(), static_cast<int>(frame.size()));
    Sleep(kExchangeSleepMs);
    await_owed_reply(handle);
    std::array<char, 8> reply{};
    if (ReadBuffer(handle, reply.data(), 3) == 3 && reply[1] == '0') return true;
  }
  return false;
}

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI CloseCOMPort(int handle) {
  using namespace kelapi;
  const auto controller = rs232_controller(handle);
  if (!controller || !controller_quiet(handle)) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  send_request(*controller, Request::ReleaseComPort, input.bytes(), {});
  return 1;
}

extern "C" int WINAPI ReopenCOMPort(int handle) {
  using namespace kelapi;
  const auto controller = rs232_controller(handle);
  if (!controller) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::ReopenComPort, input.bytes(), {&status, 1});
  // The port is taken back before the report mode is applied again: the
  // controller was told "MI" when the port was released, and only a held
  // port carries the "MS"/"MP" that switches its reporting back on.
  const BYTE mode = GetReportMode(handle);
  if (mode >= 1 && mode <= 3) SetReportMode(handle, mode);
  return status_ok(reply, {&status, 1}) ? 1 : 0;
}

extern "C" BYTE WINAPI CurrentCOMPort(int handle) {
  using namespace kelapi;
  const auto controller = rs232_controller(handle);
  if (!controller) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  uint8_t port = 0;
  const Reply reply = send_request(*controller, Request::GetComPort, input.bytes(), {&port, 1});
  return reply.count == 1 ? port : 0;
}

extern "C" int WINAPI ChangeCOMPort(int handle, int first, int second) {
  using namespace kelapi;
  const auto controller = rs232_controller(handle);
  if (!controller) return 0;
  // The two values mean what the RS232 manager says; they pass unchanged.
  const auto input = PackedInput<9>{}
                         .u8(controller->device)
                         .u32(static_cast<uint32_t>(first))
                         .u32(static_cast<uint32_t>(second));
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::ChangeComPort, input.bytes(), {&status, 1});
  return status_ok(reply, {&status, 1}) ? 1 : 0;
}

extern "C" int WINAPI GetDriverPort(int handle, char* buffer, BYTE length) {
  using namespace kelapi;
  if (buffer == nullptr || !rs232_controller(handle)) return 0;
  const BYTE port = CurrentCOMPort(handle);
  if (port == 0 || port == 255) return 0;
  char text[8];
  const int text_length = std::snprintf(text, sizeof text, "COM%d", port);
  if (text_length > length) return 0;
  // No terminator: the caller passes a blank or zeroed buffer.
  std::memcpy(buffer, text, static_cast<size_t>(text_length));
  return 1;
}

extern "C" int WINAPI GetDriverInterface(int handle) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  return static_cast<int>(controller->interface);
}
