// Installing with Comrig (or the device installer) and taking it all out
// again with remove, on a machine with real managers and controllers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <kelapi/kelapi.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <newdev.h>
#include <setupapi.h>

#include "install_fixture.h"
#include "test_machine.h"

namespace kelc::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A process status keeps only the low 8 bits, so main returning -1 is seen here as 255.
constexpr int kExitMinusOne = 255;  // main's -1 as a process status
// This frame line must appear in RS232_DEVICE0's recorded frames after remove has run. has_line
// compares it against whole lines.
constexpr const char* kMiFrame = "RS232_DEVICE0 rx 01 4D 49 0D";

// The match is exact and against whole lines, not substrings.
bool has_line(const std::vector<std::string>& lines, std::string_view wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// Only the first hardware id of each present node is compared, and the comparison is
// case-sensitive.
bool has_id(std::string_view id) {
  const auto ids = present_hardware_ids();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Each trace is checked as a substring on its own, so the order of the traces in the log is not
// tested. A failure names the trace that is missing.
void expect_traces(const std::string& log, const std::vector<std::string>& traces) {
  for (const std::string& trace : traces) EXPECT_THAT(log, HasSubstr(trace)) << "missing trace: " << trace;
}

struct Rs232Case {
  const char* name;
  WindowsVersion version;
  // This is the number remove writes after "Remove:OSVersion" for this version: 2003 for XP and
  // 2009 for Seven.
  int version_code;
  // image_path is the ImagePath exactly as remove logs it. deleted_binary is the driver file
  // remove deletes after the two oem0 files.
  const char* image_path;
  const char* deleted_binary;
};

class Rs232RoundTrip : public ::testing::TestWithParam<Rs232Case> {};

TEST_P(Rs232RoundTrip, ComrigInstallsAndRemoveTakesItAllOutAgain) {
  const Rs232Case& c = GetParam();
  // The machine starts without the RS232 driver, so only the USB controller is listed.
  TestMachine machine(install_description(false, c.version));
  EXPECT_EQ(listed_controllers(), std::vector<std::string>{"USB_DEVICE0"});

  const ProgramResult installed = run_built("Comrig", {});
  // This is an ASSERT so that nothing after it is checked against a failed install.
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(installed.err, "");
  EXPECT_EQ(listed_controllers(), (std::vector<std::string>{"USB_DEVICE0", "RS232_DEVICE0"}));
  EXPECT_TRUE(has_id("root\\NvtRs232"));
  // The first OEM INF copied into the Windows folder is numbered oem0.
  EXPECT_TRUE(windows_file_exists("C:\\WINDOWS\\inf\\oem0.inf"));
  EXPECT_TRUE(windows_file_exists("C:\\WINDOWS\\inf\\oem0.pnf"));
  EXPECT_TRUE(windows_file_exists("C:\\WINDOWS\\system32\\drivers\\NvtRs232.sys"));
  EXPECT_TRUE(service_running("NvtRs232"));

  // The installed driver comes back when the machine boots again.
  machine.stop_managers();
  EXPECT_FALSE(service_running("NvtRs232"));
  machine.start_managers();
  EXPECT_TRUE(kelc::start_auto_start_services().empty());
  EXPECT_EQ(listed_controllers(), (std::vector<std::string>{"USB_DEVICE0", "RS232_DEVICE0"}));

  // Frames and the debug log are cleared so that the checks below see only what this remove run
  // did.
  machine.clear_frames("RS232_DEVICE0");
  machine.clear_debug_log();
  // The hardware id is passed wrapped in literal double quotes. The traces below expect the id
  // without them.
  const ProgramResult removed = run_built("remove", {"\"root\\NvtRs232\""});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;

  EXPECT_TRUE(has_line(machine.frames("RS232_DEVICE0"), kMiFrame));
  // Each trace must match remove's output byte for byte, spacing and spelling included. The
  // deleted paths are logged one after another with no separator between them.
  expect_traces(machine.debug_log(),
                {"release com port", "Remove:OSVersion " + std::to_string(c.version_code) + " s\n",
                 "root\\NvtRs232\r\n", "check 0 !!! [root\\NvtRs232]\r\n", "Found !!! [root\\NvtRs232]\r\n",
                 "We get the service -- NvtRs232 for Device !!!\r\n",
                 std::string("Binary Path: ") + c.image_path + " \r\n",
                 std::string("Service binary Image ") + c.image_path + " !!!\r\n",
                 "Oem InfFIle Name: oem0. \r\n", "Remove fllowing Driver  !!!\r\n",
                 "C:\\WINDOWS\\inf\\oem0.infC:\\WINDOWS\\inf\\oem0.pnf" + std::string(c.deleted_binary),
                 "Remove  Device & Driver OK !!!\r\n"});
  // This line appears only when one of the arguments is an INF path, as the RemoveOtherForms test
  // shows.
  EXPECT_THAT(machine.debug_log(), Not(HasSubstr("Remove:PnfFileName")));
  EXPECT_EQ(listed_controllers(), std::vector<std::string>{"USB_DEVICE0"});
  EXPECT_FALSE(has_id("root\\NvtRs232"));
  EXPECT_TRUE(inf_folder_files().empty());
  EXPECT_FALSE(windows_file_exists("C:\\WINDOWS\\system32\\drivers\\NvtRs232.sys"));
  EXPECT_FALSE(service_running("NvtRs232"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, Rs232RoundTrip,
    ::testing::Values(Rs232Case{"XP", {5, 1, 2600, true}, 2003, "system32\\DRIVERS\\NvtRs232.sys",
                                "C:\\WINDOWS\\system32\\DRIVERS\\NvtRs232.sys"},
                      Rs232Case{"Seven", {6, 1, 7601, true}, 2009, "\\SystemRoot\\system32\\DRIVERS\\NvtRs232.sys",
                                "C:\\WINDOWS\\system32\\DRIVERS\\NvtRs232.sys"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(UsbRoundTrip, TheInstalledUsbDriverGoesWithItsDevice) {
  // The RS232 driver is preinstalled here, so only the USB driver is installed and removed.
  TestMachine machine(install_description(true));
  const auto inf = write_usb_driver_package(machine.root() / "package");
  // reboot starts out TRUE, so the EXPECT_FALSE below proves that the call wrote it.
  BOOL reboot = TRUE;
  ASSERT_TRUE(UpdateDriverForPlugAndPlayDevicesA(nullptr, "USB\\Vid_1391&Pid_1000", inf.c_str(),
                                                 INSTALLFLAG_FORCE, &reboot))
      << GetLastError();
  EXPECT_FALSE(reboot);
  EXPECT_EQ(inf_folder_files(), (std::vector<std::string>{"oem0.inf", "oem0.pnf"}));
  EXPECT_TRUE(windows_file_exists("C:\\WINDOWS\\system32\\drivers\\NVTUSB.sys"));
  EXPECT_TRUE(service_running("NvtUsb"));
  // The same driver again: only by force, and into the same oem0.inf.
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesA(nullptr, "USB\\Vid_1391&Pid_1000", inf.c_str(), 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(UpdateDriverForPlugAndPlayDevicesA(nullptr, "USB\\Vid_1391&Pid_1000", inf.c_str(),
                                                 INSTALLFLAG_FORCE, nullptr));
  EXPECT_EQ(inf_folder_files(), (std::vector<std::string>{"oem0.inf", "oem0.pnf"}));
  // Pid_2000 is listed in the INF but no such device is present, so the call fails with
  // ERROR_NO_SUCH_DEVINST.
  EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesA(nullptr, "USB\\Vid_1391&Pid_2000", inf.c_str(),
                                                  INSTALLFLAG_FORCE, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_DEVINST));

  machine.clear_debug_log();
  // The argument has no revision, yet the traces show remove finding the node whose id ends in
  // &Rev_0100.
  const ProgramResult removed = run_built("remove", {"USB\\Vid_1391&Pid_1000"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  expect_traces(machine.debug_log(),
                {"release com port", "Remove:OSVersion 2009 s\n", "USB\\Vid_1391&Pid_1000&Rev_0100\r\n",
                 "Our USB Device!!!\r\n", "Found !!! [USB\\Vid_1391&Pid_1000&Rev_0100]\r\n",
                 "We get the service -- NvtUsb for Device !!!\r\n",
                 "Binary Path: \\SystemRoot\\system32\\DRIVERS\\NVTUSB.sys \r\n", "Oem InfFIle Name: oem0. \r\n",
                 "C:\\WINDOWS\\inf\\oem0.infC:\\WINDOWS\\inf\\oem0.pnfC:\\WINDOWS\\system32\\DRIVERS\\NVTUSB.sys",
                 "Remove  Device & Driver OK !!!\r\n"});
  // Only the USB controller is gone; the preinstalled RS232 controller stays listed.
  EXPECT_EQ(listed_controllers(), std::vector<std::string>{"RS232_DEVICE0"});
  EXPECT_TRUE(inf_folder_files().empty());
  EXPECT_FALSE(windows_file_exists("C:\\WINDOWS\\system32\\drivers\\NVTUSB.sys"));
  EXPECT_FALSE(service_running("NvtUsb"));
}

// On a machine with the suite installed the USB driver stands as a PC's
// installer leaves it, so removing the device takes its driver files too.
TEST(UsbRoundTrip, TheInstalledSuitesUsbDriverGoesWithItsDevice) {
  // suite_installed is added to the description before the machine is built, so the USB driver
  // files and oem0 exist from the start.
  auto description = nlohmann::json::parse(install_description(true));
  description["suite_installed"] = true;
  TestMachine machine(description.dump());
  ASSERT_TRUE(windows_file_exists("C:\\WINDOWS\\system32\\drivers\\NVTUSB.sys"));
  EXPECT_EQ(inf_folder_files(), (std::vector<std::string>{"oem0.inf", "oem0.pnf"}));

  const ProgramResult removed = run_built("remove", {"USB\\Vid_1391&Pid_1000"});
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  expect_traces(machine.debug_log(), {"We get the service -- NvtUsb for Device !!!\r\n",
                                      "Binary Path: \\SystemRoot\\system32\\DRIVERS\\NVTUSB.sys \r\n",
                                      "Oem InfFIle Name: oem0. \r\n", "Remove  Device & Driver OK !!!\r\n"});
  EXPECT_EQ(listed_controllers(), std::vector<std::string>{"RS232_DEVICE0"});
  EXPECT_TRUE(inf_folder_files().empty());
  EXPECT_FALSE(windows_file_exists("C:\\WINDOWS\\system32\\drivers\\NVTUSB.sys"));
}

// The value size is strlen + 1 so the terminating NUL is stored. A failed ASSERT here ends only
// this helper, and the calling test continues.
void set_string(const char* path, const char* name, const char* text, DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
}

TEST(ForeignDriver, AMatchingDeviceOnAnotherDriverGoesButItsFilesStay) {
  TestMachine machine(install_description(true));
  // The controller bound to the generic HID driver instead of ours.
  const char* node = "SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1391&PID_1000\\USB_DEVICE0";
  // These values bind the device node to the HidUsb service. The node's Driver value names a Class
  // key whose InfPath is input.inf.
  set_string(node, "Service", "HidUsb");
  set_string(node, "Driver", "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\\0000");
  set_string("SYSTEM\\CurrentControlSet\\Control\\Class\\{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\\0000", "InfPath",
             "input.inf");
  set_string("SYSTEM\\CurrentControlSet\\Services\\HidUsb", "ImagePath", "system32\\DRIVERS\\hidusb.sys",
             REG_EXPAND_SZ);
  // StrTrimA with ",inf" turns "input.inf" into "put.", as the StringTrim cases show. That is why
  // put.inf and put.pnf are created alongside input.inf and input.pnf.
  const std::vector<std::string> files{"C:\\WINDOWS\\inf\\input.inf", "C:\\WINDOWS\\inf\\input.pnf",
                                       "C:\\WINDOWS\\inf\\put.inf", "C:\\WINDOWS\\inf\\put.pnf",
                                       "C:\\WINDOWS\\system32\\drivers\\hidusb.sys"};
  // Every file gets the same content. The test only checks that each one is still there
  // afterwards.
  for (const auto& file : files) std::ofstream(kelc::host_path(file)) << "not ours";

  machine.clear_debug_log();
  const ProgramResult removed = run_built("remove", {"USB\\Vid_1391&Pid_1000"});
  EXPECT_EQ(removed.exit_code, 0);
  expect_traces(machine.debug_log(), {"Found !!! [USB\\Vid_1391&Pid_1000&Rev_0100]\r\n",
                                      "Binary Path: system32\\DRIVERS\\hidusb.sys \r\n",
                                      "Oem InfFIle Name: put. \r\n", "Remove fllowing Driver  !!!\r\n",
                                      "Driver files of service HidUsb kept: not a driver of this suite\r\n",
                                      "Remove  Device & Driver OK !!!\r\n"});
  // The device node is removed, but the loop below expects every one of the driver's files to
  // remain.
  EXPECT_FALSE(has_id("USB\\Vid_1391&Pid_1000&Rev_0100"));
  for (const auto& file : files) EXPECT_TRUE(windows_file_exists(file)) << file;
}

TEST(RemoveWithoutManager, EndsWithMinusOneBeforeLookingAtDevices) {
  TestMachine machine(install_description(false, {5, 1, 2600, true}));
  // The published node carries root\NvtRs232 as its first hardware id, so has_id can find it.
  ASSERT_TRUE(kelc::publish_device_node({"ROOT\\MOUSE\\0000", {"root\\NvtRs232"}, "NvtRs232", "Mouse", true}));
  const ProgramResult removed = run_built("remove", {"root\\NvtRs232"});
  // remove ends with status 255 before it logs its OS version, and the published node is left in
  // place.
  EXPECT_EQ(removed.exit_code, kExitMinusOne);
  EXPECT_THAT(machine.debug_log(), Not(HasSubstr("Remove:OSVersion")));
  EXPECT_TRUE(has_id("root\\NvtRs232"));
}

TEST(RemoveOn98, SkipsThePortReleaseAndKeepsADeviceItCannotLookUp) {
  // Platform false makes the machine report itself as 9x.
  TestMachine machine(install_description(false, {4, 10, 1998, false}));
  ASSERT_TRUE(kelc::publish_device_node({"ROOT\\MOUSE\\0000", {"root\\NvtRs232"}, "NvtRs232", "Mouse", true}));
  const ProgramResult removed = run_built("remove", {"root\\NvtRs232"});
  EXPECT_EQ(removed.exit_code, 0);
  const std::string log = machine.debug_log();
  // On 9x remove finds the node, but opening the service and the Software key fails, so it deletes
  // no driver and the node stays. It still exits with status 0.
  expect_traces(log, {"Remove:OSVersion 98 s\n", "check 0 !!! [root\\NvtRs232]\r\n", "Found !!! [root\\NvtRs232]\r\n",
                      "Failed to Open a handle to Service:NvtRs232\r\n", "Service binary Image  !!!\r\n",
                      "Open Software kery Failed\r\n"});
  EXPECT_THAT(log, Not(HasSubstr("release com port")));
  EXPECT_THAT(log, Not(HasSubstr("Remove fllowing Driver")));
  EXPECT_TRUE(has_id("root\\NvtRs232"));
}

TEST(RemoveOtherForms, ReleaseThePortsAndRemoveNothing) {
  TestMachine machine(install_description(true));
  machine.clear_frames("RS232_DEVICE0");
  // Neither argument matches a device. The INF path only produces a PNF name by swapping the
  // extension: C:\drv\x.inf becomes C:\drv\x.pnf.
  const ProgramResult removed = run_built("remove", {"PCI\\VEN_8086&DEV_1234", "C:\\drv\\x.inf"});
  EXPECT_EQ(removed.exit_code, 0);
  expect_traces(machine.debug_log(),
                {"release com port", "Remove:PnfFileName C:\\drv\\x.pnf InfFileName C:\\drv\\x.inf\n",
                 "Remove:OSVersion 2009 s\n", "USB\\Vid_1391&Pid_1000&Rev_0100\r\n"});
  EXPECT_THAT(machine.debug_log(), Not(HasSubstr("Found !!!")));
  EXPECT_TRUE(has_line(machine.frames("RS232_DEVICE0"), kMiFrame));
  EXPECT_EQ(listed_controllers(), (std::vector<std::string>{"USB_DEVICE0", "RS232_DEVICE0"}));

  // The port is given back: nothing reaches the controller until it is retaken.
  const int handle = OpenController("RS232_DEVICE0");
  // The test expects the handle value 100 for RS232_DEVICE0.
  ASSERT_EQ(handle, 100);
  const char wake[] = {0x01, 'Z', 0x0D};
  // After remove has released the port, a write returns 0 until ReopenCOMPort returns 1. After
  // that the same write returns a nonzero value.
  EXPECT_EQ(WriteBuffer(handle, wake, 3), 0);
  EXPECT_EQ(ReopenCOMPort(handle), 1);
  EXPECT_NE(WriteBuffer(handle, wake, 3), 0);
  CloseController(handle);
}

TEST(RemoveArguments, EmptyEndsWithMinusOneAndAMissingWindirIsTraced) {
  TestMachine machine(install_description(true));
  // Running with no arguments ends with status 255 before the OS version is logged.
  EXPECT_EQ(run_built("remove", {}).exit_code, kExitMinusOne);
  EXPECT_THAT(machine.debug_log(), Not(HasSubstr("Remove:OSVersion")));
  ::setenv("windir", "", 1);
  // windir is emptied only around this one run. remove still exits with 0 and records in its log
  // that the variable could not be read.
  const ProgramResult removed = run_built("remove", {"PCI\\VEN_8086"});
  ::unsetenv("windir");
  EXPECT_EQ(removed.exit_code, 0);
  EXPECT_THAT(machine.debug_log(), HasSubstr("Couldn't get environment  varialbe:windir\r\n"));
}

}  // namespace
}  // namespace kelc::test
