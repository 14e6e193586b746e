// Calibration capture, manager-side calibration data, base point and
// expand values of one controller.
#include "request_table.h"

namespace nvtmgr {
namespace {

using kelapi::Request;

// Input: dev, point-set type, point index. Arms the capture of the next
// touch-down.
Answer set_cal_point(RequestContext& c) {
  c.controller->cal_point().arm(c.input[1], c.input[2], c.manager.requesting_client());
  return Answer::none();
}

// Ready byte (1 once the point is captured), then raw x and y as i32
// (zero until then).
Answer get_cal_point(RequestContext& c) {
  c.controller->pump();
  const PointCapture& p = c.controller->cal_point();
  Answer a = Answer::byte(p.ready() ? 1 : 0);
  append_u32(a.output, static_cast<uint32_t>(p.x()));
  append_u32(a.output, static_cast<uint32_t>(p.y()));
  return a;
}

// Input: dev, point index. The manager-side capture, read back with
// REQ_GET_CALIBRATION_DATA.
Answer set_calibration_point(RequestContext& c) {
  c.controller->calibration_point().arm(0, c.input[1], c.manager.requesting_client());
  return Answer::status(true);
}

// The point captured after REQ_SET_CALIBRATION_POINT: raw x and y as i32,
// both zero until a touch came.
Answer get_calibration_data(RequestContext& c) {
  c.controller->pump();
  const PointCapture& p = c.controller->calibration_point();
  Answer a;
  append_u32(a.output, static_cast<uint32_t>(p.x()));
  append_u32(a.output, static_cast<uint32_t>(p.y()));
  return a;
}

Answer save_calibration_data(RequestContext& c) {
  c.controller->settings().set_calibration_data(c.input.subspan(1, ControllerSettings::kCalibrationDataSize));
  return Answer::status(true);
}

Answer set_base_point(RequestContext& c) {
  c.controller->settings().set_base_point(c.input.subspan(1, ControllerSettings::kBasePointSize));
  return Answer::status(true);
}

Answer get_base_point(RequestContext& c) { return Answer::bytes(c.controller->settings().base_point()); }

bool is_expand_index(uint8_t index) { return index >= 1 && index <= 4; }

// Input: dev, index 1..4, u32 value 0..4095; anything else is refused.
Answer set_expand_value(RequestContext& c) {
  const uint8_t index = c.input[1];
  const uint32_t value = read_u32(c.input, 2);
  if (!is_expand_index(index) || value > ControllerSettings::kMaxExpandValue) return Answer::status(false);
  c.controller->settings().set_expand_value(index, value);
  return Answer::status(true);
}

// The answer has no status byte, so an index out of range fails the request.
Answer get_expand_value(RequestContext& c) {
  const uint8_t index = c.input[1];
  if (!is_expand_index(index)) return Answer::failure(ERROR_INVALID_PARAMETER);
  return Answer::u32(c.controller->settings().expand_value(index));
}

}  // namespace

void add_calibration_requests(RequestTable& table) {
  table.add(Request::SetCalPoint, {.handle = set_cal_point, .min_input = 3, .output_size = 0});
  table.add(Request::GetCalPoint, {.handle = get_cal_point, .min_input = 1, .output_size = 9});
  table.add(Request::SetCalibrationPoint, {.handle = set_calibration_point, .min_input = 2, .output_size = 1});
  table.add(Request::GetCalibrationData, {.handle = get_calibration_data, .min_input = 1, .output_size = 8});
  table.add(Request::SaveCalibrationData,
            {.handle = save_calibration_data,
             .min_input = 1 + ControllerSettings::kCalibrationDataSize,
             .output_size = 1});
  table.add(Request::SetBasePoint,
            {.handle = set_base_point, .min_input = 1 + ControllerSettings::kBasePointSize, .output_size = 1});
  table.add(Request::GetBasePoint,
            {.handle = get_base_point, .min_input = 1, .output_size = ControllerSettings::kBasePointSize});
  table.add(Request::SetExpandValue, {.handle = set_expand_value, .min_input = 6, .output_size = 1});
  table.add(Request::GetExpandValue, {.handle = get_expand_value, .min_input = 2, .output_size = 4});
}

}  // namespace nvtmgr
