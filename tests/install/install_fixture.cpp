/*
 * Builds test machines and reads back their state for the installer tests. ScratchMachine makes a
 * temporary root and points the kelc host functions at it. install_description edits the JSON from
 * linked_description. The probe functions build a fresh answer on each call through the same
 * interfaces the programs under test use: the Touch API controller list, SetupAPI device nodes,
 * the service control manager and host paths below C:\WINDOWS. write_usb_driver_package writes an
 * INF and a driver image that UpdateDriverForPlugAndPlayDevicesA can install.
 */
#include "install_fixture.h"

#include <kelapi/kelapi.h>
#include <kelc/driver_image.h>

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <setupapi.h>
#include <system_error>

#include "test_machine.h"

namespace kelc::test {

namespace fs = std::filesystem;

ScratchMachine::ScratchMachine() {
  // mkdtemp replaces the trailing XXXXXX in place, so it is given the string's own writable
  // buffer. If it fails, the constructor throws and no test runs without a root of its own.
  std::string pattern = (fs::temp_directory_path() / "kelc-install-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch root");
  root_ = pattern;
  // The new root is made current for the host functions before it is prepared, and from here on
  // host paths resolve below it.
  kelc::set_machine_root(root_);
  kelc::prepare_machine_root(root_);
}

// The error_code overload keeps the destructor from throwing. If removal fails, the error is
// dropped and the folder may stay behind.
ScratchMachine::~ScratchMachine() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// create_directories also makes missing parents. Asking for the same name twice returns the same,
// already existing folder. This overload throws if the folder cannot be made.
fs::path ScratchMachine::folder(std::string_view name) const {
  const fs::path path = root_ / "test" / std::string(name);
  fs::create_directories(path);
  return path;
}

// Only the two keys set here are replaced; every other key from linked_description is kept. For
// example, XP {5, 1, 2600, true} becomes {"major":5,"minor":1,"build":2600,"platform":"nt"}.
std::string install_description(bool rs232_driver_preinstalled, const WindowsVersion& version) {
  auto description = nlohmann::json::parse(linked_description());
  description["rs232_driver"] = rs232_driver_preinstalled ? "preinstalled" : "none";
  description["windows_version"] = {{"major", version.major},
                                    {"minor", version.minor},
                                    {"build", version.build},
                                    {"platform", version.nt_platform ? "nt" : "9x"}};
  return description.dump();
}

std::vector<std::string> listed_controllers() {
  std::vector<std::string> names;
  const BYTE count = GetExistControllers();
  // Controller indices are 1-based and include count, so a count of 2 asks for indices 1 and 2.
  // Because count is a BYTE, there are at most 255 indices.
  for (BYTE index = 1; index <= count; ++index) {
    char name[20] = {};
    // The buffer has 20 bytes but only 19 are offered, so the last byte stays zero and ends the
    // name. Indices for which GetControllerName does not return 1 are skipped without notice.
    if (GetControllerName(index, name, 19) == 1) names.emplace_back(name);
  }
  return names;
}

std::vector<std::string> present_hardware_ids() {
  std::vector<std::string> ids;
  // A null class GUID together with DIGCF_ALLCLASSES covers every setup class, and DIGCF_PRESENT
  // keeps only nodes that are present. If the set cannot be opened, the result is an empty list
  // rather than an error.
  HDEVINFO set = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  if (set == INVALID_HANDLE_VALUE) return ids;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  // cbSize is set once and the same structure is reused. The loop ends at the first index where
  // enumeration fails, which is one past the last node.
  for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    char buffer[512] = {};
    // A node whose hardware id cannot be read, or does not fit in 512 bytes, adds nothing to the
    // list.
    if (SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID, nullptr,
                                          reinterpret_cast<BYTE*>(buffer), sizeof buffer, nullptr)) {
      ids.emplace_back(buffer);
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return ids;
}

bool windows_file_exists(std::string_view windows_path) {
  std::error_code ec;
  // With the error_code overload, a missing path gives false instead of throwing. A folder also
  // gives false.
  return fs::is_regular_file(kelc::host_path(windows_path), ec);
}

std::vector<std::string> inf_folder_files() {
  std::vector<std::string> names;
  std::error_code ec;
  // If the inf folder is missing, the iterator starts out empty and the function returns an empty
  // list.
  for (const auto& entry : fs::directory_iterator(kelc::host_path("C:\\WINDOWS\\inf"), ec)) {
    std::string name = entry.path().filename().string();
    // Names are lower-cased and then sorted, so a comparison with {"oem0.inf", "oem0.pnf"} does
    // not depend on case or on directory order. The cast to unsigned char keeps bytes above 127
    // valid input for tolower.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ProgramResult run_built(std::string_view program, const std::vector<std::string>& args) {
  return run_program(program_path(program), args);
}

fs::path write_usb_driver_package(const fs::path& folder) {
  fs::create_directories(folder);
  // The file is written in binary mode so its CRLF line ends stay exactly as written. One model
  // lists both Pid_1000 and Pid_2000. Services are installed for demand start (StartType 3), and
  // %12% and DestDir 12 name the drivers folder. The temporary stream is flushed and closed at the
  // end of this statement.
  std::ofstream(folder / "NvtUsb.inf", std::ios::binary) <<
      "[Version]\r\n"
      "Signature = \"$Windows NT$\"\r\n"
      "Class = HIDClass\r\n"
      "ClassGUID = {745A17A0-74D3-11D0-B6FE-00A0C90F57DA}\r\n"
      "Provider = %Maker%\r\n"
      "DriverVer = 08/16/2010,3.2.2.3\r\n"
      "[SourceDisksNames]\r\n1 = \"Disk\",,,\r\n"
      "[SourceDisksFiles]\r\nNVTUSB.sys = 1\r\n"
      "[DestinationDirs]\r\nDefaultDestDir = 12\r\n"
      "[Manufacturer]\r\n%Maker% = Models, NTamd64\r\n"
      "[Models.NTamd64]\r\n%Desc% = Usb_Install, USB\\Vid_1391&Pid_1000, USB\\Vid_1391&Pid_2000\r\n"
      "[Usb_Install.NT]\r\nCopyFiles = Usb_Files\r\n"
      "[Usb_Files]\r\nNVTUSB.sys\r\n"
      "[Usb_Install.NT.Services]\r\nAddService = NvtUsb, 0x00000002, Usb_Service\r\n"
      "[Usb_Service]\r\nServiceType = 1\r\nStartType = 3\r\nErrorControl = 1\r\n"
      "ServiceBinary = %12%\\NVTUSB.sys\r\n"
      "[Strings]\r\nMaker = \"Velqor\"\r\nDesc = \"Velqor USB Touch Controller\"\r\n";
  kelc::write_driver_image(folder / "NVTUSB.sys", 3, 2, 2, 3, "install_test_driver");
  return folder / "NvtUsb.inf";
}

bool service_running(std::string_view name) {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, std::string(name).c_str(), SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  // A service that cannot be opened, or whose status cannot be read, counts as not running. When
  // the manager cannot be opened, OpenServiceA receives null and fails.
  const bool running = service != nullptr && QueryServiceStatus(service, &status) &&
                       status.dwCurrentState == SERVICE_RUNNING;
  // Either handle may be null, so each one is closed only if it was opened.
  if (service != nullptr) CloseServiceHandle(service);
  if (manager != nullptr) CloseServiceHandle(manager);
  return running;
}

}  // namespace kelc::test
