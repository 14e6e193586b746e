// Requests for the manager as a whole (no device number): multi-monitor,
// display areas, manual right click, sounds and beeps; and the
// multi-monitor value of one controller.
#include "beep_log.h"
#include "request_table.h"

namespace nvtmgr {
namespace {

using kelapi::Request;

// Ranges a beep can be played in (those of the Windows Beep function).
constexpr uint32_t kMinBuzzerFreq = 37;
constexpr uint32_t kMaxBuzzerFreq = 32767;
constexpr uint32_t kMinBuzzerDuration = 1;
constexpr uint32_t kMaxBuzzerDuration = 10000;

// Input: device number, multi-monitor value; kept with the controller.
Answer set_mm_partition(RequestContext& c) {
  c.controller->settings().set_multi_monitor(c.input[1]);
  return Answer::status(true);
}

// Byte 0: the multi-monitor flag raised by REQ_ASK_MM_FLAG (0 or 1).
Answer query_mm_set(RequestContext& c) {
  return Answer::bytes(std::vector<uint8_t>{static_cast<uint8_t>(c.manager.settings().multi_monitor_flag()), 0, 0, 0});
}

Answer ask_mm_flag(RequestContext& c) {
  c.manager.settings().set_multi_monitor_flag(true);
  return Answer::status(true);
}

// Input: display 1..10, then x, y, width, height as i32 in 0..65535 units.
Answer set_display_area(RequestContext& c) {
  const int display = c.input[0];
  if (display < 1 || display > ManagerSettings::kMaxDisplays) return Answer::status(false);
  c.manager.settings().set_display_area(
      display, DisplayArea{read_i32(c.input, 1), read_i32(c.input, 5), read_i32(c.input, 9), read_i32(c.input, 13)});
  return Answer::status(true);
}

Answer set_manual_right_click(RequestContext& c) {
  c.manager.settings().set_manual_right_click(c.input[0] != 0);
  return Answer::status(true);
}

Answer get_manual_right_click(RequestContext& c) {
  return Answer::u32(c.manager.settings().manual_right_click() ? 1 : 0);
}

Answer set_manual_right_event(RequestContext& c) {
  c.manager.set_manual_right_event(read_u32(c.input, 0));
  return Answer::none();
}

Answer get_sound_type(RequestContext& c) { return Answer::u32(c.manager.settings().sound_type()); }

// 1 buzzer, 2 audio; other types are refused.
Answer set_sound_type(RequestContext& c) {
  const uint8_t type = c.input[0];
  if (type != 1 && type != 2) return Answer::status(false);
  c.manager.settings().set_sound_type(type);
  return Answer::status(true);
}

Answer get_buzzer_freq(RequestContext& c) { return Answer::u32(c.manager.settings().buzzer_freq()); }

Answer set_buzzer_freq(RequestContext& c) {
  const uint32_t freq = read_u32(c.input, 0);
  if (freq < kMinBuzzerFreq || freq > kMaxBuzzerFreq) return Answer::status(false);
  c.manager.settings().set_buzzer_freq(freq);
  return Answer::status(true);
}

Answer get_buzzer_duration(RequestContext& c) { return Answer::u32(c.manager.settings().buzzer_duration()); }

Answer set_buzzer_duration(RequestContext& c) {
  const uint32_t duration = read_u32(c.input, 0);
  if (duration < kMinBuzzerDuration || duration > kMaxBuzzerDuration) return Answer::status(false);
  c.manager.settings().set_buzzer_duration(duration);
  return Answer::status(true);
}

Answer get_auto_wake(RequestContext& c) { return Answer::u32(c.manager.settings().auto_wake()); }

Answer get_timeout(RequestContext& c) { return Answer::u32(c.manager.settings().timeout()); }

// Input: pad, u32 frequency, u32 duration. Status 0 when the beep could
// not be played (logged).
Answer beep(RequestContext& c) {
  return Answer::status(log_beep(c.manager.beep_log(), read_u32(c.input, 1), read_u32(c.input, 5)));
}

}  // namespace

void add_manager_requests(RequestTable& table) {
  constexpr Target kManager = Target::Manager;
  table.add(Request::SetMmPartition, {.handle = set_mm_partition, .min_input = 2, .output_size = 1});
  table.add(Request::QueryMmSet, {.handle = query_mm_set, .min_input = 1, .output_size = 4, .target = kManager});
  table.add(Request::AskMmFlag, {.handle = ask_mm_flag, .min_input = 1, .output_size = 1, .target = kManager});
  table.add(Request::SetDisplayArea,
            {.handle = set_display_area, .min_input = 17, .output_size = 1, .target = kManager});
  table.add(Request::SetManualRightClick,
            {.handle = set_manual_right_click, .min_input = 1, .output_size = 1, .target = kManager});
  table.add(Request::SetManualRightClickApp,
            {.handle = set_manual_right_click, .min_input = 1, .output_size = 1, .target = kManager});
  table.add(Request::GetManualRightClick,
            {.handle = get_manual_right_click, .min_input = 1, .output_size = 4, .target = kManager});
  // The older interface sends the value alone; the current one adds a pad byte.
  table.add(Request::SetManualRightEvent,
            {.handle = set_manual_right_event,
             .min_input = table.numbering() == kelapi::Numbering::Older ? 4u : 5u,
             .output_size = 0,
             .target = kManager});
  table.add(Request::GetSoundType, {.handle = get_sound_type, .min_input = 1, .output_size = 4, .target = kManager});
  table.add(Request::SetSoundType, {.handle = set_sound_type, .min_input = 1, .output_size = 1, .target = kManager});
  table.add(Request::GetBuzzerFreq, {.handle = get_buzzer_freq, .min_input = 1, .output_size = 4, .target = kManager});
  table.add(Request::SetBuzzerFreq, {.handle = set_buzzer_freq, .min_input = 4, .output_size = 1, .target = kManager});
  table.add(Request::GetBuzzerDuration,
            {.handle = get_buzzer_duration, .min_input = 1, .output_size = 4, .target = kManager});
  table.add(Request::SetBuzzerDuration,
            {.handle = set_buzzer_duration, .min_input = 4, .output_size = 1, .target = kManager});
  table.add(Request::GetAutoWake, {.handle = get_auto_wake, .min_input = 1, .output_size = 4, .target = kManager});
  table.add(Request::GetTimeout, {.handle = get_timeout, .min_input = 1, .output_size = 4, .target = kManager});
  table.add(Request::Beep, {.handle = beep, .min_input = 9, .output_size = 1, .target = kManager});
}

}  // namespace nvtmgr
