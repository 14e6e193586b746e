/*
 * Turns a JSON machine description into a MachineDescription, and a MachineDescription back into
 * JSON. parse_description first checks each object level against a table of FieldRule entries with
 * check_fields. It then reads values with field(), which falls back to defaults for absent keys.
 * The per-controller readers add the checks a single field cannot make: name against interface,
 * attach against device, exact text lengths, repeated names and RS232 controllers sharing a COM
 * number. A description without a controllers list takes the controllers of builtin_description.
 * to_json writes the settled values out as indented JSON.
 */
#include "fwemu/description.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <span>

namespace fwemu {
namespace {

using nlohmann::json;

// Marked noreturn so callers can end a branch with it without a return value after it.
[[noreturn]] void fail(const std::string& what) { throw DescriptionError(what); }

// What a field may hold. Every field a description may carry is listed in
// one of the tables below; anything else is refused by name, so a misspelt
// field never passes as a default. Adding a field is one line here and its
// reading below.
enum class Kind { Text, Integer, Number, Boolean, Object, Array };

// lo and hi are read only for Integer and Number rules, choices only for Text rules; the other
// kinds check the JSON type alone.
struct FieldRule {
  std::string_view name;
  Kind kind;
  double lo = 0;                 // Integer, Number: the documented range
  double hi = 0;
  std::string_view choices = {};  // Text: the allowed words, space-separated; empty: any text
};

// Top-level keys. The Object and Array kinds only check shape here; their contents are checked
// later by read_windows_version and read_controller.
constexpr FieldRule kMachineFields[] = {
    {"numbering", Kind::Text, 0, 0, "current older"},
    {"virtual_clock", Kind::Boolean},
    {"windows_version", Kind::Object},
    {"rs232_driver", Kind::Text, 0, 0, "preinstalled none"},
    {"suite_installed", Kind::Boolean},
    {"companion", Kind::Text, 0, 0, "none window service"},
    {"controllers", Kind::Array},
    {"pointer", Kind::Text, 0, 0, "none x11 uinput"},
    {"desktop", Kind::Text, 0, 0, "registry x11"},
};

// Ranges here only bound each value on its own; name, and the links between interface, attach and
// device, are checked in read_controller.
constexpr FieldRule kControllerFields[] = {
    {"name", Kind::Text},
    {"interface", Kind::Text, 0, 0, "usb rs232"},
    {"attach", Kind::Text, 0, 0, "linked serial tty"},
    {"com", Kind::Integer, 1, 255},
    {"pid", Kind::Text, 0, 0, "1000 2000"},
    {"model", Kind::Text},
    {"firmware", Kind::Text},
    {"capability", Kind::Integer, 0, 9999},
    {"uu", Kind::Text},
    {"eeprom", Kind::Array},
    {"panel", Kind::Object},
    {"baud", Kind::Integer, kMinBaud, kMaxBaud},
    {"answer_ms", Kind::Integer, 0, kMaxAnswerMs},
    {"device", Kind::Text},
};

// The scales allow zero here; read_panel refuses a zero scale separately.
constexpr FieldRule kPanelFields[] = {
    {"display", Kind::Integer, 1, 16},
    {"x_offset", Kind::Number, -kRawMax, kRawMax},
    {"y_offset", Kind::Number, -kRawMax, kRawMax},
    {"x_scale", Kind::Number, -16, 16},
    {"y_scale", Kind::Number, -16, 16},
    {"rotation", Kind::Integer, 0, 3},
};

constexpr FieldRule kWindowsVersionFields[] = {
    {"major", Kind::Integer, 0, 255},
    {"minor", Kind::Integer, 0, 255},
    {"build", Kind::Integer, 0, 65535},
    {"platform", Kind::Text, 0, 0, "nt 9x"},
};

// "%.15g" prints whole doubles without a decimal point, so a range such as 0..255 appears in
// messages as "0..255" rather than "0.000000..255.000000".
std::string number_text(double n) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", n);
  return text;
}

// A JSON integer within lo..hi, compared before any conversion so that a
// huge number never wraps into range.
bool integer_in(const json& v, double lo, double hi) {
  // Unsigned is tested first because nlohmann reports unsigned values as integers too;
  // 18446744073709551615 read as int64_t would come out negative and could fall inside a range,
  // while as a double it lies far above any hi.
  double n = 0;
  if (v.is_number_unsigned()) n = static_cast<double>(v.get<uint64_t>());
  else if (v.is_number_integer()) n = static_cast<double>(v.get<int64_t>());
  else return false;
  return n >= lo && n <= hi;
}

// substr(0, npos) takes the last word whole. Example: "tty" against "linked serial tty" fails on
// "linked" and "serial", then matches the last word. Matching is exact and case-sensitive.
bool one_of(std::string_view word, std::string_view choices) {
  while (!choices.empty()) {
    const auto space = choices.find(' ');
    if (choices.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    choices.remove_prefix(space + 1);
  }
  return false;
}

// Turns "usb rs232" into "usb, rs232" for error messages.
std::string listed(std::string_view choices) {
  std::string out;
  for (const char c : choices) out += c == ' ' ? std::string(", ") : std::string(1, c);
  return out;
}

// Joins the rule names in table order for the unknown-field message.
std::string known_names(std::span<const FieldRule> rules) {
  std::string out;
  for (const auto& r : rules) out += (out.empty() ? "" : ", ") + std::string(r.name);
  return out;
}

// An empty where marks the top level, so "com" under "controllers[1]" becomes "controllers[1].com"
// while a top-level key stays bare.
std::string field_path(const std::string& where, std::string_view name) {
  return where.empty() ? std::string(name) : where + "." + std::string(name);
}

// Checks every field of object against its rule; the message names the
// field at fault.
void check_fields(const json& object, std::span<const FieldRule> rules, const std::string& where) {
  // Only keys that are present are checked; an absent key always passes, and the readers decide
  // what is required.
  for (const auto& item : object.items()) {
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const FieldRule& r) { return r.name == item.key(); });
    // Refusing unknown keys by name is what turns a misspelt key into an error instead of a silent
    // default.
    if (rule == rules.end())
      fail((where.empty() ? std::string("description") : where) + ": unknown field \"" + item.key() + "\" (known: " +
           known_names(rules) + ")");
    const std::string name = "field \"" + field_path(where, item.key()) + "\"";
    const json& v = item.value();
    switch (rule->kind) {
      case Kind::Text:
        if (!v.is_string()) fail(name + " must be a text");
        if (!rule->choices.empty() && !one_of(v.get<std::string>(), rule->choices))
          fail(name + " must be one of " + listed(rule->choices) + ", not \"" + v.get<std::string>() + "\"");
        break;
      case Kind::Integer:
        // is_number_integer covers signed and unsigned values but not 3.0, so a whole number
        // written with a decimal point is refused.
        if (!v.is_number_integer()) fail(name + " must be a whole number");
        if (!integer_in(v, rule->lo, rule->hi))
          fail(name + " must lie in " + number_text(rule->lo) + ".." + number_text(rule->hi));
        break;
      case Kind::Number:
        // is_number also accepts integers, so 2 is a valid Number.
        if (!v.is_number()) fail(name + " must be a number");
        if (!(v.get<double>() >= rule->lo && v.get<double>() <= rule->hi))
          fail(name + " must lie in " + number_text(rule->lo) + ".." + number_text(rule->hi));
        break;
      case Kind::Boolean:
        if (!v.is_boolean()) fail(name + " must be true or false");
        break;
      case Kind::Object:
        if (!v.is_object()) fail(name + " must be an object");
        break;
      case Kind::Array:
        if (!v.is_array()) fail(name + " must be an array");
        break;
    }
  }
}

