// The manager-side calibration path and the base point: raw data handed to
// and from the manager, without the library's slot table.
#include <kelapi/kelapi.h>

#include <array>
#include <cstring>

#include "calibration_table.h"
#include "library_state.h"
#include "manager_request.h"
#include "packed_input.h"

namespace kelapi {
namespace {

// Six 32-bit values, the same layout SetBasePoint builds.
constexpr size_t kCalibrationDataSize = 24;
constexpr size_t kBasePointSize = 8;
constexpr int32_t kCoordinateSpace = 4096;

}  // namespace
}  // namespace kelapi

extern "C" int WINAPI SetCalibrationPoint(int handle, BYTE index) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller) return 0;
  // Ends any library-side run until the next SetCalPoint.
  CalibrationState& calibration = library_state().calibration;
  calibration.point_index = index;
  // The state changes before the request is sent, so it stays changed even when the manager
  // refuses the point.
  calibration.point_set = kManagerSideRun;
  const auto input = PackedInput<2>{}.u8(controller->device).u8(index);
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::SetCalibrationPoint, input.bytes(), {&status, 1});
  return status_ok(reply, {&status, 1}) ? 1 : 0;
}

extern "C" int WINAPI GetCalibrationData(int handle, int* data) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller || data == nullptr) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  std::array<uint8_t, 8> answer{};
  const Reply reply = send_request(*controller, Request::GetCalibrationData, input.bytes(), answer);
  // An answer that is short or missing zeroes the caller's first two ints and returns 0. A full
  // answer copies 8 bytes, which is two 32-bit ints.
  if (reply.count != answer.size()) {
    data[0] = data[1] = 0;
    return 0;
  }
  std::memcpy(data, answer.data(), answer.size());
  return 1;
}

extern "C" int WINAPI SaveCalibrationData(int handle, const void* data, BYTE size) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  // size is the caller's byte count. At least 24 bytes are needed, and bytes beyond the 24th are
  // not sent.
  if (!controller || data == nullptr || size < kCalibrationDataSize) return 0;
  PackedInput<1 + kCalibrationDataSize> input;
  input.u8(controller->device);
  // Copying byte by byte places no alignment demand on the caller's data.
  for (size_t i = 0; i < kCalibrationDataSize; ++i) input.u8(static_cast<const uint8_t*>(data)[i]);
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::SaveCalibrationData, input.bytes(), {&status, 1});
  return status_ok(reply, {&status, 1}) ? 1 : 0;
}

extern "C" int WINAPI GetBasePoint(int handle, int* point, BYTE size) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  // size must cover the two ints of the point, which is 8 bytes.
  if (!controller || point == nullptr || size < kBasePointSize) return 0;
  const auto input = PackedInput<1>{}.u8(controller->device);
  std::array<uint8_t, kBasePointSize> answer{};
  const Reply reply = send_request(*controller, Request::GetBasePoint, input.bytes(), answer);
  if (reply.count != answer.size()) return 0;  // the caller's point stays as it was
  std::memcpy(point, answer.data(), answer.size());
  return 1;
}

extern "C" int WINAPI SetBasePoint(int handle, const int* point, BYTE size) {
  using namespace kelapi;
  const auto controller = controller_of(handle);
  if (!controller || point == nullptr || size < kBasePointSize) return 0;
  const auto x = static_cast<uint32_t>(point[0]);
  const auto y = static_cast<uint32_t>(point[1]);
  const auto input = PackedInput<1 + kBasePointSize>{}.u8(controller->device).u32(x).u32(y);
  uint8_t status = 0;
  const Reply reply = send_request(*controller, Request::SetBasePoint, input.bytes(), {&status, 1});
  // The calibration data below is written only once the manager has accepted the base point.
  if (!status_ok(reply, {&status, 1})) return 0;

  // Three (x, y) pairs in the 0..4096 space; the differences wrap as 32-bit
  // values rather than overflow.
  const auto space = static_cast<uint32_t>(kCoordinateSpace);
  // For example, x = 1000 and y = 3000 give 3096, 3000, 1000, 1096, 1000, 3000. With x = 5000,
  // 4096 - x wraps to 4294966392.
  const std::array<uint32_t, 6> values{space - x, y, x, space - y, x, y};
  std::array<uint8_t, kCalibrationDataSize> data{};
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t b = 0; b < 4; ++b) data[4 * i + b] = static_cast<uint8_t>(values[i] >> (8 * b));
  // The result of saving the data is not checked. The call returns 1 once the base point itself
  // was accepted.
  SaveCalibrationData(handle, data.data(), static_cast<BYTE>(data.size()));
  return 1;
}
