// Library-side calibration and linearity runs: the manager captures the raw
// point of each target's touch, the library keeps the run's points in its
// slot table, and at the end writes the table into the controller's
// calibration parameters, turned for the panel's rotation.
#include <kelapi/kelapi.h>

#include <array>
#include <cstring>

#include "calibration_table.h"
#include "exchange.h"
#include "library_state.h"
#include "manager_request.h"
#include "packed_input.h"
#include "parameter_exchange.h"
#include "parameter_reply.h"
#include "owed_replies.h"

namespace kelapi {
namespace {

constexpr int kQuietAttempts = 11;
constexpr int kWordAttempts = 4;
constexpr int kCommitAttempts = 4;
constexpr unsigned kSettleMs = 100;
constexpr size_t kQuietReplySize = 255;
constexpr size_t kAcknowledgeLength = 3;

void clear_point(int* point) {
  if (point != nullptr) point[0] = point[1] = 0;
}

int32_t i32_at(const std::array<uint8_t, 9>& answer, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(answer[offset + i]) << (8 * i);
  return static_cast<int32_t>(value);
}

// Touch reporting off ("MI"): no report may reach the manager while the
// calibration words change.
bool quiet_controller(int handle) {
  constexpr CommandFrame stop_reporting{"MI"};
  const auto frame = stop_reporting.bytes();
  for (int attempt = 0; attempt < kQuietAttempts; ++attempt) {
    FlushReadBuffer(handle);
    WriteBuffer(handle, frame.data(), static_cast<int>(frame.size()));
    Sleep(kExchangeSleepMs);
    await_owed_reply(handle);
    std::array<char, kQuietReplySize> reply{};
    const int read = ReadBuffer(handle, reply.data(), static_cast<int>(kAcknowledgeLength));
    if (read == static_cast<int>(kAcknowledgeLength) && reply[0] == '\x01' && reply[1] == '0' && reply[2] == '\r')
      return true;
  }
  return false;
}

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI SetCalPoint(int handle, BYTE index, int, BYTE type) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  CalibrationState& calibration = library_state().calibration;
  calibration.point_set = type;
  calibration.point_index = index;
  const auto input = PackedInput<3>{}.u8(controller->device).u8(type).u8(index);
  return send_request(*controller, Request::SetCalPoint, input.bytes(), {}).ok ? 1 : 0;
}

extern "C" int WINAPI CalCurrentPointReady(int handle, int* point) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) {
    clear_point(point);
    return 0;
  }
  const auto input = PackedInput<1>{}.u8(controller->device);
  std::array<uint8_t, 9> answer{};  // ready, x, y; the count is not looked at
  send_request(*controller, Request::GetCalPoint, input.bytes(), answer);
  if (answer[0] != 1) {
    clear_point(point);
    return 0;
  }
  if (point == nullptr) return 1;
  point[0] = i32_at(answer, 1);
  point[1] = i32_at(answer, 5);
  CalibrationState& calibration = library_state().calibration;
  record_point(calibration.slots, calibration.point_set, calibration.point_index,
               {static_cast<uint16_t>(point[0]), static_cast<uint16_t>(point[1])});
  return is_library_run(calibration.point_set) ? 1 : 0;
}

// Linearity runs take 5 or 9 points.
extern "C" int SetLinearityPoint(int handle, BYTE index, int ignored, BYTE type) {
  using namespace kelapi;
  if (type != kNinePointRun && type != kFivePointRun) return 0;
  return SetCalPoint(handle, index, ignored, type);
}

// Ready only once the finger has left the panel; the point is kept in the
// table even while it is still down.
extern "C" int GetLinearityData(int handle, int* point) {
  if (CalCurrentPointReady(handle, point) == 1 && IsPenUp(handle) == 1) return 1;
  kelapi::clear_point(point);
  return 0;
}

extern "C" int WINAPI StoreCalibrationData(int handle) {
  using namespace kelapi;
  if (!controller_of(handle)) return 0;
  SlotTable& slots = library_state().calibration.slots;
  // The turn stays in the table: a second store turns it again.
  turn_for_rotation(slots, GetRotation(handle));
  if (!quiet_controller(handle)) return 0;

  // A word the controller does not acknowledge is left; the others still go.
  for (size_t slot = 0; slot < kCalibrationSlots; ++slot) {
    const std::array<uint16_t, 2> coordinates{slots[slot].x, slots[slot].y};
    for (size_t c = 0; c < coordinates.size(); ++c)
      acknowledged_framed(handle, set_parameter_frame(calibration_address(slot, c), coordinates[c]), kWordAttempts);
  }
  constexpr CommandFrame store{"PL"};
  acknowledged_framed(handle, store, kCommitAttempts);
  Sleep(kSettleMs);
  // Also switches touch reporting back on.
  SetReportMode(handle, GetReportMode(handle));
  return 1;
}
