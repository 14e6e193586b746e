// Touch behaviour the manager keeps per controller: rotation, touch sounds,
// the reporting switch, right-click emulation and double click. Each is one
// driver request.
#include <kelapi/kelapi.h>

#include <array>
#include <optional>

#include "manager_request.h"
#include "packed_input.h"

namespace kelapi {
namespace {

// dev, then one byte; ok when the manager answered one status byte of 1.
int set_flag(int handle, Request request, uint8_t value) {
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  const auto input = PackedInput<2>{}.u8(controller->device).u8(value);
  uint8_t status = 0;
  const Reply reply = send_request(*controller, request, input.bytes(), {&status, 1});
  return status_ok(reply, {&status, 1}) ? 1 : 0;
}

// dev alone; the manager's answer in a zeroed buffer.
template <size_t Size>
std::optional<std::array<uint8_t, Size>> query(int handle, Request request, Reply& reply) {
  const auto controller = controller_of(handle);
  if (!controller) return std::nullopt;
  const auto input = PackedInput<1>{}.u8(controller->device);
  std::array<uint8_t, Size> answer{};
  reply = send_request(*controller, request, input.bytes(), answer);
  return answer;
}

int sound_flag(int handle, size_t which) {
  Reply reply;
  const auto answer = query<2>(handle, Request::GetSoundStatus, reply);
  return answer && reply.count == 2 && (*answer)[which] == 1 ? 1 : 0;
}

constexpr size_t kDownSound = 0;
constexpr size_t kUpSound = 1;
constexpr size_t kRightClickAnswer = 5;
constexpr size_t kRightClickEnabledByte = 4;

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI SetRotation(int handle, BYTE rotation) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  const auto input = PackedInput<2>{}.u8(controller->device).u8(rotation);
  uint8_t status = 0;
  send_request(*controller, Request::SetRotation, input.bytes(), {&status, 1});
  return status == 1 ? 1 : 0;  // the count is not looked at
}

extern "C" BYTE WINAPI GetRotation(int handle) {
  using namespace kelapi;
  Reply reply;
  const auto answer = query<1>(handle, Request::GetRotation, reply);
  return answer ? (*answer)[0] : 0;
}

extern "C" int WINAPI EnableDownSound(int handle, int on) {
  return kelapi::set_flag(handle, kelapi::Request::EnableDownSound, on == 1 ? 1 : 0);
}

extern "C" int WINAPI EnableUpSound(int handle, int on) {
  return kelapi::set_flag(handle, kelapi::Request::EnableUpSound, on == 1 ? 1 : 0);
}

extern "C" int WINAPI GetDownSoundStatus(int handle) { return kelapi::sound_flag(handle, kelapi::kDownSound); }

extern "C" int WINAPI GetUpSoundStatus(int handle) { return kelapi::sound_flag(handle, kelapi::kUpSound); }

extern "C" int WINAPI GetReportStatus(int handle) {
  using namespace kelapi;
  Reply reply;
  const auto answer = query<1>(handle, Request::GetReportStatus, reply);
  return answer && status_ok(reply, *answer) ? 1 : 0;
}

extern "C" int WINAPI EnableRightClick(int handle, BYTE flag) {
  return kelapi::set_flag(handle, kelapi::Request::EnableRightClick, flag);
}

extern "C" int WINAPI GetRightClickEnabled(int handle) {
  using namespace kelapi;
  Reply reply;
  const auto answer = query<kRightClickAnswer>(handle, Request::GetRightClick, reply);
  return answer && reply.count == kRightClickAnswer && (*answer)[kRightClickEnabledByte] == 1 ? 1 : 0;
}

#ifdef LEGACY_MANAGER_INTERFACE
// The older managers make double clicks themselves, switched per controller.
extern "C" int WINAPI EnableDoubleClick(int handle, int on) {
  return kelapi::set_flag(handle, kelapi::Request::EnableDoubleClick, on == 1 ? 1 : 0);
}

extern "C" int WINAPI GetDoubleClickEnabled(int handle) {
  using namespace kelapi;
  Reply reply;
  const auto answer = query<1>(handle, Request::GetDoubleClick, reply);
  return answer && status_ok(reply, *answer) ? 1 : 0;
}
#else
// Double click is Windows' own setting in this build (see double_click.cpp);
// the manager is not asked.
extern "C" int WINAPI EnableDoubleClick(int, int) { return 1; }

extern "C" int WINAPI GetDoubleClickEnabled(int) { return 1; }
#endif
