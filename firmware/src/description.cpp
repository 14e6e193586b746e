#include "fwemu/description.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>

namespace fwemu {
namespace {

using nlohmann::json;

[[noreturn]] void fail(const std::string& what) { throw DescriptionError(what); }

// Identity texts go on the line inside replies: a byte of 0x80 or above
// would read as a touch report, a control byte (0x01, 0x0D) as a frame edge.
bool printable_ascii(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Reads "USB_DEVICE3" / "RS232_DEVICE3" into interface and device number.
void read_name(ControllerDescription& c) {
  std::string_view name = c.name;
  std::string_view digits;
  if (name.starts_with("USB_DEVICE")) {
    c.interface = Interface::Usb;
    digits = name.substr(10);
  } else if (name.starts_with("RS232_DEVICE")) {
    c.interface = Interface::Rs232;
    digits = name.substr(12);
  } else {
    fail("controller name \"" + c.name + "\" must be USB_DEVICE<n> or RS232_DEVICE<n>");
  }
  int n = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || n < 0 || n > 9)
    fail("controller name \"" + c.name + "\" needs a device number 0..9");
  c.device_number = n;
}

template <typename T>
T field(const json& object, const char* key, T fallback, const std::string& where) {
  if (!object.contains(key)) return fallback;
  try {
    return object.at(key).get<T>();
  } catch (const json::exception&) {
    fail(where + ": field \"" + key + "\" has the wrong type");
  }
}

std::string number_text(double n) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", n);
  return text;
}

double number_field(const json& object, const char* key, double fallback, double lo, double hi,
                    const std::string& where) {
  if (!object.contains(key)) return fallback;
  const json& v = object.at(key);
  if (!v.is_number()) fail(where + ": field \"" + key + "\" must be a number");
  const double n = v.get<double>();
  if (!(n >= lo && n <= hi)) fail(where + ": field \"" + key + "\" must lie in " + number_text(lo) + ".." + number_text(hi));
  return n;
}

// An integer in lo..hi; a fraction, a text or a number out of range is refused.
uint32_t whole_number(const json& object, const char* key, uint32_t fallback, uint32_t lo, uint32_t hi,
                      const std::string& where) {
  if (!object.contains(key)) return fallback;
  const json& v = object.at(key);
  if (!v.is_number_unsigned() || v.get<uint64_t>() < lo || v.get<uint64_t>() > hi)
    fail(where + ": field \"" + key + "\" must be a whole number in " + std::to_string(lo) + ".." + std::to_string(hi));
  return static_cast<uint32_t>(v.get<uint64_t>());
}

PanelMount read_panel(const json& j, const std::string& controller_where) {
  const std::string where = controller_where + ".panel";
  if (!j.is_object()) fail(where + " must be an object");
  static constexpr const char* kFields[] = {"display", "x_offset", "y_offset", "x_scale", "y_scale", "rotation"};
  for (const auto& item : j.items()) {
    if (std::find(std::begin(kFields), std::end(kFields), item.key()) == std::end(kFields))
      fail(where + ": unknown field \"" + item.key() + "\" (display, x_offset, y_offset, x_scale, y_scale, rotation)");
  }
  PanelMount p;
  p.display = field<int>(j, "display", p.display, where);
  if (p.display < 1 || p.display > 16) fail(where + ": display must be 1..16");
  p.x_offset = number_field(j, "x_offset", p.x_offset, -kRawMax, kRawMax, where);
  p.y_offset = number_field(j, "y_offset", p.y_offset, -kRawMax, kRawMax, where);
  p.x_scale = number_field(j, "x_scale", p.x_scale, -16.0, 16.0, where);
  p.y_scale = number_field(j, "y_scale", p.y_scale, -16.0, 16.0, where);
  // A zero scale would put the whole display on one raw line.
  if (p.x_scale == 0.0 || p.y_scale == 0.0) fail(where + ": x_scale and y_scale must not be 0");
  p.rotation = field<int>(j, "rotation", p.rotation, where);
  if (p.rotation < 0 || p.rotation > 3) fail(where + ": rotation must be 0..3");
  return p;
}

ControllerDescription read_controller(const json& j, size_t index) {
  const std::string where = "controllers[" + std::to_string(index) + "]";
  if (!j.is_object()) fail(where + " must be an object");
  ControllerDescription c;
  c.name = field<std::string>(j, "name", "", where);
  if (c.name.empty()) fail(where + ": \"name\" is required");
  read_name(c);
  if (j.contains("interface")) {
    const auto iface = field<std::string>(j, "interface", "", where);
    const Interface wanted = iface == "usb" ? Interface::Usb
                             : iface == "rs232" ? Interface::Rs232
                                                : (fail(where + ": interface must be usb or rs232"), Interface::Usb);
    if (wanted != c.interface) fail(where + ": interface does not match the name " + c.name);
  }
  const auto attach = field<std::string>(j, "attach", "linked", where);
  if (attach == "linked") c.attach = Attach::Linked;
  else if (attach == "serial") c.attach = Attach::Serial;
  else if (attach == "tty") c.attach = Attach::Tty;
  else fail(where + ": attach must be linked, serial or tty");
  if (c.attach != Attach::Linked && c.interface != Interface::Rs232)
    fail(where + ": only RS232 controllers attach by a serial line");
  c.device = field<std::string>(j, "device", "", where);
  if (c.attach == Attach::Tty && c.device.empty()) fail(where + ": attach tty needs \"device\", the tty's path");
  if (c.attach != Attach::Tty && !c.device.empty()) fail(where + ": \"device\" is only for attach tty");
  c.com_port = field<int>(j, "com", c.device_number + 1, where);
  if (c.com_port < 1 || c.com_port > 255) fail(where + ": com must be 1..255");
  c.pid = field<std::string>(j, "pid", c.pid, where);
  if (c.pid != "1000" && c.pid != "2000") fail(where + ": pid must be \"1000\" or \"2000\"");
  c.model = field<std::string>(j, "model", c.model, where);
  if (c.model.size() != 8 || !printable_ascii(c.model)) fail(where + ": model must have 8 printable ASCII characters");
  c.firmware = field<std::string>(j, "firmware", c.firmware, where);
  if (c.firmware.empty() || c.firmware.size() > 8 || !printable_ascii(c.firmware))
    fail(where + ": firmware text must have 1..8 printable ASCII characters");
  c.capability = field<int>(j, "capability", c.capability, where);
  if (c.capability < 0 || c.capability > 9999) fail(where + ": capability must be 0..9999");
  c.uu = field<std::string>(j, "uu", c.uu, where);
  if (c.uu.size() != 9 || !printable_ascii(c.uu)) fail(where + ": uu must have 9 printable ASCII characters");
  if (j.contains("eeprom")) {
    const auto words = field<std::vector<int>>(j, "eeprom", {}, where);
    if (words.size() != 63) fail(where + ": eeprom must list 63 words");
    std::array<uint16_t, 63> image{};
    for (size_t i = 0; i < 63; ++i) {
      if (words[i] < 0 || words[i] > 0xFFFF) fail(where + ": eeprom words must be 0..65535");
      image[i] = static_cast<uint16_t>(words[i]);
    }
    c.eeprom = image;
  }
  if (j.contains("panel")) c.panel = read_panel(j.at("panel"), where);
  c.baud = whole_number(j, "baud", c.interface == Interface::Rs232 ? kRs232Baud : kUsbBaud, kMinBaud, kMaxBaud, where);
  c.answer_ms = whole_number(j, "answer_ms", kDefaultAnswerMs, 0, kMaxAnswerMs, where);
  return c;
}

WindowsVersion read_windows_version(const json& j) {
  const std::string where = "windows_version";
  if (!j.is_object()) fail(where + " must be an object");
  WindowsVersion v;
  v.major = field<int>(j, "major", v.major, where);
  v.minor = field<int>(j, "minor", v.minor, where);
  v.build = field<int>(j, "build", j.contains("major") ? 0 : v.build, where);
  const auto platform = field<std::string>(j, "platform", "nt", where);
  if (platform == "nt") v.nt_platform = true;
  else if (platform == "9x") v.nt_platform = false;
  else fail(where + ": platform must be nt or 9x");
  if (v.major < 0 || v.major > 255 || v.minor < 0 || v.minor > 255 || v.build < 0 || v.build > 65535)
    fail(where + ": major and minor must be 0..255, build 0..65535");
  return v;
}

}  // namespace

