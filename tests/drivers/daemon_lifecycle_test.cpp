// Start and clean shutdown: what the machine sees of the manager while it
// runs, and that it is all withdrawn when it stops.
#include <gtest/gtest.h>

#include <setupapi.h>

#include <cstring>
#include <fstream>

#include "daemon_process.h"
#include "kelc/host.h"
#include "manager_client.h"

namespace drivers_test {
namespace {

namespace fs = std::filesystem;

// Present devices' hardware ids that start with prefix, as the library counts them.
int hardware_id_matches(std::string_view prefix) {
  // Lists the present devices of every class and returns -1 when the list cannot be made.
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return -1;
  int matches = 0;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    DWORD size = 0;
    // The first call passes no buffer and only learns the size. A device with no hardware id fails
    // with some other error and is skipped.
    SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr, nullptr, 0, &size);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) continue;
    std::vector<char> ids(size, '\0');
    if (!SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr,
                                           reinterpret_cast<BYTE*>(ids.data()), size, nullptr))
      continue;
    // The hardware ids are a multi-string, each entry ending in its own NUL and the list ending
    // with an empty entry. Stepping strlen+1 moves to the next entry, and the loop stops at the
    // empty one or at the buffer's end.
    for (const char* id = ids.data(); id < ids.data() + ids.size() && *id; id += std::strlen(id) + 1)
      if (std::string_view(id).starts_with(prefix)) ++matches;
  }
  SetupDiDestroyDeviceInfoList(set);
  return matches;
}

// Looks for a value with this name under HKLM's Nvt key and gives false when the key cannot be
// opened.
bool rs232_value_exists(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Nvt", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  const bool found = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

TEST(DaemonLifecycle, UsbNodesArePresentWhileRunning) {
  TestRoot root(machine({{{"name", "USB_DEVICE0"}, {"pid", "1000"}}, {{"name", "USB_DEVICE1"}, {"pid", "2000"}}}));
  DaemonProcess daemon(root, "usb");
  // Each controller shows up with its id with and without the revision.
  EXPECT_EQ(hardware_id_matches("USB\\Vid_1391&Pid_1000"), 2);
  EXPECT_EQ(hardware_id_matches("USB\\Vid_1391&Pid_2000"), 2);
  EXPECT_EQ(hardware_id_matches("USB\\Vid_1391&Pid_1000&Rev_0100"), 1);
  EXPECT_TRUE(fs::exists(kelc::device_socket("NvtUsbMgr")));
  EXPECT_TRUE(fs::exists(root.path() / "run" / "emu" / "USB_DEVICE1.ctl"));

  // An exit status of 0 means the manager ended cleanly on SIGTERM rather than dying by the signal
  // (143).
  EXPECT_EQ(daemon.stop(), 0);
  EXPECT_EQ(hardware_id_matches("USB\\Vid_1391"), 0);
  EXPECT_FALSE(fs::exists(kelc::device_socket("NvtUsbMgr")));
  EXPECT_FALSE(fs::exists(root.path() / "run" / "emu" / "USB_DEVICE1.ctl"));
  // With the manager gone, a new client cannot open the device.
  EXPECT_FALSE(ManagerClient().is_open());
}

TEST(DaemonLifecycle, Rs232ValuesExistWhileRunning) {
  TestRoot root(machine({{{"name", "RS232_DEVICE0"}}, {{"name", "USB_DEVICE0"}}}));
  // Both managers share one root. The rs232 manager publishes a value only for the RS232
  // controller.
  DaemonProcess rs232(root, "rs232");
  DaemonProcess usb(root, "usb");
  EXPECT_TRUE(rs232_value_exists("RS232_DEVICE0"));
  EXPECT_FALSE(rs232_value_exists("USB_DEVICE0"));
  EXPECT_EQ(hardware_id_matches("USB\\Vid_1391"), 2) << "the RS232 manager publishes no USB node";
  EXPECT_EQ(rs232.stop(), 0);
  EXPECT_FALSE(rs232_value_exists("RS232_DEVICE0"));
  EXPECT_EQ(hardware_id_matches("USB\\Vid_1391"), 2) << "the USB manager is still running";
  ManagerClient client;
  // The USB manager still answers device 0 after the other role has stopped.
  EXPECT_EQ(client.call(kelapi::Request::GetReportMode, {0}, 1).out, Bytes{1});
}

TEST(DaemonLifecycle, ASecondManagerOfTheSameRoleIsRefused) {
  TestRoot root(machine({{{"name", "USB_DEVICE0"}}}));
  DaemonProcess first(root, "usb");
  // run_to_exit waits for the second manager's end, so exit code 1 shows it gave up rather than
  // serving alongside the first.
  EXPECT_EQ(run_to_exit("nvtmgrd", {"--role", "usb", "--root", root.path().string()}), 1);
  ManagerClient client;
  EXPECT_EQ(client.call(kelapi::Request::GetReportMode, {0}, 1).out, Bytes{1}) << "the first one still serves";
}

TEST(DaemonLifecycle, BadStartsEndWithAClearExit) {
  TestRoot root(machine({{{"name", "USB_DEVICE0"}}}));
  const std::string dir = root.path().string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
  };
  // Exit code 2 is for a bad command line, and 1 for a start that fails on the machine
  // description.
  const std::vector<Case> cases = {
      {"no role", {"--root", dir}, 2},
      {"unknown role", {"--role", "pci", "--root", dir}, 2},
      {"unknown argument", {"--role", "usb", "--verbose"}, 2},
      {"bad notify descriptor", {"--role", "usb", "--notify-fd", "x"}, 2},
      {"no machine description", {"--role", "usb", "--root", (root.path() / "nowhere").string()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_to_exit("nvtmgrd", c.args), c.exit_code);
  }
  // The temporary ofstream truncates the file and closes it at the end of the statement, so the
  // file is complete before the manager reads it.
  std::ofstream(root.path() / "run" / "machine.json") << R"({"controllers":[{"name":"USB_DEVICE0"},{"name":"USB_DEVICE0"}]})";
  EXPECT_EQ(run_to_exit("nvtmgrd", {"--role", "usb", "--root", dir}), 1) << "one device number twice";
  std::ofstream(root.path() / "run" / "machine.json") << "{ not json";
  EXPECT_EQ(run_to_exit("nvtmgrd", {"--role", "usb", "--root", dir}), 1);
}

}  // namespace
}  // namespace drivers_test
