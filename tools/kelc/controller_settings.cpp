/*
 * Defines the 22 settings the tool can read and change, each pairing how a user writes its value
 * with one Touch API getter and setter. A setting has either names, mapped to library values, or a
 * numeric range in which the user's number divided by scale must fall within low..high.
 * find_setting looks a setting up by name; parse, text, json and range_text convert between the
 * library's value and the user's text. Several getters pass the answer through in_range, so an
 * impossible value reads as no answer.
 */
#include "controller_settings.h"

#include "arguments.h"
#include "command.h"
#include "nearest_word.h"

#include <kelapi/binding.h>

#include <array>
#include <charconv>

namespace kelc::cli {

namespace {

namespace api = kelapi::bound;

// is_switch recognises this table by its address; any setting built on it prints as true/false in
// JSON.
constexpr std::array<NamedValue, 2> kSwitch{{{"on", 1}, {"off", 0}}};
// Report modes 1 to 3, the same span the report-mode getter accepts.
constexpr std::array<NamedValue, 3> kReportModes{{{"desktop", 1}, {"drawing", 2}, {"button", 3}}};
constexpr std::array<NamedValue, 2> kSoundTypes{{{"buzzer", 1}, {"audio", 2}}};
// The entries of the utility's sensitivity list, least sensitive first.
constexpr std::array<NamedValue, 5> kSensitivities{{{"low-sensitive", 0},
                                                    {"normal-touch", 1},
                                                    {"more-sensitive", 2},
                                                    {"very-sensitive", 3},
                                                    {"most-sensitive", 4}}};

// The utility's switch for touch reporting: 2 holds touches back, 0 lets
// them through.
constexpr BYTE kReportingOff = 2;
// touch-reporting reads a GetReportStatus of 1 as off and anything else as on, and sets with these
// two constants.
constexpr BYTE kReportingOn = 0;

// Turns an answer outside [low, high] into nothing, which list and get show as unanswered.
std::optional<int> in_range(int value, int low, int high) {
  if (value < low || value > high) return std::nullopt;
  return value;
}
// Keeps the low 8 bits; the values that reach it have passed parse and lie within each setting's
// range.
BYTE byte(int value) { return static_cast<BYTE>(value); }

// Unset fields default to scale 1, no unit and no names. Getters and setters whose int parameter
// is unnamed ignore the handle and act on a value shared by every controller. right-click-time
// holds the user's milliseconds divided by 8: the setter passes v * 8 and the getter divides by 8,
// so 50 to 159 stands for 400 to 1272 ms.
const std::array<Setting, 22> kSettings{{
    {.name = "report-mode",
     .summary = "how touches act: desktop, drawing or button",
     .names = kReportModes,
     .get = [](int h) { return in_range(api::GetReportMode(h), 1, 3); },
     .set = [](int h, int v) { return api::SetReportMode(h, byte(v)) == 1; }},
    {.name = "rotation",
     .summary = "turn of the touch coordinates",
     .low = 0, .high = 3, .scale = 90, .unit = "degrees",
     .get = [](int h) { return in_range(api::GetRotation(h), 0, 3); },
     .set = [](int h, int v) { return api::SetRotation(h, byte(v)) == 1; }},
    {.name = "down-sound",
     .summary = "sound at touch-down",
     .names = kSwitch,
     .get = [](int h) { return std::optional<int>(api::GetDownSoundStatus(h)); },
     .set = [](int h, int v) { return api::EnableDownSound(h, v) == 1; }},
    {.name = "up-sound",
     .summary = "sound at touch-up",
     .names = kSwitch,
     .get = [](int h) { return std::optional<int>(api::GetUpSoundStatus(h)); },
     .set = [](int h, int v) { return api::EnableUpSound(h, v) == 1; }},
    {.name = "sound-type",
     .summary = "what sounds: the buzzer or audio (all controllers)",
     .names = kSoundTypes,
     .get = [](int) { return in_range(api::Get_Sound_Type(), 1, 2); },
     .set = [](int, int v) { return api::Set_Sound_Type(v) == 1; }},
    {.name = "buzzer-frequency",
     .summary = "buzzer pitch (all controllers)",
     .low = 200, .high = 12000, .unit = "Hz",
     .get = [](int) { return std::optional<int>(api::Get_BuzzerFreq()); },
     .set = [](int, int v) { return api::Set_BuzzerFreq(v) == 1; }},
    {.name = "buzzer-duration",
     .summary = "buzzer length (all controllers)",
     .low = 5, .high = 150, .unit = "ms",
     .get = [](int) { return std::optional<int>(api::Get_BuzzerDuration()); },
     .set = [](int, int v) { return api::Set_BuzzerDuration(v) == 1; }},
    {.name = "right-click",
     .summary = "automatic right click on a held touch",
     .names = kSwitch,
     .get = [](int h) { return std::optional<int>(api::GetRightClickEnabled(h)); },
     .set = [](int h, int v) { return api::EnableRightClick(h, byte(v)) == 1; }},
    {.name = "right-click-time",
     .summary = "how long a touch is held for a right click",
     .low = 50, .high = 159, .scale = 8, .unit = "ms",
     .get = [](int h) { return in_range(api::GetRightClickTime(h) / 8, 50, 159); },
     .set = [](int h, int v) { return api::SetRightClickTime(h, v * 8) == 1; }},
    {.name = "manual-right-click",
     .summary = "the right-button program (all controllers)",
     .names = kSwitch,
     .get = [](int) { return std::optional<int>(api::Get_Manual_RightClick_Status() != 0 ? 1 : 0); },
     .set = [](int, int v) { return api::Set_MRightClick_App(v == 1 ? -1 : 0) == 1; }},
    {.name = "double-click-speed",
     .summary = "the desktop's double-click time",
     .low = 1, .high = 10, .scale = 100, .unit = "ms",
     .get = [](int h) { return in_range(api::GetDoubleClickSpeed(h), 0, 255); },
     .set = [](int h, int v) { return api::SetDoubleClickSpeed(h, byte(v)) == 1; }},
    {.name = "double-click-area",
     .summary = "the desktop's double-click square",
     .low = 1, .high = 6, .scale = 10, .unit = "pixels",
     .get = [](int h) { return in_range(api::GetDoubleClickArea(h), 0, 255); },
     .set = [](int h, int v) { return api::SetDoubleClickArea(h, byte(v)) == 1; }},
    {.name = "sensitivity",
     .summary = "touch sensitivity",
     .names = kSensitivities,
     .get = [](int h) { return in_range(api::GetTouchSensitivity(h) & 0xFF, 0, 4); },
     .set = [](int h, int v) { return api::SetTouchSensitivity(h, byte(v)) == 1; }},
    {.name = "measure-time",
     .summary = "firmware measuring time",
     .low = 6, .high = 100,
     .get = [](int h) { return std::optional<int>(api::GetMeasureTime(h)); },
     .set = [](int h, int v) { return api::SetMeasureTime(h, byte(v)) == 1; }},
    {.name = "measure-delay",
     .summary = "firmware measuring delay",
     .low = 10, .high = 250,
     .get = [](int h) { return std::optional<int>(api::GetMeasureDelay(h)); },
     .set = [](int h, int v) { return api::SetMeasureDelay(h, byte(v)) == 1; }},
    {.name = "in-focus",
     .summary = "firmware in-focus filter",
     .low = 1, .high = 25,
     .get = [](int h) { return std::optional<int>(api::GetInfocus(h)); },
     .set = [](int h, int v) { return api::SetInfocus(h, byte(v)) == 1; }},
    {.name = "out-focus",
     .summary = "firmware out-focus filter",
     .low = 100, .high = 255,
     .get = [](int h) { return std::optional<int>(api::GetOutfocus(h)); },
     .set = [](int h, int v) { return api::SetOutfocus(h, byte(v)) == 1; }},
    {.name = "acceleration",
     .summary = "firmware acceleration level",
     .low = 20, .high = 250,
     .get = [](int h) { return in_range(api::GetAccLevel(h), 0, 255); },
     .set = [](int h, int v) { return api::SetAccLevel(h, byte(v)) == 1; }},
    {.name = "noise-level",
     .summary = "firmware noise level",
     .low = 20, .high = 250,
     // 255 in the low byte is the getter's failure value.
     .get = [](int h) { return in_range(api::GetNoiseLevel(h) & 0xFF, 0, 254); },
     .set = [](int h, int v) { return api::SetNoiseLevel(h, byte(v)) == 1; }},
    {.name = "display",
     .summary = "the monitor the panel drives (multi-monitor value, 0 none)",
     .low = 0, .high = 9,
     .get = [](int h) { return std::optional<int>(api::GetDisplayNumber(h)); },
     .set = [](int h, int v) { return api::SetMMInNewFormat(h, byte(v)) == 1; }},
    {.name = "touch-reporting",
     .summary = "whether the controller's touches reach the desktop",
     .names = kSwitch,
     .get = [](int h) { return std::optional<int>(api::GetReportStatus(h) == 1 ? 0 : 1); },
     .set = [](int h, int v) { return api::DisableTouchReport(h, v == 1 ? kReportingOn : kReportingOff) == 1; }},
    {.name = "access-timeout",
     .summary = "the suite's touch access time-out (all controllers)",
     .low = 500, .high = 10000, .unit = "ms",
     .get = [](int) { return std::optional<int>(api::Touch_Access_Timeout()); },
     .set = [](int, int v) { return api::Set_Touch_Access_Timeout(static_cast<UINT>(v)) == 1; }},
}};

// Compares data pointers, so only settings built on kSwitch itself count; another on/off table
// would print as names.
bool is_switch(const Setting& s) { return s.names.data() == kSwitch.data(); }

}  // namespace

// A view of the static table, valid for the program's life.
std::span<const Setting> controller_settings() { return kSettings; }

// Linear search; the collected names are used only when nothing matches, by which time all 22 are
// there for nearest_word.
const Setting& find_setting(std::string_view name) {
  std::vector<std::string_view> names;
  for (const Setting& s : kSettings) {
    if (s.name == name) return s;
    names.push_back(s.name);
  }
  throw UsageError("no setting \"" + std::string(name) + "\"; did you mean " + nearest_word(name, names) +
                   "? 'kelc ctl --help' lists them all");
}

int Setting::parse(std::string_view text) const {
  // refuse always throws; its int return type lets each failing path return it.
  const auto refuse = [&]() -> int {
    throw UsageError(std::string(name) + " must be " + range_text() + ", not \"" + std::string(text) + "\"");
  };
  // Named settings take only an exact, case-sensitive name; a number is refused for them.
  if (!names.empty()) {
    for (const NamedValue& n : names)
      if (n.name == text) return n.value;
    return refuse();
  }
  long user = 0;
  // from_chars takes a leading minus but no plus or spaces; all of the text must be used and the
  // number must be a multiple of scale. For rotation (scale 90, 0 to 3), 180 gives 2, 100 fails
  // the multiple test and 360 gives 4, outside the range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), user);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || user % scale != 0) return refuse();
  const long value = user / scale;
  if (value < low || value > high) return refuse();
  return static_cast<int>(value);
}

// Named settings show the matching name, or the bare number for a value no name covers; numeric
// ones multiply back by scale, so rotation 2 prints 180.
std::string Setting::text(int value) const {
  for (const NamedValue& n : names)
    if (n.value == value) return std::string(n.name);
  if (!names.empty()) return std::to_string(value);  // a value no name stands for
  return std::to_string(value * scale);
}

nlohmann::json Setting::json(int value) const {
  // Switches give true only for 1, named settings their text, numbers the user's value, e.g.
  // double-click-speed 5 gives 500.
  if (is_switch(*this)) return value == 1;
  if (!names.empty()) return text(value);
  return value * scale;
}

// Names are joined with commas and a final "or", e.g. desktop, drawing or button; numbers give the
// user's range, e.g. right-click-time yields 400 to 1272 ms in steps of 8.
std::string Setting::range_text() const {
  if (!names.empty()) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
      list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i].name);
    return list;
  }
  std::string range = std::to_string(low * scale) + " to " + std::to_string(high * scale);
  if (!unit.empty()) range += " " + std::string(unit);
  if (scale != 1) range += " in steps of " + std::to_string(scale);
  return range;
}

}  // namespace kelc::cli