std::vector<const ControllerDescription*> MachineDescription::of(Interface i) const {
  std::vector<const ControllerDescription*> out;
  for (const auto& c : controllers)
    if (c.interface == i) out.push_back(&c);
  return out;
}

const ControllerDescription* MachineDescription::find(std::string_view name) const {
  for (const auto& c : controllers)
    if (c.name == name) return &c;
  return nullptr;
}

MachineDescription parse_description(std::string_view json_text) {
  json j;
  try {
    j = json::parse(json_text);
  } catch (const json::parse_error& e) {
    fail(std::string("machine description is not valid JSON: ") + e.what());
  }
  if (!j.is_object()) fail("machine description must be a JSON object");
  MachineDescription d;
  const auto numbering = field<std::string>(j, "numbering", "current", "description");
  if (numbering == "older") d.older_numbering = true;
  else if (numbering != "current") fail("numbering must be current or older");
  d.virtual_clock = field<bool>(j, "virtual_clock", false, "description");
  if (j.contains("windows_version")) d.windows_version = read_windows_version(j.at("windows_version"));
  const auto rs232_driver = field<std::string>(j, "rs232_driver", "preinstalled", "description");
  if (rs232_driver == "none") d.rs232_driver_preinstalled = false;
  else if (rs232_driver != "preinstalled") fail("rs232_driver must be preinstalled or none");
  d.suite_installed = field<bool>(j, "suite_installed", false, "description");
  const auto pointer = field<std::string>(j, "pointer", "none", "description");
  if (pointer == "x11") d.pointer = PointerOutputKind::X11;
  else if (pointer == "uinput") d.pointer = PointerOutputKind::Uinput;
  else if (pointer != "none") fail("pointer must be none, x11 or uinput");
  const auto desktop = field<std::string>(j, "desktop", "registry", "description");
  if (desktop == "x11") d.desktop = DesktopSource::X11;
  else if (desktop != "registry") fail("desktop must be registry or x11");
  const auto companion = field<std::string>(j, "companion", "none", "description");
  if (companion == "window") d.companion = Companion::Window;
  else if (companion == "service") d.companion = Companion::Service;
  else if (companion != "none") fail("companion must be none, window or service");
  if (!j.contains("controllers")) {
    d.controllers = builtin_description().controllers;
    return d;
  }
  const json& list = j.at("controllers");
  if (!list.is_array()) fail("controllers must be an array");
  for (size_t i = 0; i < list.size(); ++i) {
    ControllerDescription c = read_controller(list[i], i);
    if (d.find(c.name)) fail("controller " + c.name + " is listed twice");
    for (const auto& other : d.controllers)
      if (c.interface == Interface::Rs232 && other.interface == Interface::Rs232 && other.com_port == c.com_port)
        fail("controllers " + other.name + " and " + c.name + " share COM" + std::to_string(c.com_port));
    d.controllers.push_back(std::move(c));
  }
  return d;
}