// A field already checked by check_fields, or the fallback.
template <typename T>
T field(const json& object, const char* key, T fallback) {
  // Relies on check_fields having passed for this object, so get<T> meets the kind its rule
  // demanded; an absent key gives the fallback unchanged.
  return object.contains(key) ? object.at(key).get<T>() : fallback;
}

// Identity texts go on the line inside replies: a byte of 0x80 or above
// would read as a touch report, a control byte (0x01, 0x0D) as a frame edge.
bool printable_ascii(std::string_view text) {
  // The cast to unsigned char keeps bytes of 0x80 and above from turning into negative chars that
  // would compare below 0x20.
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// Reads "USB_DEVICE3" / "RS232_DEVICE3" into interface and device number:
// one decimal digit, nothing else.
void read_name(ControllerDescription& c, const std::string& where) {
  // Sets interface and device_number from the name alone. The prefixes are 10 and 12 characters
  // long, hence the substr offsets. Example: "RS232_DEVICE3" leaves "3", so device_number is 3;
  // "USB_DEVICE12" leaves "12" and is refused. The prefix test is case-sensitive.
  std::string_view name = c.name;
  std::string_view digit;
  if (name.starts_with("USB_DEVICE")) {
    c.interface = Interface::Usb;
    digit = name.substr(10);
  } else if (name.starts_with("RS232_DEVICE")) {
    c.interface = Interface::Rs232;
    digit = name.substr(12);
  } else {
    fail(where + ": field \"name\": \"" + c.name + "\" must be USB_DEVICE<n> or RS232_DEVICE<n>");
  }
  if (digit.size() != 1 || digit[0] < '0' || digit[0] > '9')
    fail(where + ": field \"name\": \"" + c.name + "\" needs one device number digit 0..9");
  c.device_number = digit[0] - '0';
}

// Starts from PanelMount's defaults, so a panel object with no keys keeps them all.
PanelMount read_panel(const json& j, const std::string& controller_where) {
  const std::string where = controller_where + ".panel";
  check_fields(j, kPanelFields, where);
  PanelMount p;
  p.display = field<int>(j, "display", p.display);
  p.x_offset = field<double>(j, "x_offset", p.x_offset);
  p.y_offset = field<double>(j, "y_offset", p.y_offset);
  p.x_scale = field<double>(j, "x_scale", p.x_scale);
  p.y_scale = field<double>(j, "y_scale", p.y_scale);
  // A zero scale would put the whole display on one raw line.
  if (p.x_scale == 0.0 || p.y_scale == 0.0) fail(where + ": x_scale and y_scale must not be 0");
  p.rotation = field<int>(j, "rotation", p.rotation);
  return p;
}

// words is already known to be an array. Error messages number the words from 1, so index i is
// reported as word i+1.
std::array<uint16_t, 63> read_eeprom_words(const json& words, const std::string& where) {
  if (words.size() != 63) fail("field \"" + where + ".eeprom\" must list 63 words");
  std::array<uint16_t, 63> image{};
  for (size_t i = 0; i < 63; ++i) {
    if (!words[i].is_number_integer() || !integer_in(words[i], 0, 0xFFFF))
      fail("field \"" + where + ".eeprom[" + std::to_string(i) + "]\" (word " + std::to_string(i + 1) +
           ") must be a whole number in 0..65535");
    // The range check above keeps this conversion from truncating.
    image[i] = words[i].get<uint16_t>();
  }
  return image;
}

// Order matters here. The name is read first because the interface check, the attach rule and the
// com and baud defaults all depend on the interface and device_number it sets.
ControllerDescription read_controller(const json& j, size_t index) {
  const std::string where = "controllers[" + std::to_string(index) + "]";
  if (!j.is_object()) fail(where + " must be an object");
  check_fields(j, kControllerFields, where);
  ControllerDescription c;
  c.name = field<std::string>(j, "name", "");
  // name is the only required field: the empty fallback is refused here.
  if (c.name.empty()) fail(where + ": field \"name\" is required");
  read_name(c, where);
  if (j.contains("interface")) {
    // interface only confirms the name's prefix; since its choices are usb and rs232, anything
    // other than "usb" means Rs232.
    const Interface wanted = field<std::string>(j, "interface", "") == "usb" ? Interface::Usb : Interface::Rs232;
    if (wanted != c.interface) fail(where + ": field \"interface\" does not match the name " + c.name);
  }
  const auto attach = field<std::string>(j, "attach", "linked");
  // The rule's choices leave only linked, serial and tty; an absent key gives Linked.
  c.attach = attach == "serial" ? Attach::Serial : attach == "tty" ? Attach::Tty : Attach::Linked;
  if (c.attach != Attach::Linked && c.interface != Interface::Rs232)
    fail(where + ": field \"attach\": only RS232 controllers attach by a serial line");
  c.device = field<std::string>(j, "device", "");
  // device must be given exactly when attach is tty, in both directions.
  if (c.attach == Attach::Tty && c.device.empty()) fail(where + ": attach tty needs field \"device\", the tty's path");
  if (c.attach != Attach::Tty && !c.device.empty()) fail(where + ": field \"device\" is only for attach tty");
  // The com default follows the device number, e.g. RS232_DEVICE0 gets COM1. USB controllers get
  // one too, but it is neither compared for clashes nor written out.
  c.com_port = field<int>(j, "com", c.device_number + 1);
  c.pid = field<std::string>(j, "pid", c.pid);
  c.model = field<std::string>(j, "model", c.model);
  // When the key is absent, the struct's default model passes through the same length and
  // character test.
  if (c.model.size() != 8 || !printable_ascii(c.model))
    fail(where + ": field \"model\" must have 8 printable ASCII characters");
  c.firmware = field<std::string>(j, "firmware", c.firmware);
  if (c.firmware.empty() || c.firmware.size() > 8 || !printable_ascii(c.firmware))
    fail(where + ": field \"firmware\" must have 1..8 printable ASCII characters");
  c.capability = field<int>(j, "capability", c.capability);
  c.uu = field<std::string>(j, "uu", c.uu);
  if (c.uu.size() != 9 || !printable_ascii(c.uu)) fail(where + ": field \"uu\" must have 9 printable ASCII characters");
  // Without the key, eeprom keeps its default; to_json writes the eeprom only when one is set.
  if (j.contains("eeprom")) c.eeprom = read_eeprom_words(j.at("eeprom"), where);
  if (j.contains("panel")) c.panel = read_panel(j.at("panel"), where);
  // The baud default depends on the interface taken from the name.
  c.baud = field<uint32_t>(j, "baud", c.interface == Interface::Rs232 ? kRs232Baud : kUsbBaud);
  c.answer_ms = field<uint32_t>(j, "answer_ms", kDefaultAnswerMs);
  return c;
}

// An absent key keeps the WindowsVersion default.
WindowsVersion read_windows_version(const json& j) {
  check_fields(j, kWindowsVersionFields, "windows_version");
  WindowsVersion v;
  v.major = field<int>(j, "major", v.major);
  v.minor = field<int>(j, "minor", v.minor);
  // When major is given but build is not, build becomes 0 rather than the default's build, so a
  // version given as major and minor alone does not inherit an unrelated build number.
  v.build = field<int>(j, "build", j.contains("major") ? 0 : v.build);
  // The choices are nt and 9x, so anything but "nt" here is "9x".
  v.nt_platform = field<std::string>(j, "platform", "nt") == "nt";
  return v;
}

}  // namespace

