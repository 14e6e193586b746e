/*
 * Checks and prepares what a machine description asks of the host before any program starts.
 * check_real_desktop only probes: it asks for the X server when the pointer or desktop is X11,
 * tests access to the uinput device and opens then closes each tty controller's device. It throws
 * MachineError on the first need that fails. prepare_real_desktop then writes state: the desktop
 * source, and one SERIALCOMM registry value per tty controller.
 */
#include "desktop_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <windows.h>

#include "kelc/host.h"
#include "kelc/machine.h"

namespace kelc::machine {
namespace {

constexpr const char* kUinputPath = "/dev/uinput";

void check_x_server(const char* field) {
  std::string error;
  // The field leads the message, as in pointer "x11": <reason>, so the one-line refusal names the
  // part of the description that needs the X server.
  if (!kelc::server_monitors(&error)) throw MachineError(std::string(field) + ": " + error);
}

}  // namespace

void check_real_desktop(const fwemu::MachineDescription& description) {
  if (description.pointer == fwemu::PointerOutputKind::X11) check_x_server("pointer \"x11\"");
  if (description.desktop == fwemu::DesktopSource::X11) check_x_server("desktop \"x11\"");
  // Both read and write access are required, and only the Uinput pointer kind asks for the device
  // at all.
  if (description.pointer == fwemu::PointerOutputKind::Uinput && ::access(kUinputPath, R_OK | W_OK) != 0)
    throw MachineError(std::string("pointer \"uinput\": no access to ") + kUinputPath + ": " + std::strerror(errno));
  for (const auto& c : description.controllers) {
    if (c.attach != fwemu::Attach::Tty) continue;
    // O_NOCTTY keeps the line from becoming this process's controlling terminal and O_NONBLOCK
    // keeps the open from waiting on the line; the descriptor is closed at once because only
    // openability is checked.
    const int fd = ::open(c.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      throw MachineError(c.name + ".device \"" + c.device + "\": cannot open it: " + std::strerror(errno));
    ::close(fd);
  }
}

void prepare_real_desktop(const fwemu::MachineDescription& description) {
  const auto source =
      description.desktop == fwemu::DesktopSource::X11 ? kelc::DesktopSource::X11 : kelc::DesktopSource::Registry;
  if (!kelc::set_desktop_source(source)) throw MachineError("cannot record the desktop source in the registry");
  for (const auto& c : description.controllers) {
    if (c.attach != fwemu::Attach::Tty) continue;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
      throw MachineError("cannot open HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM");
    const std::string com = "COM" + std::to_string(c.com_port);
    // The value name is the device path and its data the port name, so com_port 3 stores "COM3";
    // the size counts the terminating NUL.
    const LSTATUS status = RegSetValueExA(key, c.device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com.c_str()),
                                          static_cast<DWORD>(com.size() + 1));
    // The key is closed before the status is tested, so a failed write does not leave it open.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) throw MachineError("cannot register " + c.device + " as " + com);
  }
}

}  // namespace kelc::machine