std::string to_json(const MachineDescription& d) {
  json j;
  j["numbering"] = d.older_numbering ? "older" : "current";
  j["virtual_clock"] = d.virtual_clock;
  j["windows_version"] = {{"major", d.windows_version.major},
                          {"minor", d.windows_version.minor},
                          {"build", d.windows_version.build},
                          {"platform", d.windows_version.nt_platform ? "nt" : "9x"}};
  j["rs232_driver"] = d.rs232_driver_preinstalled ? "preinstalled" : "none";
  j["suite_installed"] = d.suite_installed;
  j["companion"] = d.companion == Companion::Window    ? "window"
                   : d.companion == Companion::Service ? "service"
                                                       : "none";
  j["pointer"] = d.pointer == PointerOutputKind::X11      ? "x11"
                 : d.pointer == PointerOutputKind::Uinput ? "uinput"
                                                          : "none";
  j["desktop"] = d.desktop == DesktopSource::X11 ? "x11" : "registry";
  j["controllers"] = json::array();
  for (const auto& c : d.controllers) {
    json o{{"name", c.name},
           {"interface", c.interface == Interface::Usb ? "usb" : "rs232"},
           {"attach", c.attach == Attach::Linked ? "linked" : c.attach == Attach::Serial ? "serial" : "tty"},
           {"model", c.model},
           {"firmware", c.firmware},
           {"capability", c.capability},
           {"uu", c.uu},
           {"baud", c.baud},
           {"answer_ms", c.answer_ms}};
    if (c.interface == Interface::Rs232) o["com"] = c.com_port;
    if (c.attach == Attach::Tty) o["device"] = c.device;
    else o["pid"] = c.pid;
    if (c.eeprom) o["eeprom"] = std::vector<int>(c.eeprom->begin(), c.eeprom->end());
    o["panel"] = {{"display", c.panel.display},   {"x_offset", c.panel.x_offset}, {"y_offset", c.panel.y_offset},
                  {"x_scale", c.panel.x_scale},   {"y_scale", c.panel.y_scale},   {"rotation", c.panel.rotation}};
    j["controllers"].push_back(std::move(o));
  }
  return j.dump(2);
}

MachineDescription builtin_description() {
  MachineDescription d;
  ControllerDescription usb;
  usb.name = "USB_DEVICE0";
  usb.firmware = "V32110";
  ControllerDescription rs;
  rs.name = "RS232_DEVICE0";
  rs.interface = Interface::Rs232;
  rs.attach = Attach::Serial;
  rs.com_port = 1;
  rs.firmware = "V30100";
  rs.baud = kRs232Baud;
  d.companion = Companion::Window;
  d.suite_installed = true;
  d.controllers = {usb, rs};
  return d;
}

}  // namespace fwemu
