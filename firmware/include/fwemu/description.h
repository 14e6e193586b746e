// A machine description: which controllers are attached, how, and who they
// are. Read by the kelc tool, the device managers and the serial emulator
// from the same JSON text (docs/machine.md).
#pragma once

#include "fwemu/panel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fwemu {

enum class Interface { Usb, Rs232 };
// Tty: a real controller on a real serial line (no emulator).
enum class Attach { Linked, Serial, Tty };
// The companion program the machine runs: none, the window of the current
// suite ("RightClick" / "RClick") or the service of the older one
// ("Sorvane Service").
enum class Companion { None, Window, Service };
// Where the managers send the pointer input of touches: nowhere, the X
// server of DISPLAY (XTest) or a virtual absolute pointer (uinput).
enum class PointerOutputKind { None, X11, Uinput };
// Where the host's displays come from: the registry layout or the X
// server's RandR monitors.
enum class DesktopSource { Registry, X11 };

// Line timing defaults and limits (docs/machine.md). A USB controller's
// serial engine runs faster than an RS232 line; neither answers at once.
inline constexpr uint32_t kRs232Baud = 9600;
inline constexpr uint32_t kUsbBaud = 115200;
inline constexpr uint32_t kMinBaud = 300;
inline constexpr uint32_t kMaxBaud = 921600;
inline constexpr uint32_t kDefaultAnswerMs = 2;
inline constexpr uint32_t kMaxAnswerMs = 1000;

struct ControllerDescription {
  std::string name;  // USB_DEVICE<n> or RS232_DEVICE<n>
  Interface interface = Interface::Usb;
  Attach attach = Attach::Linked;
  int device_number = 0;  // n of the name, 0..9
  int com_port = 1;       // RS232 only
  std::string device;     // the tty path of a controller attached by "tty"
  std::string pid = "1000";
  std::string model = "QXRB7200";
  std::string firmware = "V32110";
  int capability = 4;
  std::string uu = "QXRB72002";
  // Line speed in bits per second (10 bits a byte) and the time the firmware
  // takes between the end of a frame and the start of its reply.
  uint32_t baud = kUsbBaud;
  uint32_t answer_ms = kDefaultAnswerMs;
  std::optional<std::array<uint16_t, 63>> eeprom;  // words 1..63; factory when absent
  PanelMount panel;  // the whole of display 1 unless described
};

// The Windows version the machine reports (GetVersionExA).
struct WindowsVersion {
  int major = 6;
  int minor = 1;
  int build = 7601;
  bool nt_platform = true;  // false: the 9x platform
  bool operator==(const WindowsVersion&) const = default;
};

struct MachineDescription {
  bool older_numbering = false;
  bool virtual_clock = false;
  WindowsVersion windows_version;
  // false: the machine comes without the RS232 driver; its manager runs only
  // once the driver is installed as a service (Comrig).
  bool rs232_driver_preinstalled = true;
  Companion companion = Companion::None;
  // The suite is installed: the settings key HKLM\SYSTEM\CurrentControlSet\Control\NvtApp
  // exists and the driver files carry version records (a bare machine has neither).
  bool suite_installed = false;
  PointerOutputKind pointer = PointerOutputKind::None;
  DesktopSource desktop = DesktopSource::Registry;
  std::vector<ControllerDescription> controllers;

  std::vector<const ControllerDescription*> of(Interface i) const;
  const ControllerDescription* find(std::string_view name) const;
};

// Throws DescriptionError with a message naming the field at fault.
struct DescriptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
MachineDescription parse_description(std::string_view json_text);
std::string to_json(const MachineDescription& description);

// One USB controller (QXRB7200, V32110, capability 4) linked, one RS232
// controller (QXRB7200, V30100) on an emulated serial line as COM1, and the
// companion window.
MachineDescription builtin_description();

}  // namespace fwemu