// The pointers point into controllers and stay valid only while that vector is not resized or
// replaced.
std::vector<const ControllerDescription*> MachineDescription::of(Interface i) const {
  std::vector<const ControllerDescription*> out;
  for (const auto& c : controllers)
    if (c.interface == i) out.push_back(&c);
  return out;
}

// Compares names exactly and returns the first match, or nullptr. parse_description relies on it
// to detect repeated names.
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
    // Only syntax errors are caught here, and they are rethrown as DescriptionError with the
    // library's message appended.
    fail(std::string("machine description is not valid JSON: ") + e.what());
  }
  if (!j.is_object()) fail("machine description must be a JSON object");
  // Checks the top level before any field() read, so every get<T> below meets a value of its
  // checked kind.
  check_fields(j, kMachineFields, "");
  MachineDescription d;
  d.older_numbering = field<std::string>(j, "numbering", "current") == "older";
  d.virtual_clock = field<bool>(j, "virtual_clock", false);
  if (j.contains("windows_version")) d.windows_version = read_windows_version(j.at("windows_version"));
  d.rs232_driver_preinstalled = field<std::string>(j, "rs232_driver", "preinstalled") == "preinstalled";
  d.suite_installed = field<bool>(j, "suite_installed", false);
  const auto pointer = field<std::string>(j, "pointer", "none");
  // "none" and an absent key both keep the MachineDescription default for pointer.
  d.pointer = pointer == "x11" ? PointerOutputKind::X11 : pointer == "uinput" ? PointerOutputKind::Uinput : d.pointer;
  d.desktop = field<std::string>(j, "desktop", "registry") == "x11" ? DesktopSource::X11 : d.desktop;
  const auto companion = field<std::string>(j, "companion", "none");
  d.companion = companion == "window" ? Companion::Window : companion == "service" ? Companion::Service : Companion::None;
  // Only a missing key falls back to the built-in controllers, while all other settings still come
  // from this description; an empty array gives a machine with no controllers.
  if (!j.contains("controllers")) {
    d.controllers = builtin_description().controllers;
    return d;
  }
  const json& list = j.at("controllers");
  // list is known to be an array here; each controller is checked against those already accepted,
  // so a clash reports the earlier one first.
  for (size_t i = 0; i < list.size(); ++i) {
    ControllerDescription c = read_controller(list[i], i);
    if (d.find(c.name)) fail("controller " + c.name + " is listed twice");
    // Example: RS232_DEVICE0 with no com key (COM1 by default) and RS232_DEVICE1 with "com": 1
    // fail as sharing COM1. USB controllers never clash.
    for (const auto& other : d.controllers)
      if (c.interface == Interface::Rs232 && other.interface == Interface::Rs232 && other.com_port == c.com_port)
        fail("controllers " + other.name + " and " + c.name + " share COM" + std::to_string(c.com_port));
    d.controllers.push_back(std::move(c));
  }
  return d;
}

// Every machine field is written, including windows_version. com is written only for RS232
// controllers, device only for tty attachment (pid otherwise), and eeprom only when one is set.
// dump(2) indents by two spaces.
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

// Two controllers: USB_DEVICE0 linked and RS232_DEVICE0 on COM1 over a serial line. Every setting
// not assigned here keeps the struct defaults.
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
