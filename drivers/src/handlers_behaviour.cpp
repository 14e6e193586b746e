// Touch behaviour settings of one controller: rotation, reporting switch,
// up event, sounds, report mode, right and double click.
#include "request_table.h"

namespace nvtmgr {
namespace {

using kelapi::Request;

// Rotation code 0..3 in steps of 90 degrees; other codes are refused.
Answer set_rotation(RequestContext& c) {
  const uint8_t rotation = c.input[1];
  if (rotation > 3) return Answer::status(false);
  c.controller->settings().set_rotation(rotation);
  return Answer::status(true);
}

Answer get_rotation(RequestContext& c) { return Answer::byte(c.controller->settings().rotation()); }

Answer disable_touch_report(RequestContext& c) {
  c.controller->set_report_disable_flag(c.input[1]);
  return Answer::status(true);
}

// 1 while touch reporting is switched off: the utility shows this byte as
// its "Disable Touch Panel" box.
Answer get_report_status(RequestContext& c) { return Answer::status(!c.controller->reporting()); }

Answer set_up_event(RequestContext& c) {
  c.controller->set_up_event(read_u32(c.input, 1));
  return Answer::status(true);
}

Answer enable_up_sound(RequestContext& c) {
  c.controller->settings().set_up_sound(c.input[1] != 0);
  return Answer::status(true);
}

Answer enable_down_sound(RequestContext& c) {
  c.controller->settings().set_down_sound(c.input[1] != 0);
  return Answer::status(true);
}

// Byte 0 touch-down sound, byte 1 touch-up sound.
Answer get_sound_status(RequestContext& c) {
  const ControllerSettings& s = c.controller->settings();
  return Answer::bytes(std::vector<uint8_t>{static_cast<uint8_t>(s.down_sound()), static_cast<uint8_t>(s.up_sound())});
}

// Modes 1 (desktop), 2 (drawing), 3 (button); others are refused.
Answer set_report_mode(RequestContext& c) {
  const uint8_t mode = c.input[1];
  if (mode < 1 || mode > 3) return Answer::status(false);
  c.controller->settings().set_report_mode(mode);
  return Answer::status(true);
}

Answer get_report_mode(RequestContext& c) { return Answer::byte(c.controller->settings().report_mode()); }

Answer enable_right_click(RequestContext& c) {
  c.controller->settings().set_right_click(c.input[1] != 0);
  return Answer::status(true);
}

// Bytes 0-3: the hold time in ms that makes a right click (from the
// controller's parameter 0x02 when the link can read it, else 0); byte 4:
// right-click emulation on.
Answer get_right_click(RequestContext& c) {
  Answer a = Answer::u32(c.controller->link().right_click_hold_ms());
  a.output.push_back(static_cast<uint8_t>(c.controller->settings().right_click()));
  return a;
}

Answer enable_double_click(RequestContext& c) {
  c.controller->settings().set_double_click(c.input[1] != 0);
  return Answer::status(true);
}

Answer get_double_click(RequestContext& c) { return Answer::status(c.controller->settings().double_click()); }

}  // namespace

void add_behaviour_requests(RequestTable& table) {
  table.add(Request::SetRotation, {.handle = set_rotation, .min_input = 2, .output_size = 1});
  table.add(Request::GetRotation, {.handle = get_rotation, .min_input = 1, .output_size = 1});
  table.add(Request::DisableTouchReport, {.handle = disable_touch_report, .min_input = 2, .output_size = 1});
  table.add(Request::GetReportStatus, {.handle = get_report_status, .min_input = 1, .output_size = 1});
  table.add(Request::SetUpEvent, {.handle = set_up_event, .min_input = 5, .output_size = 1});
  table.add(Request::EnableUpSound, {.handle = enable_up_sound, .min_input = 2, .output_size = 1});
  table.add(Request::EnableDownSound, {.handle = enable_down_sound, .min_input = 2, .output_size = 1});
  table.add(Request::GetSoundStatus, {.handle = get_sound_status, .min_input = 1, .output_size = 2});
  table.add(Request::SetReportMode, {.handle = set_report_mode, .min_input = 2, .output_size = 1});
  table.add(Request::GetReportMode, {.handle = get_report_mode, .min_input = 1, .output_size = 1});
  table.add(Request::EnableRightClick, {.handle = enable_right_click, .min_input = 2, .output_size = 1});
  table.add(Request::GetRightClick, {.handle = get_right_click, .min_input = 1, .output_size = 5});
  // Only the older numbering has codes for these; the table decodes them.
  table.add(Request::EnableDoubleClick, {.handle = enable_double_click, .min_input = 2, .output_size = 1});
  table.add(Request::GetDoubleClick, {.handle = get_double_click, .min_input = 1, .output_size = 1});
}

}  // namespace nvtmgr
