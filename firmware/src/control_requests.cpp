/*
 * Answers the JSON requests of the control socket. dispatch parses a request, picks a command by
 * its "cmd" string and returns one JSON text with "ok" and, on failure, an "error" message. touch
 * and tap drive the controller with raw coordinates, while screen_touch and screen_tap convert
 * desktop pixels through the panel mounting and a display lookup. fault sets a fault mode, and
 * status, eeprom and probe only read the controller. Invalid fields are answered rather than
 * thrown, and handle_control_request turns any remaining exception into a fixed internal error
 * answer.
 */
#include "fwemu/controller.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace fwemu {
namespace {

using nlohmann::json;

constexpr int64_t kMaxCoordinate = 16383;  // 14 bits in a touch report
constexpr int64_t kMaxLateMs = 600'000;

// With the replace handler, invalid UTF-8 in a string, such as an unknown cmd echoed back, is
// replaced instead of making dump throw.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string failure(const std::string& error) { return dump(json{{"ok", false}, {"error", error}}); }

// Reads an integer field; nothing with an error message when it is missing,
// not an integer or outside lo..hi.
std::optional<int64_t> integer(const json& request, const char* key, int64_t lo, int64_t hi, std::string& error) {
  if (!request.contains(key)) {
    error = std::string("\"") + key + "\" is required";
    return std::nullopt;
  }
  const json& v = request.at(key);
  if (!v.is_number_integer()) {
    error = std::string("\"") + key + "\" must be an integer";
    return std::nullopt;
  }
  // An unsigned value above the int64 maximum saturates to that maximum so it fails the range
  // check; 2^64-1 would otherwise read as -1 and could land inside lo..hi.
  const int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                        ? std::numeric_limits<int64_t>::max()
                        : v.get<int64_t>();
  if (n < lo || n > hi) {
    error = std::string("\"") + key + "\" must be " + std::to_string(lo) + ".." + std::to_string(hi);
    return std::nullopt;
  }
  return n;
}

std::string touch(Controller& c, const json& request, bool tap, uint64_t now_ms) {
  std::string error;
  // Both coordinates lie in 0..16383, so the uint16_t casts below lose nothing.
  const auto x = integer(request, "x", 0, kMaxCoordinate, error);
  if (!x) return failure(error);
  const auto y = integer(request, "y", 0, kMaxCoordinate, error);
  if (!y) return failure(error);
  bool down = true;
  if (!tap && request.contains("down")) {
    if (!request.at("down").is_boolean()) return failure("\"down\" must be true or false");
    down = request.at("down").get<bool>();
  }
  // Taken before touching: the controller queues a report only when reporting and not unplugged,
  // so this tells the caller whether the host will see it. The pen state changes either way.
  const bool reported = c.reporting() && !c.unplugged();
  const auto px = static_cast<uint16_t>(*x), py = static_cast<uint16_t>(*y);
  // A tap is a press and a release at the same millisecond, so two reports are queued back to
  // back.
  if (tap) {
    c.touch(px, py, true, now_ms);
    c.touch(px, py, false, now_ms);
  } else {
    c.touch(px, py, down, now_ms);
  }
  return dump(json{{"ok", true}, {"reported", reported}});
}

// A desktop coordinate in pixels; fractions are allowed.
std::optional<double> pixel(const json& request, const char* key, std::string& error) {
  constexpr double kLimit = 2147483647.0;
  if (!request.contains(key) || !request.at(key).is_number()) {
    error = std::string("\"") + key + "\" must be a desktop pixel coordinate";
    return std::nullopt;
  }
  const double v = request.at(key).get<double>();
  // Written negated so that NaN, which fails both comparisons, is turned away too.
  if (!(v >= -kLimit && v <= kLimit)) {
    error = std::string("\"") + key + "\" lies outside the desktop";
    return std::nullopt;
  }
  return v;
}

// A touch at a point of the desktop: the panel mounted on the controller's
// display turns it into the raw coordinates it would report there.
std::string screen_touch(Controller& c, const json& request, bool tap, uint64_t now_ms,
                         const DisplayLookup& displays) {
  std::string error;
  const auto x = pixel(request, "x", error);
  if (!x) return failure(error);
  const auto y = pixel(request, "y", error);
  if (!y) return failure(error);
  bool down = true;
  if (!tap && request.contains("down")) {
    if (!request.at("down").is_boolean()) return failure("\"down\" must be true or false");
    down = request.at("down").get<bool>();
  }
  const PanelMount& panel = c.description().panel;
  // An empty lookup function counts as no display at all.
  const std::optional<ScreenArea> display = displays ? displays(panel.display) : std::nullopt;
  if (!display) return failure("the machine has no display " + std::to_string(panel.display) + " for the panel of " + c.description().name);
  const PanelHit hit = panel_point(panel, *display, *x, *y);
  // panel_point leaves raw empty, with its own error text, when it cannot map the point to raw
  // coordinates.
  if (!hit.raw) return failure(hit.error);
  const bool reported = c.reporting() && !c.unplugged();
  if (tap) {
    c.touch(hit.raw->x, hit.raw->y, true, now_ms);
    c.touch(hit.raw->x, hit.raw->y, false, now_ms);
  } else {
    c.touch(hit.raw->x, hit.raw->y, down, now_ms);
  }
  return dump(json{{"ok", true}, {"reported", reported}, {"raw_x", hit.raw->x}, {"raw_y", hit.raw->y},
                   {"display", panel.display}});
}

std::string fault(Controller& c, const json& request) {
  if (!request.contains("mode") || !request.at("mode").is_string()) return failure("\"mode\" must be a fault mode name");
  const auto mode = fault_from_name(request.at("mode").get<std::string>());
  if (!mode)
    return failure("unknown fault mode \"" + request.at("mode").get<std::string>() +
                   "\" (none, silent, short, garbled, lowercase, leading, late, nak, unplug)");
  Fault f;
  f.mode = *mode;
  std::string error;
  // Without "count", remaining keeps the default of Fault.
  if (request.contains("count")) {
    const auto count = integer(request, "count", 1, std::numeric_limits<int>::max(), error);
    if (!count) return failure(error);
    f.remaining = static_cast<int>(*count);
  }
  // Only the late mode takes "ms", and it requires it in 0..kMaxLateMs; any other mode with an
  // "ms" field is refused.
  if (f.mode == FaultMode::Late) {
    const auto ms = integer(request, "ms", 0, kMaxLateMs, error);
    if (!ms) return failure("late needs " + error);
    f.delay_ms = static_cast<uint32_t>(*ms);
  } else if (request.contains("ms")) {
    return failure("\"ms\" belongs to the late mode only");
  }
  c.set_fault(f);
  // Reads back c.fault(), since set_fault may replace the given fault with Fault{} when remaining
  // is 0.
  return dump(json{{"ok", true}, {"fault", fault_name(c.fault().mode)}, {"remaining", c.fault().remaining}});
}

std::string status(const Controller& c) {
  const auto& d = c.description();
  json j{{"ok", true},
         {"name", d.name},
         {"interface", d.interface == Interface::Usb ? "usb" : "rs232"},
         {"attach", d.attach == Attach::Linked ? "linked" : d.attach == Attach::Serial ? "serial" : "tty"},
         {"model", d.model},
         {"firmware", d.firmware},
         {"capability", d.capability},
         {"fault", fault_name(c.fault().mode)},
         {"remaining", c.fault().remaining},
         {"reporting", c.reporting()},
         {"mode", c.point_mode() ? "point" : "stream"},
         {"pen_down", c.pen_down()},
         {"unplugged", c.unplugged()}};
  // "com" appears only for RS232 controllers, and "ms" only while the late fault is set.
  if (d.interface == Interface::Rs232) j["com"] = d.com_port;
  if (c.fault().mode == FaultMode::Late) j["ms"] = c.fault().delay_ms;
  return dump(j);
}

// What the controller would answer to "UT" now, asked beside the line: no
// frame goes to it, so no caller of its manager sees or loses a byte, and
// its fault count is left alone.
std::string probe(const Controller& c) {
  const FaultMode mode = c.fault().mode;
  // An unplugged or silent controller is reported as not answering; any other fault still answers
  // and is only named.
  const bool answers = !c.unplugged() && mode != FaultMode::Silent;
  json j{{"ok", true}, {"answers", answers}};
  if (answers) j["model"] = c.description().model;
  if (mode != FaultMode::None) j["fault"] = fault_name(mode);
  return dump(j);
}

std::string eeprom(const Controller& c) {
  return dump(json{{"ok", true}, {"words", std::vector<uint16_t>(c.eeprom().begin(), c.eeprom().end())}});
}

std::string dispatch(Controller& c, std::string_view request_json, uint64_t now_ms, const DisplayLookup& displays) {
  // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
  const json request = json::parse(request_json, nullptr, false);
  if (request.is_discarded()) return failure("request is not valid JSON");
  if (!request.is_object()) return failure("request must be a JSON object");
  if (!request.contains("cmd") || !request.at("cmd").is_string()) return failure("\"cmd\" must name a command");
  const auto cmd = request.at("cmd").get<std::string>();
  // touch and tap share one handler; tap ignores "down" and presses then releases.
  if (cmd == "touch") return touch(c, request, false, now_ms);
  if (cmd == "tap") return touch(c, request, true, now_ms);
  if (cmd == "screen_touch") return screen_touch(c, request, false, now_ms, displays);
  if (cmd == "screen_tap") return screen_touch(c, request, true, now_ms, displays);
  if (cmd == "fault") return fault(c, request);
  if (cmd == "status") return status(c);
  if (cmd == "eeprom") return eeprom(c);
  if (cmd == "probe") return probe(c);
  return failure("unknown command \"" + cmd + "\" (touch, tap, screen_touch, screen_tap, fault, status, eeprom, probe)");
}

}  // namespace

std::string handle_control_request(Controller& controller, std::string_view request_json, uint64_t now_ms) {
  // This overload looks displays up with machine_displays().
  return handle_control_request(controller, request_json, now_ms, machine_displays());
}

std::string handle_control_request(Controller& controller, std::string_view request_json, uint64_t now_ms,
                                   const DisplayLookup& displays) {
  try {
    return dispatch(controller, request_json, now_ms, displays);
  } catch (...) {
    return R"({"ok":false,"error":"internal error"})";
  }
}

}  // namespace fwemu
